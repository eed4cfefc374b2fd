// build.cpp: the scene builder (tools' side): shares vertices, inserts polygons into the BSP tree,
// splitting them by the planes of the nodes they pass, gives each new node its texture frame and an
// unfilled light map, and writes boxes, cones and single polygons to a polygon list as it inserts them.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bsp/bsp.h"
#include "demo/general.h"

namespace {

constexpr double kTexelsPerUnit = 30;
constexpr double kMinimumArea = 1e-5;  // the area test's bound, on the length or the squared length
constexpr double kMinimumEdge = 1e-5;  // shortest usable edges: squared length, then cross length
// The largest light map the builder makes: far above anything a designed scene needs, it stops a
// runaway polygon before it asks for gigabytes.
constexpr double kMaxLightMapSide = 1 << 14;

void writeBytes(FILE* f, const void* bytes, size_t n) {
  if (f) std::fwrite(bytes, 1, n, f);
}

void writeInt32(FILE* f, int32_t value) {
  uint8_t b[4];
  for (int i = 0; i < 4; i++) b[i] = uint8_t(uint32_t(value) >> (8 * i));
  writeBytes(f, b, 4);
}

void writeDouble(FILE* f, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  uint8_t b[8];
  for (int i = 0; i < 8; i++) b[i] = uint8_t(bits >> (8 * i));
  writeBytes(f, b, 8);
}

// One polygon-list record: tag 1, the corner count, then every corner's x, y and z.
void writePolygonRecord(FILE* f, Array<Vector>& p) {
  const uint8_t tag = 1;
  writeBytes(f, &tag, 1);
  writeInt32(f, p.length);
  for (int i = 0; i < p.length; i++)
    for (int k = 0; k < 3; k++) writeDouble(f, p[i][k]);
}

}  // namespace

int BSPObject::getVertex(Vector pos) {
  for (int i = 0; i < vert.length; i++)
    if (vert[i] == pos) return i;
  vert.append(pos);
  transformedVert.append(Vector());
  return vert.length - 1;
}

void Polygon::addVertex(BSPObject& bsp, Vector where) {
  PolygonVert corner;
  corner.id = bsp.getVertex(where);
  corner.texX = 0;  // set by setupTexture once all corners are in
  corner.texY = 0;
  vert.append(corner);
}

void Polygon::setupTexture(BSPObject& bsp) {
  const int n = vert.length;
  if (n < 3) {
    error("Too few verticies in polgon.");
    return;
  }
  auto corner = [&](int k) { return bsp.vert[vert[k].id]; };
  pos.offset = corner(0);

  // The column axis runs along the first edge long enough to use, the edge from corner 0 excepted.
  int i = 1;
  Vector v1;
  for (;; i++) {
    if (i >= n) {
      error("Badly formed polygon (1)");
      return;
    }
    Vector e = corner((i + 1) % n) - corner(i);
    if (e.dot(e) > kMinimumEdge) {
      v1 = e;
      break;
    }
  }
  // The plane needs a second edge that is not parallel to the first.
  Vector v2;
  for (;; i++) {
    if (i >= n) {
      for (int k = 0; k < n; k++) std::printf("%lf\t%lf\t%lf\n", corner(k)[0], corner(k)[1], corner(k)[2]);
      error("Badly formed polygon (2)");
      return;
    }
    Vector e = corner((i + 1) % n) - corner(i);
    if (v1.cross(e).length() > kMinimumEdge) {
      v2 = e;
      break;
    }
  }
  pos.orient(v1.cross(v2), v1);

  // Texel coordinates relative to corner 0, then moved so the lowest lie 4 texels inside the map.
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int k = 0; k < n; k++) {
    Vector d = corner(k) - corner(0);
    vert[k].texX = kTexelsPerUnit * d.dot(pos.v[1]);
    vert[k].texY = kTexelsPerUnit * d.dot(pos.v[2]);
    if (k == 0 || vert[k].texX < minX) minX = vert[k].texX;
    if (k == 0 || vert[k].texX > maxX) maxX = vert[k].texX;
    if (k == 0 || vert[k].texY < minY) minY = vert[k].texY;
    if (k == 0 || vert[k].texY > maxY) maxY = vert[k].texY;
  }
  for (int k = 0; k < n; k++) {
    vert[k].texX += 4 - minX;
    vert[k].texY += 4 - minY;
  }
  double t0x = vert[0].texX, t0y = vert[0].texY;
  pos.offset += pos.v[1] * t0x / -kTexelsPerUnit + pos.v[2] * t0y / -kTexelsPerUnit;

  // The extents are checked before they become ints, so no conversion can overflow.
  double width = maxX - minX + 8, height = maxY - minY + 8;
  if (!(width < kMaxLightMapSide) || !(height < kMaxLightMapSide)) {
    error("Polygon too large for a light map (more than 16384 texels across)");
    return;
  }
  tMapWidth = int(width);
  tMapWidthShift = 3;
  while ((1 << tMapWidthShift) < tMapWidth) tMapWidthShift++;
  tMapHeight = int(height);
  static_assert(kMaxTextureTexels == 4194304, "the message names the limit");
  if (int64_t(tMapHeight) << tMapWidthShift > kMaxTextureTexels) {  // more than a scene file may hold
    error("Polygon too large for a light map (more than 4194304 texels)");
    return;
  }
  tMap = newTexture(size_t(tMapHeight) << tMapWidthShift);
  if (!tMap) error("Out of memory for a light map");
}

