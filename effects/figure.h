// figure.h: brush-ink figures that fade in and out on white paper at three sizes.
#pragma once

#include <cstdint>

#include "demo/pixel.h"

// One compiled-in picture: 8-bit intensities row by row, 0 full ink, 255 bare paper.
struct FigureImage {
  int width;
  int height;
  const uint8_t* data;
};

// The eight pictures a figure chooses from.
extern FigureImage Fig[8];

// One figure of the show: a shrunk copy of a chosen picture, its place in the frame and its fade.
struct Figure {
  int width;                  // size of the shrunk picture
  int height;
  int x;                      // frame position of its top-left pixel
  int y;
  uint8_t* picture = nullptr; // width x height intensities, owned; released by the next reset or owner
  double startTime;           // when the fade begins

  // Chooses a picture, shrinks it by 2^scale in both directions, places it and starts the fade at t.
  void reset(double t, int scale);

  // Blends the figure into buffer while its 0.6-second fade runs; returns 1 once the fade is over.
  int exec(double t);
};

// Blends srcWidth x srcHeight intensities into dest (destWidth pixels per row), keeping the darker of
// each destination pixel and map[value]. No clipping: the block must lie inside dest.
void putIndexed(pixel* dest, int destWidth, const uint8_t* src, int srcWidth, int srcHeight, const pixel* map);
