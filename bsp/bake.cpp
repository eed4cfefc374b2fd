// bake.cpp: the light-map baker: every texel's grey grows with the number of rays, of 200 cast into
// its polygon's front half-space, that meet no polygon of the scene.
#include "bsp/bake.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "demo/random.h"

namespace {

constexpr double kTexelsPerUnit = 30;

// trunc(c * n) for 0 <= n <= 255, with the product formed exactly: c's 53-bit significand times n
// fits 64 bits, and shifting it back truncates. A plain double product rounds 0.155 * 200 up to 31.
int exactTruncatedProduct(double c, int n) {
  int exponent;
  double fraction = std::frexp(c, &exponent);  // c = fraction * 2^exponent, fraction in [0.5, 1)
  uint64_t product = uint64_t(std::ldexp(fraction, 53)) * uint64_t(n);
  int shift = 53 - exponent;
  return shift >= 64 ? 0 : int(product >> shift);
}

void writeTexels(FILE* dest, const pixel* row, int count) {
  for (int x = 0; x < count; x++) {
    uint8_t b[2] = {uint8_t(row[x]), uint8_t(row[x] >> 8)};
    std::fwrite(b, 1, 2, dest);
  }
}

// Bakes every texel of one node's texture, row tails included. Kept out of the recursion, with the
// directions it draws, so that each level of a deep tree costs little stack.
[[gnu::noinline]] void bakeTexture(BSPObject& bsp, Polygon& node) {
  Vector directions[kBakeRays];
  for (int x = 0; x < (1 << node.tMapWidthShift); x++)
    for (int y = 0; y < node.tMapHeight; y++) {
      // The generator starts afresh for every texel, so every texel casts the same rays.
      drawBakeDirections(directions);
      node.tMap[(y << node.tMapWidthShift) + x] = bakeTexel(bsp, node, x, y, directions);
    }
}

}  // namespace

void drawBakeDirections(Vector directions[kBakeRays]) {
  std::srand(12345);
  for (int i = 0; i < kBakeRays; i++) {
    double u1 = uniformRandom();
    double u2 = uniformRandom();
    double u3 = uniformRandom();
    double u4 = uniformRandom();
    double u5 = uniformRandom();
    double u6 = uniformRandom();
    directions[i] = Vector(2 * (u1 - u2), 2 * (u3 - u4), 2 * (u5 - u6));
  }
}

pixel bakeGrey(int clearRays) {
  int r = exactTruncatedProduct(0.155, clearRays);
  int g = exactTruncatedProduct(0.315, clearRays);
  return pixel((g << 5) + r + (r << 11));
}

pixel bakeTexel(BSPObject& bsp, const Polygon& node, int x, int y, const Vector directions[kBakeRays]) {
  const Transform& pos = node.pos;
  Vector centre = pos.offset + pos.v[1] * (x + 0.5) / kTexelsPerUnit + pos.v[2] * (y + 0.5) / kTexelsPerUnit;
  int clear = 0;
  for (int i = 0; i < kBakeRays; i++) {
    Vector d = directions[i];
    if (d.dot(pos.v[0]) < 0) d = d * -1.0;  // into the front half-space
    if (!bsp.object || !bsp.object->doesRayIntersect(bsp, centre, d)) clear++;
  }
  return bakeGrey(clear);
}

int Polygon::render(BSPObject& bsp, int progress, FILE* dest) {
  if (front) progress = front->render(bsp, progress, dest);
  if (back) progress = back->render(bsp, progress, dest);
  std::printf("%d\n", progress);
  bakeTexture(bsp, *this);
  if (dest)
    for (int y = 0; y < tMapHeight; y++) writeTexels(dest, tMap + (y << tMapWidthShift), tMapWidth);
  return progress - 2 * tMapWidth * tMapHeight;
}
