// Writes the seed corpus of the scene reader's fuzz target: a few well-formed scene records.
#include <cstdio>
#include <filesystem>
#include <string>

#include "bsp/bsp.h"
#include "tests/bsp/scene_make.h"

namespace {

// Saves one or two scenes back to back in a single file with nothing between them, the layout the
// fuzz target reads as scene 0 and then scene 1. If the file can't be opened, the whole program
// ends with status 1.
void write(const std::string& path, BSPObject& a, BSPObject* b = nullptr) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::perror(path.c_str());
    std::exit(1);
  }
  save(&a, f);
  if (b) save(b, f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s corpus-directory\n", argv[0]);
    return 2;
  }
  std::string dir = argv[1];
  // Creates missing parents too and accepts a directory that already exists.
  std::filesystem::create_directories(dir);
  BSPObject empty;
  write(dir + "/empty", empty);

  // Small textures keep the seeds short: squares of a tenth of a unit.
  BSPObject one;
  one.object = makePolygon(one, {Vector(0, 0, 0), Vector(0.1, 0, 0), Vector(0.1, 0.1, 0), Vector(0, 0.1, 0)},
                           Vector(0, 0, 1), plain(0x7BEF));
  write(dir + "/one-polygon", one);

  BSPObject three;
  three.object = makePolygon(three, {Vector(0, 0, 0), Vector(0.1, 0, 0), Vector(0.1, 0.1, 0)}, Vector(0, 0, 1),
                             plain(0x1234));
  // Each polygon is made with the scene it is linked into, because its corners are ids into that
  // scene's vertex list. The root lies in z = 0 facing +z, so this child at z 0.9 to 1 is in front
  // and the one at z = -1 behind.
  three.object->front = makePolygon(three, {Vector(0, 0, 1), Vector(0, 0.1, 1), Vector(0, 0.1, 0.9)}, Vector(1, 0, 0),
                                    plain(0x4321));
  three.object->back = makePolygon(three, {Vector(0, 0, -1), Vector(0.1, 0, -1), Vector(0.1, 0.1, -1)},
                                   Vector(0, 0, 1), plain(0xF00F));
  write(dir + "/three-nodes", three);
  write(dir + "/two-scenes", one, &three);
  return 0;
}
