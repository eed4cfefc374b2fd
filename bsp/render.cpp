// render.cpp: draws a scene tree back to front into bigBuffer: eye-space transform, back-face choice,
// projection, clipping to the four side planes of the view pyramid, and cutting each polygon into depth
// slices of equal width in 1/depth that the affine rasteriser then fills.
//
// Divisions by zero and by negative depths happen here by design (a corner behind the eye is projected
// before clipping removes it; the first depth cut lies at 1/0): floating-point exceptions are masked, and
// none of those values reaches the rasteriser.
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>

#include "bsp/bsp.h"

namespace {

constexpr double kFocal = 320;
constexpr double kCentreX = 320;
constexpr double kCentreY = 200;
constexpr double kNearest = 0.00001;  // a polygon this close to the eye is not drawn in this frame
constexpr double kSliceStep = 0.03;   // slice width in 1/depth

// The side planes of the view pyramid, in eye-space components (depth, up, right), in the order applied.
const Vector kSidePlanes[4] = {
    Vector(1, 0, -1),    // right edge
    Vector(1, 0, 1),     // left edge
    Vector(1, 1.6, 0),   // bottom edge
    Vector(1, -1.6, 0),  // top edge
};

void project(TempVertex& t) {
  t.x = t.pos.v[2] * kFocal / t.pos.v[0] + kCentreX;
  t.y = (-t.pos.v[1]) * kFocal / t.pos.v[0] + kCentreY;
}

// Corner between last and current with weights a (on current) and b (on last), divided by their sum.
TempVertex bridge(const TempVertex& current, const TempVertex& last, double a, double b) {
  TempVertex t;
  double sum = a + b;
  t.pos = (current.pos * a + last.pos * b) / sum;
  t.texX = (current.texX * a + last.texX * b) / sum;
  t.texY = (current.texY * a + last.texY * b) / sum;
  t.x = 0;
  t.y = 0;
  return t;
}

// Converts toward zero; NaN and values beyond the int range give INT32_MIN, as the x87 does.
int truncToInt(double v) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) return INT32_MIN;
  return int(v);
}

// The corner lists of the polygon being drawn. They are reused from polygon to polygon: a polygon is
// finished before the next one (its front subtree) is visited.
Array<TempVertex> listA, listB, listC;

}  // namespace

void clipToPlaneThroughZero(Array<TempVertex>& dest, Vector normal, Array<TempVertex>& source) {
  dest.setLength(0);
  int n = source.length;
  if (n == 0) return;
  TempVertex current = source[n - 1];
  bool currentInside = current.pos.dot(normal) > 0;
  if (currentInside) dest.append(current);
  for (int k = 0; k < n; k++) {
    TempVertex last = current;
    bool lastInside = currentInside;
    current = source[k];
    currentInside = current.pos.dot(normal) > 0;
    if (lastInside != currentInside) {
      double a = last.pos.dot(normal);
      double b = -(current.pos.dot(normal));
      TempVertex t = bridge(current, last, a, b);
      if (std::fabs(t.pos.v[0]) > kNearest) project(t);
      dest.append(t);
    }
    if (currentInside && k != n - 1) dest.append(current);
  }
}

void clipAlongX(Array<TempVertex>& front, Array<TempVertex>& back, double x, Array<TempVertex>& source) {
  Array<TempVertex>* side[2] = {&front, &back};
  front.setLength(0);
  back.setLength(0);
  int n = source.length;
  if (n == 0) return;
  TempVertex current = source[n - 1];
  int currentSide = current.pos.v[0] > x ? 1 : 0;
  side[currentSide]->append(current);
  for (int k = 0; k < n; k++) {
    TempVertex last = current;
    int lastSide = currentSide;
    current = source[k];
    currentSide = current.pos.v[0] > x ? 1 : 0;
    if (lastSide != currentSide) {
      double lastDist = last.pos.v[0] - x;
      double currentDist = x - current.pos.v[0];
      TempVertex t = bridge(current, last, lastDist, currentDist);
      project(t);
      front.append(t);
      back.append(t);
    }
    if (k != n - 1) side[currentSide]->append(current);
  }
}

void sliceByDepth(Array<TempVertex>& a, Array<TempVertex>& b, Array<TempVertex>& c,
                  const std::function<void(Array<TempVertex>&)>& draw) {
  if (a.length < 3) return;
  double minX = a[0].pos.v[0], maxX = minX;
  for (int k = 1; k < a.length; k++) {
    double d = a[k].pos.v[0];
    if (d < minX) minX = d;
    if (d > maxX) maxX = d;
  }
  // Written so that a depth that is not a number is not drawn either.
  if (!(minX > kNearest)) return;
  // 64-bit: one below the int range is reachable when the far depth does not convert.
  int64_t i = int64_t(truncToInt(1 / (kSliceStep * maxX))) - 1;
  int64_t maxN = truncToInt(1 / (kSliceStep * minX));
  Array<TempVertex>* source = &a;
  Array<TempVertex>* frontClip = &b;
  for (; i <= maxN; i++) {
    if (source->length < 3) return;
    clipAlongX(*frontClip, c, 1 / (kSliceStep * double(i)), *source);
    if (c.length >= 3) draw(c);
    std::swap(source, frontClip);
  }
  if (source->length >= 3) draw(*source);
}

void BSPObject::draw(Transform& eye) {
  for (int i = 0; i < vert.length; i++) transformedVert[i] = eye.toLocal(vert[i]);
  if (object) object->draw(*this, eye);
}

namespace {

// Projects, clips and slices one polygon. Kept out of the recursion so that each level of a deep tree
// costs little stack.
[[gnu::noinline]] void drawOne(Polygon& p, BSPObject& bsp) {
  Array<TempVertex>& a = listA;
  Array<TempVertex>& b = listB;
  Array<TempVertex>& c = listC;
  a.setLength(p.vert.length);
  for (int k = 0; k < p.vert.length; k++) {
    TempVertex& t = a[k];
    t.pos = bsp.transformedVert[p.vert[k].id];
    t.texX = p.vert[k].texX;
    t.texY = p.vert[k].texY;
    project(t);
  }
  clipToPlaneThroughZero(b, kSidePlanes[0], a);
  clipToPlaneThroughZero(a, kSidePlanes[1], b);
  clipToPlaneThroughZero(b, kSidePlanes[2], a);
  clipToPlaneThroughZero(a, kSidePlanes[3], b);
  if (a.length >= 3) sliceByDepth(a, b, c, [&p](Array<TempVertex>& slice) { p.drawPolygon(slice); });
}

}  // namespace

void Polygon::draw(BSPObject& bsp, Transform& eye) {
  double s = (eye.offset - pos.offset).dot(pos.v[0]);
  if (!(s > 0)) {
    // The eye is behind the plane or in it: this polygon is not seen.
    if (front) front->draw(bsp, eye);
    if (back) back->draw(bsp, eye);
    return;
  }
  if (back) back->draw(bsp, eye);
  drawOne(*this, bsp);
  if (front) front->draw(bsp, eye);
}
