// effect.cpp: a polygon scene as a full-screen effect: loading (scene 0 is tinted once), the camera's
// choice and flight, the frame (clear, draw, 2x2 average into `buffer`) and the ray test against a tree.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "bsp/bsp.h"
#include "demo/general.h"
#include "demo/random.h"

namespace {

constexpr double kFlightSpeed = 0.8;       // world units per second along the view
constexpr double kHalfTurn = 3.141592;     // scales the heading: a little short of pi, as it always was
constexpr double kRayTolerance = 1e-5;
constexpr int kMaxCameraTries = 1000;      // a scene where every forward view is blocked keeps the last
constexpr pixel kClearScene0 = 0xFF18;

char sceneFailure[256];  // error() keeps the pointer to the message, not a copy

}  // namespace

BspEffect::BspEffect(int which, FILE* f) : which(which) {
  const char* name = which == 0 ? "zelvo.dat scene 0" : which == 1 ? "zelvo.dat scene 1" : "zelvo.dat scene";
  if (!readScene(&bsp, f, name, sceneFailure, sizeof(sceneFailure))) {
    error(sceneFailure);
    return;
  }
  if (which == 0 && bsp.object) bsp.object->tint(bsp);
}

// ---------------------------------------------------------------------------------------------------
// Recolouring of scene 0.

namespace {

// Converts toward zero; a value that is not a number or lies beyond the int range gives INT32_MIN, as
// the x87 does (a frame at an infinite height leaves no number to convert).
int32_t truncToInt(long double v) {
  if (!(v > -2147483649.0L && v < 2147483648.0L)) return INT32_MIN;
  return int32_t(v);
}

// Recolours one node's texture. Kept out of the recursion so that each level of a deep tree costs
// little stack.
[[gnu::noinline]] void tintTexture(Polygon& p) {
  if (!p.tMap) return;
  // The binary64 value nearest 1/63, just below it.
  const long double k = 0.015873015873015872;
  const int stride = 1 << p.tMapWidthShift;
  for (int x = 0; x < stride; x++) {
    for (int y = 0; y < p.tMapHeight; y++) {
      Vector c = p.pos.offset + p.pos.v[1] * (x + 0.5) / 30.0 + p.pos.v[2] * (y + 0.5) / 30.0;
      double z = c.v[2];
      double w = (z + 1) + std::sin(3 * (z + 1));
      double stripe = std::cos(10 * w);
      pixel& texel = p.tMap[(size_t(y) << p.tMapWidthShift) + size_t(x)];
      int g = (texel >> 5) & 63;
      // Extended precision from here to the conversions: G * K is then exact, so green 63 stays just
      // below full brightness and no channel reaches its top value.
      long double f = 0.75L + 0.25L * std::fabs((long double)stripe);
      long double bright = ((long double)g * k) * f;
      uint32_t red = uint32_t(truncToInt(31.0L * bright));
      uint32_t green = uint32_t(truncToInt((long double)56.7 * bright));
      uint32_t blue = uint32_t(truncToInt((long double)24.8 * bright));
      texel = pixel((red << 11) + (green << 5) + blue);
    }
  }
}

}  // namespace

void Polygon::tint(BSPObject& bsp) {
  if (front) front->tint(bsp);
  if (back) back->tint(bsp);
  tintTexture(*this);
}

// ---------------------------------------------------------------------------------------------------
// Ray test.

namespace {

// Where a ray stands against one node's plane and polygon.
enum class RayAtNode { hitsPolygon, missesPolygon, frontSide, backSide, inPlane };

// Kept out of the recursion so that each level of a deep tree costs little stack.
[[gnu::noinline]] RayAtNode rayAtNode(const Polygon& p, const BSPObject& bsp, const Vector& origin,
                                      const Vector& direction) {
  const Vector& n = p.pos.v[0];
  double denom = direction.dot(n);
  double originDist = (p.pos.offset - origin).dot(n);
  double s = std::fabs(denom) > kRayTolerance ? originDist / denom : 0;
  if (s > kRayTolerance) {
    // The plane is crossed ahead of the origin: inside unless some edge has the point on its outer side
    // (a point exactly on an edge is inside).
    Vector intersect = origin + direction * s;
    int count = p.vert.length;
    for (int i = 0; i < count; i++) {
      const Vector& a = bsp.vert[p.vert[i].id];
      const Vector& b = bsp.vert[p.vert[i + 1 == count ? 0 : i + 1].id];
      if (n.cross(b - a).dot(intersect - a) < 0) return RayAtNode::missesPolygon;
    }
    return RayAtNode::hitsPolygon;
  }
  if (originDist < -kRayTolerance) return RayAtNode::frontSide;
  if (originDist > kRayTolerance) return RayAtNode::backSide;
  return RayAtNode::inPlane;
}

// The walk over the tree; the ray is passed by reference so that each level costs little stack.
int rayMeetsTree(const Polygon& p, const BSPObject& bsp, const Vector& origin, const Vector& direction) {
  switch (rayAtNode(p, bsp, origin, direction)) {
    case RayAtNode::hitsPolygon:
      return 1;
    case RayAtNode::frontSide:
      return p.front ? rayMeetsTree(*p.front, bsp, origin, direction) : 0;
    case RayAtNode::backSide:
      return p.back ? rayMeetsTree(*p.back, bsp, origin, direction) : 0;
    case RayAtNode::missesPolygon:
    case RayAtNode::inPlane:
      break;
  }
  // Both sides may hold what the ray meets: the front subtree first.
  if (p.front && rayMeetsTree(*p.front, bsp, origin, direction)) return 1;
  return p.back ? rayMeetsTree(*p.back, bsp, origin, direction) : 0;
}

}  // namespace

