// vector.h: a point or direction in three dimensions, shared by the effects and the polygon scenes.
#pragma once

#include <cmath>

// Does three-component arithmetic in doubles, by value: the plain operators return a new Vector
// and the compound ones assign such a result back, so an operand may be the target itself. The
// free functions at the end forward to the members, which lets the scale stand on the left.
struct Vector {
  double v[3];

  Vector() : v{0, 0, 0} {}
  Vector(double x, double y, double z) : v{x, y, z} {}

  double& operator[](int i) { return v[i]; }
  double operator[](int i) const { return v[i]; }

  Vector operator+(const Vector& b) const { return Vector(v[0] + b.v[0], v[1] + b.v[1], v[2] + b.v[2]); }
  Vector operator-(const Vector& b) const { return Vector(v[0] - b.v[0], v[1] - b.v[1], v[2] - b.v[2]); }
  Vector operator*(double s) const { return Vector(v[0] * s, v[1] * s, v[2] * s); }
  Vector operator/(double s) const { return Vector(v[0] / s, v[1] / s, v[2] / s); }
  Vector& operator+=(const Vector& b) { return *this = *this + b; }
  Vector& operator-=(const Vector& b) { return *this = *this - b; }
  Vector& operator*=(double s) { return *this = *this * s; }
  // Compares exactly, without a tolerance, so results that differ by rounding are unequal.
  bool operator==(const Vector& b) const { return v[0] == b.v[0] && v[1] == b.v[1] && v[2] == b.v[2]; }
  bool operator!=(const Vector& b) const { return !(*this == b); }

  double dot(const Vector& b) const { return v[0] * b.v[0] + v[1] * b.v[1] + v[2] * b.v[2]; }
  // Order matters: (1, 0, 0) x (0, 1, 0) gives (0, 0, 1), and swapped operands give (0, 0, -1).
  Vector cross(const Vector& b) const {
    return Vector(v[1] * b.v[2] - v[2] * b.v[1], v[2] * b.v[0] - v[0] * b.v[2], v[0] * b.v[1] - v[1] * b.v[0]);
  }
  double length() const { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
  // A zero vector stays zero.
  Vector normalise() const {
    double l = length();
    // Dividing by a zero length would make the components NaN; otherwise (3, 0, 4) has length 5
    // and becomes (0.6, 0, 0.8).
    if (l == 0) return *this;
    return Vector(v[0] / l, v[1] / l, v[2] / l);
  }
};

inline Vector operator*(double s, const Vector& a) { return a * s; }
inline double dot(const Vector& a, const Vector& b) { return a.dot(b); }
inline Vector cross(const Vector& a, const Vector& b) { return a.cross(b); }