void addPolygon(int kludge, BSPObject& bsp, Array<Vector>& points, Polygon** where) {
  const int n = points.length;
  if (n == 0) return;  // nothing to insert or to split
  Polygon* node = *where;
  if (!node) {
    Vector sum;
    for (int i = 0; i < n; i++) sum += points[i].cross(points[(i + 1) % n]);
    double m = kludge ? sum.dot(sum) : sum.length();
    if (m < kMinimumArea) return;  // too small to see: dropped silently
    Polygon* nu = new Polygon;
    for (int i = 0; i < n; i++) nu->addVertex(bsp, points[i]);
    nu->setupTexture(bsp);
    if (!nu->tMap) {  // setupTexture failed and an exit is under way: leave the place empty
      delete nu;
      return;
    }
    *where = nu;
    return;
  }

  // Split by the node's plane; a point exactly in the plane belongs to the back side.
  const Vector normal = node->pos.v[0], origin = node->pos.offset;
  auto sideOf = [&](const Vector& p) { return (p - origin).dot(normal) <= 0 ? 1 : 0; };
  Array<Vector> half[2];  // 0 front, 1 back
  Vector currentPoint = points[n - 1];
  int currentSide = sideOf(currentPoint);
  half[currentSide].append(currentPoint);
  for (int i = 0; i < n; i++) {
    Vector lastPoint = currentPoint;
    int lastSide = currentSide;
    currentPoint = points[i];
    currentSide = sideOf(currentPoint);
    if (currentSide != lastSide) {
      double a = (lastPoint - origin).dot(normal);
      double b = -(currentPoint - origin).dot(normal);
      Vector bridgePoint = (currentPoint * a + lastPoint * b) / (a + b);
      half[0].append(bridgePoint);
      half[1].append(bridgePoint);
    }
    if (i != n - 1) half[currentSide].append(currentPoint);
  }
  if (half[0].length > 2) addPolygon(kludge, bsp, half[0], &node->front);
  if (half[1].length > 2) addPolygon(kludge, bsp, half[1], &node->back);
}

void BSPObject::addPolygon(int kludge, Array<Vector>& points) { ::addPolygon(kludge, *this, points, &object); }

void BspEffect::savePolygon(int kludge, FILE* f, Array<Vector>& p) {
  writePolygonRecord(f, p);
  ::addPolygon(kludge, bsp, p, &bsp.object);
}

void BspEffect::box(FILE* file, double x1, double x2, double y1, double y2, double z1, double z2) {
  const Vector a(x2, y1, z2), b(x2, y2, z2), c(x2, y1, z1), d(x2, y2, z1);
  const Vector e(x1, y1, z2), f(x1, y2, z2), g(x1, y1, z1), h(x1, y2, z1);
  const Vector faces[6][4] = {{c, d, b, a}, {e, f, h, g}, {a, b, f, e},
                              {g, h, d, c}, {c, a, e, g}, {h, f, b, d}};
  for (const auto& face : faces) {
    Array<Vector> corners;
    for (const Vector& v : face) corners.append(v);
    savePolygon(0, file, corners);
  }
}

void BspEffect::cone(FILE* f, Vector base, Vector top, double radius) {
  constexpr double kTenthTurn = 0.6283184;  // a tenth of a turn, to seven places
  auto ring = [&](int k) {
    return top + Vector(radius * std::cos(2 * k * kTenthTurn), radius * std::sin(2 * k * kTenthTurn), 0);
  };
  Array<Vector> pentagon;
  for (int k = 0; k < 5; k++) pentagon.append(ring(k));
  savePolygon(1, f, pentagon);
  for (int k = 0; k < 5; k++) {
    Array<Vector> side;
    side.append(base);
    side.append(ring((k + 1) % 5));
    side.append(ring(k));
    savePolygon(1, f, side);
  }
}
