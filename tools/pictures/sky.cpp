// sky.cpp: the sky seen through the water ripples (a blue gradient with drifting clouds) and the
// darker water texture added on top of it. Both tile across their 512x256 edges, where the ripples
// wrap their look-ups.
#include <algorithm>

#include "tools/pictures/art.h"

namespace art {

namespace {

constexpr int kW = 512, kH = 256;

// Tileable fractal noise with the coarsest cells cellX by cellY pixels (both divide the picture).
float tiled(int x, int y, int cellX, int cellY, int octaves, uint32_t seed) {
  return fractalNoise(float(x) / float(cellX), float(y) / float(cellY), kW / cellX, kH / cellY, octaves,
                      seed);
}

}  // namespace

Canvas makeSky() {
  Canvas c(kW, kH);
  const Rgb zenith{0.10f, 0.30f, 0.80f}, low{0.50f, 0.72f, 1.0f};
  for (int y = 0; y < kH; y++) {
    // A gradient that rises to the paler sky in the middle rows and back, so the wrap stays smooth.
    float v = 0.5f - 0.5f * std::cos(float(y) / kH * 6.2831853f);
    Rgb sky = mix(zenith, low, v);
    for (int x = 0; x < kW; x++) {
      float n = tiled(x, y, 64, 32, 5, 11);
      float density = smoothstep(0.48f, 0.66f, n);
      // Light from above: a cloud is lit where the noise falls off above the pixel.
      float above = tiled(x, (y + kH - 4) % kH, 64, 32, 5, 11);
      float light = clamp01(0.80f + (n - above) * 6.0f);
      Rgb cloud = mix({0.55f, 0.60f, 0.78f}, {1.0f, 1.0f, 1.0f}, light);
      float wisp = smoothstep(0.55f, 0.85f, tiled(x, y, 256, 32, 5, 23)) * 0.35f;
      Rgb p = mix(sky, {0.95f, 0.97f, 1.0f}, wisp);
      c.at(x, y) = mix(p, cloud, density);
    }
  }
  return c;
}

Canvas makeWater() {
  Canvas c(kW, kH);
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      // Caustic lines: the ridges where two noise fields cross their middle value.
      float a = tiled(x, y, 64, 64, 4, 31), b = tiled(x, y, 128, 32, 4, 37);
      float ridge = (1 - std::min(1.0f, std::abs(a - 0.5f) * 9)) * 0.7f +
                    (1 - std::min(1.0f, std::abs(b - 0.5f) * 7)) * 0.5f;
      float depth = tiled(x, y, 256, 128, 3, 41);
      Rgb base = mix({0.01f, 0.05f, 0.09f}, {0.04f, 0.14f, 0.20f}, depth);
      c.at(x, y) = mix(base, {0.16f, 0.36f, 0.38f}, clamp01(ridge) * 0.6f);
    }
  return c;
}

}  // namespace art
