// scene_make.h: scenes built in memory for the tests: flat polygons with texture frames laid out as the
// scene files have them (30 texels per unit, 4 texels of margin), filled with a colour or a pattern.
#pragma once

#include <cmath>
#include <functional>
#include <vector>

#include "bsp/bsp.h"

// Appends a polygon with these world corners (counter-clockwise seen from the side `normal` points to)
// and returns it unlinked; texel (x, y) gets colour(x, y).
inline Polygon* makePolygon(BSPObject& bsp, const std::vector<Vector>& corners, Vector normal,
                            const std::function<pixel(int, int)>& colour) {
  Polygon* p = new Polygon;
  Vector n = normal.normalise();
  Vector axis = (corners[1] - corners[0]).normalise();
  p->pos.v[0] = n;
  p->pos.v[1] = axis;
  p->pos.v[2] = n.cross(axis);
  double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
  std::vector<double> tx, ty;
  for (const Vector& c : corners) {
    tx.push_back(30 * (c - corners[0]).dot(p->pos.v[1]));
    ty.push_back(30 * (c - corners[0]).dot(p->pos.v[2]));
    minX = std::fmin(minX, tx.back());
    maxX = std::fmax(maxX, tx.back());
    minY = std::fmin(minY, ty.back());
    maxY = std::fmax(maxY, ty.back());
  }
  for (size_t k = 0; k < corners.size(); k++) {
    int id = bsp.vert.length;
    bsp.vert.append(corners[k]);
    bsp.transformedVert.append(Vector());
    p->vert.append(PolygonVert{id, tx[k] + 4 - minX, ty[k] + 4 - minY});
  }
  p->pos.offset = corners[0] - p->pos.v[1] * ((4 - minX) / 30) - p->pos.v[2] * ((4 - minY) / 30);
  p->tMapWidth = int(maxX - minX + 8);
  p->tMapWidthShift = 3;
  while ((1 << p->tMapWidthShift) < p->tMapWidth) p->tMapWidthShift++;
  p->tMapHeight = int(maxY - minY + 8);
  p->tMap = newTexture(size_t(p->tMapHeight) << p->tMapWidthShift);
  for (int y = 0; y < p->tMapHeight; y++)
    for (int x = 0; x < (1 << p->tMapWidthShift); x++) p->tMap[(y << p->tMapWidthShift) + x] = colour(x, y);
  return p;
}

inline std::function<pixel(int, int)> plain(pixel c) {
  return [c](int, int) { return c; };
}

// An eye at `at` looking along `forward` with z up.
inline Transform eyeAt(Vector at, Vector forward) {
  Transform eye;
  eye.orient(forward, Vector(0, 0, 1));
  eye.offset = at;
  return eye;
}

// A wall square of half-size h at world x = d, facing -x (toward an eye at the origin looking along +x).
inline Polygon* wallFacingOrigin(BSPObject& bsp, double d, double h, pixel colour) {
  return makePolygon(bsp, {Vector(d, h, h), Vector(d, h, -h), Vector(d, -h, -h), Vector(d, -h, h)}, Vector(-1, 0, 0),
                     plain(colour));
}

// A polygon without texture (for ray tests): corners appended to the scene, frame normal n through `at`.
inline Polygon* makeBare(BSPObject& bsp, const std::vector<Vector>& corners, Vector n, Vector at) {
  Polygon* p = new Polygon;
  p->pos.v[0] = n;
  p->pos.offset = at;
  for (const Vector& c : corners) {
    p->vert.append(PolygonVert{bsp.vert.length, 0, 0});
    bsp.vert.append(c);
    bsp.transformedVert.append(Vector());
  }
  return p;
}
