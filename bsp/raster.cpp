// raster.cpp: the scanline texture rasteriser: fills one convex polygon given in screen space into the
// 640x400 bigBuffer, walking a left and a right chain of edges row by row in 21.11 fixed point and filling
// each row's span in pixel pairs that share one texel (affine mapping, no depth test, no blending).
//
// Fixed-point sums and products are taken modulo 2^32 (done in unsigned arithmetic, where C++ defines
// the wrap-around). Whatever the steps come to, writes stay inside rows 1 to 399 and columns 0 to 639,
// and fetches stay inside the texture: a span whose texel walk is not wholly inside it is drawn through
// a clamped fetch instead of the fast loop.
#include <cmath>
#include <cstdint>

#include "bsp/bsp.h"

alignas(64) pixel bigBuffer[kBigPixels];

namespace {

constexpr double kFlatEdge = 0.00001;
constexpr double kFixedRange = 1048576;  // 2^20: magnitudes that 21.11 fixed point holds
constexpr int kFirstRow = 1;
constexpr int kLastRow = kBigHeight - 1;

// Converts toward zero; NaN and values beyond the int range give INT32_MIN, as the x87 does.
int32_t toInt(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return int32_t(v);
}

int32_t add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

// One chain of edges (left or right) and its values at the current row.
struct Chain {
  int current;  // corner at the lower end of the current edge
  int endY;     // first row the current edge no longer covers
  bool valid = false;  // false until the chain has taken an edge that is not near-flat
  int32_t x = 0, xStep = 0, texX = 0, texXStep = 0, texY = 0, texYStep = 0;

  // Sets up the edge from corner `last` to corner `current`; false when the edge rises (the end).
  bool takeEdge(const Array<TempVertex>& v, int last) {
    const TempVertex& a = v[last];
    const TempVertex& b = v[current];
    endY = toInt(b.y + 1);
    double height = b.y - a.y;
    if (height <= kFlatEdge) return height >= 0;  // near-flat: skipped, the values stay
    double f = std::trunc(a.y) + 1 - a.y;
    xStep = toInt((b.x - a.x) * 2048 / height);
    x = toInt(2048 * a.x + f * xStep);
    texXStep = toInt((b.texX - a.texX) * 2048 / height);
    texX = toInt(2048 * a.texX + f * texXStep);
    texYStep = toInt((b.texY - a.texY) * 2048 / height);
    texY = toInt(2048 * a.texY + f * texYStep);
    valid = true;
    return true;
  }

  void advance() {
    x = add(x, xStep);
    texX = add(texX, texXStep);
    texY = add(texY, texYStep);
  }
};

struct Texture {
  const pixel* map;
  int shift;
  int32_t stride;
  int32_t height;

  pixel at(int32_t tx, int32_t ty) const { return map[(size_t(ty >> 11) << shift) + size_t(tx >> 11)]; }

  pixel clamped(int32_t tx, int32_t ty) const {
    int32_t col = tx >> 11, row = ty >> 11;
    col = col < 0 ? 0 : col >= stride ? stride - 1 : col;
    row = row < 0 ? 0 : row >= height ? height - 1 : row;
    return map[(size_t(row) << shift) + size_t(col)];
  }

