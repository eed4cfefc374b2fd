// transform.h: a frame of three axes and an origin (cameras: axis 0 forward, 1 up, 2 right).
#pragma once

#include "demo/vector.h"

struct Transform {
  Vector v[3];
  Vector offset;

  // Axis 0 along fwd, axis 2 along fwd x up, axis 1 = axis 2 x axis 0; offset is left alone.
  void orient(const Vector& fwd, const Vector& up) {
    v[0] = fwd.normalise();
    v[2] = fwd.cross(up).normalise();
    v[1] = v[2].cross(v[0]);
  }

  // Coordinates of world point p in this frame.
  Vector toLocal(const Vector& p) const {
    Vector d = p - offset;
    return Vector(d.dot(v[0]), d.dot(v[1]), d.dot(v[2]));
  }
};
