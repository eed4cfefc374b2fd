// water.h: water ripples: a 320x200 field of heights under a discrete wave equation, drawn as the sky
// picture refracted by the surface's slope plus the water picture displaced 16 times less.
#pragma once

#include <cstdint>
#include <cstdio>

#include "demo/pixel.h"

// The state: heights (entries 0..63999) then velocities (64000..127999), each in buffer order.
constexpr int kWaterCells = kScreenPixels;
extern int16_t h[2 * kWaterCells];

// One wave step and one frame drawn from the given 512x256 pictures (Water::exec uses skyData and
// waterData). reset non-zero clears buffer first, which leaves its one-pixel border black.
void rippleFrame(int reset, const pixel* sky, const pixel* water);

class Water {
 public:
  // 19 Gaussian bumps of random centre and growing width; velocities zero. A tool routine.
  static void clear();

  // Writes h to "data/water.dat" (little-endian 16-bit values). A tool routine.
  static void save();

  // Reads h from f: the 64000 heights, then the 64000 velocities. Values the stream lacks keep theirs.
  static void load(FILE* f);

  // One wave step and one frame into buffer.
  static void exec(int reset);
};
