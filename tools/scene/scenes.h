// scenes.h: the scene-file tool's pieces: the two designed scenes, a baker that uses every core, the
// measure of how quickly a camera finds a clear view, and the writer of the show's scene file.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "bsp/bsp.h"

namespace scenes {

// A scene effect holding an empty scene, made by reading the 5-byte empty scene record.
std::unique_ptr<BspEffect> emptyEffect(int which);

// Builds scene `which` (0 or 1) into effect's empty scene, writing every polygon to polygonList
// (may be null). The light maps are allocated but not baked.
void buildScene(int which, BspEffect& effect, FILE* polygonList);

// Bakes every light map of bsp on `threads` threads (0: one per core), giving the texels
// Polygon::render gives; prints its progress under `label` when label is not null.
void bakeScene(BSPObject& bsp, int threads, const char* label);

// Seconds one texel of bsp takes to bake, from `samples` texels spread over the tree.
double sampleBakeCost(BSPObject& bsp, int samples);

// Counts the camera tries one scene reset takes (the same eight draws per try as the scene effect),
// stopping at bound.
int cameraTries(BSPObject& bsp, int bound);

struct TriesMeasure {
  double mean;
  int worst;
  int atBound;  // resets that reached the bound
};
// Measures `resets` resets in a row, the generator seeded with `seed` first.
TriesMeasure measureTries(BSPObject& bsp, int resets, int bound, unsigned seed);

// Totals of a tree: nodes and the texels of their light maps (the stored part, without row tails).
struct TreeSize {
  int nodes;
  long texels;
};
TreeSize treeSize(const Polygon* root);

// One line per node, in pre-order, with its light-map sizes, corner count and a hash of its frame,
// corners and texels, after a line with the vertex count and a hash of the vertices: what a scene
// file must give back when it is read.
std::string describeScene(const BSPObject& bsp);

// Writes the show's scene file: scene 0, scene 1, then the water state of a fresh Water::clear (the
// generator seeded with 1 first). Returns false when the file cannot be written.
bool writeSceneFile(const std::string& path, BSPObject& scene0, BSPObject& scene1);

}  // namespace scenes