int Polygon::doesRayIntersect(BSPObject& bsp, Vector origin, Vector direction) {
  return rayMeetsTree(*this, bsp, origin, direction);
}

// ---------------------------------------------------------------------------------------------------
// One frame.

// Each output channel is the floor of the four channels' sum over 4. That equals the sum of the quartered
// pixels ((c >> 2) & 0x39E7, whose channels cannot carry into each other) plus the quarter of the sum of
// the dropped low bits (c & 0x1863), so every step fits 16 bits and the loop vectorises on 16-bit lanes.
namespace {

inline uint16_t quarter(uint16_t c) { return uint16_t((c >> 2) & 0x39E7); }
inline uint16_t lowBits(uint16_t c) { return uint16_t(c & 0x1863); }

[[gnu::always_inline]] inline void averageRows(const pixel* __restrict src, pixel* __restrict dest) {
  for (int r = 0; r < kBigHeight / 2; r++) {
    const pixel* top = src + 2 * r * kBigWidth;
    const pixel* bottom = top + kBigWidth;
    pixel* out = dest + r * (kBigWidth / 2);
    for (int q = 0; q < kBigWidth / 2; q++) {
      uint16_t a = top[2 * q], b = top[2 * q + 1], c = bottom[2 * q], d = bottom[2 * q + 1];
      uint16_t lows = uint16_t(lowBits(a) + lowBits(b) + lowBits(c) + lowBits(d));
      uint16_t average = uint16_t(quarter(a) + quarter(b) + quarter(c) + quarter(d) + ((lows >> 2) & 0x1863));
      // A block whose diagonals agree is copied, a diagonal pattern included.
      out[q] = ((a == d) & (b == c)) ? a : average;
    }
  }
}

#if defined(__x86_64__) || defined(__i386__)
// The same loop compiled for processors with AVX2, whose wider shuffles suit the pixel pairs.
[[gnu::target("avx2")]] void averageRowsAvx2(const pixel* src, pixel* dest) { averageRows(src, dest); }
#endif

void averageRowsPlain(const pixel* src, pixel* dest) { averageRows(src, dest); }

}  // namespace

void average2x2(const pixel* src, pixel* dest) {
#if defined(__x86_64__) || defined(__i386__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    averageRowsAvx2(src, dest);
    return;
  }
#endif
  averageRowsPlain(src, dest);
}

int pickCamera(BSPObject& bsp, Transform& eye, int bound) {
  int tries = 0;
  while (tries < bound) {
    tries++;
    double r1 = uniformRandom();
    double r2 = uniformRandom();
    double r3 = uniformRandom();
    double r4 = uniformRandom();
    double r5 = uniformRandom();
    double r6 = uniformRandom();
    double r7 = uniformRandom();
    double r8 = uniformRandom();
    double theta = r1 * 2 * kHalfTurn;
    Vector fwd(std::sin(theta), std::cos(theta), -r2 * 0.1);
    Vector up(r3 / 4, r4 / 4, 1);
    eye.orient(fwd, up);
    Vector jitter(r5 / 8, r6 / 8, r7 / 16);
    eye.offset = (eye.v[0] + jitter) * -6.0 + Vector(0, 0, 0.5 - r8);
    if (!bsp.object || !bsp.object->doesRayIntersect(bsp, eye.offset, eye.v[0])) break;
  }
  return tries;
}

void BspEffect::exec(double t, int reset) {
  if (reset) {
    pickCamera(bsp, eye, kMaxCameraTries);
    lastT = t;
  }
  eye.offset += eye.v[0] * ((t - lastT) * kFlightSpeed);
  lastT = t;

  if (which == 0) {
    std::fill(bigBuffer, bigBuffer + kBigPixels, kClearScene0);
  } else {
    std::memset(bigBuffer, 0xFF, sizeof(bigBuffer));
  }
  bsp.draw(eye);
  average2x2(bigBuffer, buffer);
}