  bool holds(int64_t tx, int64_t ty) const {
    return tx >= 0 && ty >= 0 && tx <= INT32_MAX && ty <= INT32_MAX && (tx >> 11) < stride && (ty >> 11) < height;
  }
};

// Writes columns startX to endX - 1 of one row: an odd first column alone, then pairs sharing a texel,
// then an even last column alone. Fetch gives the texel for the running coordinates.
template <typename Fetch>
void fillSpan(pixel* row, int startX, int endX, int32_t tx, int32_t ty, int32_t txStep, int32_t tyStep, Fetch fetch) {
  int c = startX;
  if (c & 1) {
    row[c++] = fetch(tx, ty);
    tx = add(tx, txStep);
    ty = add(ty, tyStep);
  }
  int32_t txPair = mul(txStep, 2), tyPair = mul(tyStep, 2);
  for (; c + 1 < endX; c += 2) {
    pixel texel = fetch(tx, ty);
    row[c] = texel;
    row[c + 1] = texel;
    tx = add(tx, txPair);
    ty = add(ty, tyPair);
  }
  if (c < endX) row[c] = fetch(tx, ty);
}

void drawSpan(pixel* row, const Chain& left, const Chain& right, const Texture& tex) {
  int64_t w = int64_t(right.x) - int64_t(left.x);
  // 64-bit division: the same quotient as 32-bit where that is defined, and no trap where it is not.
  int32_t texXStep = int32_t(int64_t(int32_t(uint32_t(sub(right.texX, left.texX)) << 11)) / w);
  int32_t texYStep = int32_t(int64_t(int32_t(uint32_t(sub(right.texY, left.texY)) << 11)) / w);
  int32_t p = (left.x | 2047) - left.x;
  int32_t tx = add(left.texX, mul(texXStep, p) >> 11);
  int32_t ty = add(left.texY, mul(texYStep, p) >> 11);
  int32_t startX = left.x >> 11;
  int32_t endX = right.x >> 11;
  if (endX > kBigWidth) endX = kBigWidth;
  if (startX < 0) {
    tx = sub(tx, mul(texXStep, startX));
    ty = sub(ty, mul(texYStep, startX));
    startX = 0;
  }
  if (endX <= startX) return;
  int64_t last = endX - 1 - startX;
  if (tex.holds(tx, ty) && tex.holds(tx + int64_t(texXStep) * last, ty + int64_t(texYStep) * last)) {
    fillSpan(row, startX, endX, tx, ty, texXStep, texYStep, [&tex](int32_t x, int32_t y) { return tex.at(x, y); });
  } else {
    fillSpan(row, startX, endX, tx, ty, texXStep, texYStep,
             [&tex](int32_t x, int32_t y) { return tex.clamped(x, y); });
  }
}

}  // namespace

void Polygon::drawPolygon(Array<TempVertex>& vertex) {
  const int n = vertex.length;
  if (n < 3 || !tMap || tMapHeight <= 0 || tMapWidthShift < 0 || tMapWidthShift > 30) return;

  // Top corner: the first of those with the smallest y. Rows beyond the fixed-point range cannot be
  // walked; such a polygon (never delivered by the clipper) is not drawn.
  double minY = vertex[0].y;
  int minId = 0;
  bool flat = true;
  for (int k = 0; k < n; k++) {
    double y = vertex[k].y;
    if (!(y >= -kFixedRange && y <= kFixedRange)) return;
    if (y != minY) flat = false;
    if (y < minY) {
      minY = y;
      minId = k;
    }
  }
  if (flat) return;

  const Texture tex{tMap, tMapWidthShift, int32_t(1) << tMapWidthShift, tMapHeight};
  int yy = toInt(minY + 1);
  Chain left, right;
  left.current = right.current = minId;
  left.endY = right.endY = yy;
  for (;;) {
    while (left.endY == yy) {
      int last = left.current;
      left.current = last + 1 == n ? 0 : last + 1;
      if (!left.takeEdge(vertex, last)) return;
    }
    while (right.endY == yy) {
      int last = right.current;
      right.current = last == 0 ? n - 1 : last - 1;
      if (!right.takeEdge(vertex, last)) return;
    }
    // A chain whose first edges were all near-flat has no values yet: its rows draw nothing.
    if (yy >= kFirstRow && yy <= kLastRow && left.valid && right.valid && left.x < right.x)
      drawSpan(bigBuffer + size_t(yy) * kBigWidth, left, right, tex);
    left.advance();
    right.advance();
    // Rows from 400 on are never drawn: the walk can stop.
    if (++yy > kLastRow) return;
  }
}
