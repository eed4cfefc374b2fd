// scenes.cpp: the show's two scenes, designed for a camera that starts about 6 units out, faces the
// origin at a height of -0.9 to 1.1 and looks at most slightly down. Everything in the middle band of
// heights is kept sparse (pillars with gaps, a stair with open space between its turns) so that most
// forward views are clear; the rich parts sit above 1.2 and below -1.9, where no forward view reaches.
//
// Scene 0, the amber temple: stepped octagonal terraces, a ring of pillars under a ring of beams with
// hanging lamps, obelisks on the lower terrace and a crystal floating over the top terrace. It is tinted
// at load in bands of height.
// Scene 1, the white stair: a spiral stair of steps round an open core over a round floor, with
// blocks resting on the floor, blocks floating overhead and standing slabs round the edge.
#include "tools/scene/scenes.h"

#include <cmath>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace scenes {

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Point2 {
  double x, y;
};

// The tool's own generator for placing things (the show's rand stays untouched by the design).
struct Placer {
  uint64_t state;
  double uniform() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return double((z ^ (z >> 31)) >> 11) / double(1ull << 53);
  }
  double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
};

// Collects a scene's shapes (single polygons, boxes and cones), then writes and inserts them in an
// order that keeps the tree small: shapes whose planes cut through few other shapes go first, so that
// their planes sit high in the tree without splitting much below them.
class Builder {
 public:
  Builder(BspEffect& effect, FILE* list) : fx_(effect), list_(list) {}

  // One convex polygon, corners counter-clockwise seen from its front.
  void polygon(const std::vector<Vector>& corners) { shapes_.push_back({Shape::polygon, {corners}, {}, 0}); }

  // A prism over a convex outline (counter-clockwise seen from above) from z0 up to z1.
  void prism(const std::vector<Point2>& outline, double z0, double z1, bool withTop = true,
             bool withBottom = false) {
    const size_t n = outline.size();
    if (withTop) {
      std::vector<Vector> top;
      for (const Point2& p : outline) top.push_back(Vector(p.x, p.y, z1));
      polygon(top);
    }
    for (size_t i = 0; i < n; i++) {
      const Point2 &a = outline[i], &b = outline[(i + 1) % n];
      polygon({Vector(a.x, a.y, z0), Vector(b.x, b.y, z0), Vector(b.x, b.y, z1), Vector(a.x, a.y, z1)});
    }
    if (withBottom) {
      std::vector<Vector> bottom;
      for (size_t i = n; i-- > 0;) bottom.push_back(Vector(outline[i].x, outline[i].y, z0));
      polygon(bottom);
    }
  }

  // A pyramid with its apex up over a convex outline at height z (outline counter-clockwise).
  void pyramid(const std::vector<Point2>& outline, double z, Vector apex) {
    const size_t n = outline.size();
    for (size_t i = 0; i < n; i++) {
      const Point2 &a = outline[i], &b = outline[(i + 1) % n];
      polygon({Vector(a.x, a.y, z), Vector(b.x, b.y, z), apex});
    }
  }

  // An axis-aligned box, written by the scene effect's box writer.
  void box(double x1, double x2, double y1, double y2, double z1, double z2) {
    Vector lo(x1, y1, z1), hi(x2, y2, z2);
    std::vector<std::vector<Vector>> faces = {
        {Vector(x2, y1, z1), Vector(x2, y2, z1), Vector(x2, y2, z2)},
        {Vector(x1, y1, z2), Vector(x1, y2, z2), Vector(x1, y2, z1)},
        {Vector(x2, y1, z2), Vector(x2, y2, z2), Vector(x1, y2, z2)},
        {Vector(x1, y1, z1), Vector(x1, y2, z1), Vector(x2, y2, z1)},
        {Vector(x2, y1, z1), Vector(x2, y1, z2), Vector(x1, y1, z2)},
        {Vector(x1, y2, z1), Vector(x1, y2, z2), Vector(x2, y2, z2)}};
    shapes_.push_back({Shape::box, faces, {lo, hi}, 0});
  }

  // A five-sided cone with its apex at base, written by the scene effect's cone writer.
  void cone(Vector base, Vector top, double radius) {
    std::vector<std::vector<Vector>> faces;
    std::vector<Vector> ring;
    for (int k = 0; k < 5; k++)
      ring.push_back(top + Vector(radius * std::cos(2 * k * 0.6283184), radius * std::sin(2 * k * 0.6283184), 0));
    faces.push_back(ring);
    for (int k = 0; k < 5; k++) faces.push_back({base, ring[(k + 1) % 5], ring[k]});
    shapes_.push_back({Shape::cone, faces, {base, top}, radius});
  }

  // Writes and inserts everything collected, in the order of a planned tree: each shape's main plane
  // is chosen to cut few of the shapes below it and to split them into halves of similar size, so
  // the tree stays shallow and a ray test visits few nodes.
  void finish() {
    std::vector<size_t> all(shapes_.size());
    for (size_t i = 0; i < all.size(); i++) all[i] = i;
    std::vector<bool> emitted(shapes_.size(), false);
    plan(all, emitted);
    shapes_.clear();
  }

 private:
  struct Shape {
    enum Kind { polygon, box, cone } kind;
    std::vector<std::vector<Vector>> faces;  // for a box and a cone only three corners of each face
    std::vector<Vector> where;               // box: low and high corner; cone: base and top
    double radius;
  };

  // Which side of shape's main plane (its first face's) other lies on: 1 front, -1 back, 0 both.
  static int sideOf(const Shape& shape, const Shape& other) {
    const auto& face = shape.faces[0];
    Vector normal = (face[1] - face[0]).cross(face[2] - face[1]).normalise();
    bool front = false, back = false;
    for (const auto& f : other.faces)
      for (const Vector& p : f) {
        double d = (p - face[0]).dot(normal);
        front |= d > 1e-9;
        back |= d < -1e-9;
      }
    return front && back ? 0 : front ? 1 : -1;
  }

  // Emits the shapes of set (not yet emitted ones), best dividing shape first, then each side.
  void plan(const std::vector<size_t>& set, std::vector<bool>& emitted) {
    std::vector<size_t> open;
    for (size_t i : set)
      if (!emitted[i]) open.push_back(i);
    if (open.empty()) return;
    size_t best = open[0];
    long bestCost = -1;
    for (size_t c : open) {
      long fronts = 0, backs = 0, cuts = 0;
      for (size_t o : open) {
        if (o == c) continue;
        int side = sideOf(shapes_[c], shapes_[o]);
        if (side == 0) cuts++;
        if (side >= 0) fronts++;
        if (side <= 0) backs++;
      }
      long cost = 50 * cuts + std::labs(fronts - backs);
      if (bestCost < 0 || cost < bestCost) {
        bestCost = cost;
        best = c;
      }
    }
    emit(shapes_[best]);
    emitted[best] = true;
    std::vector<size_t> front, back;
    for (size_t o : open) {
      if (o == best) continue;
      int side = sideOf(shapes_[best], shapes_[o]);
      if (side >= 0) front.push_back(o);
      if (side <= 0) back.push_back(o);
    }
    plan(front, emitted);
    plan(back, emitted);
  }

  void emit(const Shape& s) {
    if (s.kind == Shape::box) {
      fx_.box(list_, s.where[0][0], s.where[1][0], s.where[0][1], s.where[1][1], s.where[0][2], s.where[1][2]);
    } else if (s.kind == Shape::cone) {
      fx_.cone(list_, s.where[0], s.where[1], s.radius);
    } else {
      Array<Vector> p;
      for (const Vector& c : s.faces[0]) p.append(c);
      fx_.savePolygon(1, list_, p);  // the squared-area test: split slivers are dropped
    }
  }

  BspEffect& fx_;
  FILE* list_;
  std::vector<Shape> shapes_;
};

Point2 polar(double r, double angle) { return {r * std::cos(angle), r * std::sin(angle)}; }

// A regular n-gon of circumradius r round (cx, cy), first corner at angle phase, counter-clockwise.
std::vector<Point2> ngon(int n, double r, double phase, double cx = 0, double cy = 0) {
  std::vector<Point2> out;
  for (int i = 0; i < n; i++) {
    Point2 p = polar(r, phase + 2 * kPi * i / n);
    out.push_back({cx + p.x, cy + p.y});
  }
  return out;
}

// The corners of the cone writer's pentagon round the z axis, with the writer's own angle step, so
// that a shape built on a cone shares its corners exactly.
std::vector<Point2> coneRing(double radius) {
  std::vector<Point2> out;
  for (int k = 0; k < 5; k++)
    out.push_back({radius * std::cos(2 * k * 0.6283184), radius * std::sin(2 * k * 0.6283184)});
  return out;
}

// A square of half-side s round (cx, cy), turned by angle, counter-clockwise.
std::vector<Point2> square(double cx, double cy, double s, double angle) {
  return ngon(4, s * std::sqrt(2.0), angle + kPi / 4, cx, cy);
}

// The top of an octagonal ring terrace between circumradii r0 < r1 at height z: eight trapezoids.
void ringTop(Builder& b, double r0, double r1, double z, double phase) {
  for (int i = 0; i < 8; i++) {
    double a0 = phase + 2 * kPi * i / 8, a1 = phase + 2 * kPi * (i + 1) / 8;
    Point2 p = polar(r0, a0), q = polar(r1, a0), s = polar(r1, a1), t = polar(r0, a1);
    b.polygon({Vector(p.x, p.y, z), Vector(q.x, q.y, z), Vector(s.x, s.y, z), Vector(t.x, t.y, z)});
  }
}

// The outer wall of an octagonal terrace of circumradius r from z0 up to z1.
void ringWall(Builder& b, double r, double z0, double z1, double phase) {
  b.prism(ngon(8, r, phase), z0, z1, false);
}

void amberTemple(Builder& b) {
  const double phase = kPi / 8;  // flat sides of the terraces face the axes
  // Terraces, from the top one down: circumradius and height of each top.
  const double radius[] = {1.6, 3.0, 4.4, 6.0};
  const double height[] = {-1.0, -1.35, -1.75, -2.2};
  b.prism(ngon(8, radius[0], phase), height[1], height[0]);
  for (int k = 1; k < 4; k++) {
    ringTop(b, radius[k - 1], radius[k], height[k], phase);
    ringWall(b, radius[k], k < 3 ? height[k + 1] : height[k] - 0.5, height[k], phase);
  }

  // Ten pillars on the second terrace, beams between their tops, and a lamp under each beam.
  const int pillars = 10;
  const double ring = 2.3, half = 0.15, top = 2.3, beam = 0.3;
  for (int i = 0; i < pillars; i++) {
    double a = 2 * kPi * i / pillars;
    Point2 c = polar(ring, a);
    b.prism(square(c.x, c.y, half, a), height[1], top, false);
  }
  for (int i = 0; i < pillars; i++) {
    double a0 = 2 * kPi * i / pillars, a1 = 2 * kPi * (i + 1) / pillars;
    Point2 p = polar(ring - 0.18, a0), q = polar(ring + 0.18, a0), s = polar(ring + 0.18, a1),
           t = polar(ring - 0.18, a1);
    b.prism({p, q, s, t}, top, top + beam, true, true);
    if (i % 2) continue;
    Point2 m = polar(ring * std::cos(kPi / pillars), (a0 + a1) / 2);
    b.cone(Vector(m.x, m.y, 1.45), Vector(m.x, m.y, top), 0.16);
  }

  // Five obelisks on the third terrace, between the pillars' gaps.
  for (int i = 0; i < 5; i++) {
    double a = 2 * kPi * (i + 0.5) / 5;
    Point2 c = polar(3.7, a);
    auto base = square(c.x, c.y, 0.2, a);
    b.prism(base, height[2], 0.7, false);
    b.pyramid(base, 0.7, Vector(c.x, c.y, 1.35));
  }

  // Low blocks round the lowest terrace, well under every forward view.
  for (int i = 0; i < 8; i++) {
    double a = 2 * kPi * (i + 0.5) / 8;
    Point2 c = polar(5.2, a);
    b.prism(square(c.x, c.y, 0.3, a), height[3], height[3] + 0.35);
  }

  // The crystal: a five-sided point hanging over the top terrace, crowned by a five-sided pyramid.
  b.cone(Vector(0, 0, 0.8), Vector(0, 0, 2.0), 1.1);
  b.pyramid(coneRing(1.1), 2.0, Vector(0, 0, 3.1));

  // Small crystals floating in a wide ring: the far view once the flight has passed the temple.
  for (int i = 0; i < 8; i++) {
    Point2 c = polar(8.5, 2 * kPi * (i + 0.5) / 8);
    double z = 1.6 + 0.5 * std::sin(i * 2.1);
    b.cone(Vector(c.x, c.y, z), Vector(c.x, c.y, z + 0.9), 0.55);
  }
}

void whiteStair(Builder& b) {
  // The floor: an octagon with a low wall.
  b.prism(ngon(8, 4.6, kPi / 8), -3.0, -2.6);

  // The spiral stair: 24 steps of 22.5 degrees, 0.22 apart in height, round an open core of radius 1.
  const int steps = 24;
  const double inner = 1.0, outer = 2.5, thick = 0.18, rise = 0.22, turn = 2 * kPi / 16;
  for (int i = 0; i < steps; i++) {
    double a0 = i * turn, a1 = (i + 1) * turn - 0.03;
    double z = -2.4 + i * rise;
    b.prism({polar(inner, a0), polar(outer, a0), polar(outer, a1), polar(inner, a1)}, z - thick, z, true,
            true);
  }

  // Standing slabs round the edge of the floor, facing the middle.
  for (int i = 0; i < 4; i++) {
    double a = 2 * kPi * (i + 0.3) / 4;
    Point2 c = polar(3.9, a), along = polar(0.45, a + kPi / 2), out = polar(0.12, a);
    b.prism({{c.x - out.x - along.x, c.y - out.y - along.y},
             {c.x + out.x - along.x, c.y + out.y - along.y},
             {c.x + out.x + along.x, c.y + out.y + along.y},
             {c.x - out.x + along.x, c.y - out.y + along.y}},
            -2.6, 1.6);
  }

  // Blocks resting on the floor and blocks floating overhead.
  Placer place{0x5CE4E1ull};
  for (int i = 0; i < 8; i++) {
    double a = 2 * kPi * (i + place.range(0.2, 0.8)) / 8, r = place.range(1.4, 3.6), s = place.range(0.25, 0.45);
    Point2 c = polar(r, a);
    b.box(c.x - s, c.x + s, c.y - s, c.y + s, -2.6, -2.6 + place.range(0.3, 0.7));
  }
  for (int i = 0; i < 10; i++) {
    double a = 2 * kPi * (i + place.range(0.2, 0.8)) / 10, r = place.range(0.8, 4.0), s = place.range(0.25, 0.5);
    double z = place.range(2.2, 3.4);
    Point2 c = polar(r, a);
    b.box(c.x - s, c.x + s, c.y - s, c.y + s, z, z + place.range(0.4, 0.9));
  }

  // Further out, a wide ring of blocks floating high and low: the far view after the stair.
  for (int i = 0; i < 10; i++) {
    double a = 2 * kPi * (i + place.range(0.1, 0.9)) / 10, r = place.range(6.8, 8.5), s = place.range(0.3, 0.6);
    double z = i % 2 ? place.range(1.4, 2.8) : place.range(-4.0, -3.2);
    Point2 c = polar(r, a);
    b.box(c.x - s, c.x + s, c.y - s, c.y + s, z, z + place.range(0.4, 0.9));
  }
}

}  // namespace

std::unique_ptr<BspEffect> emptyEffect(int which) {
  unsigned char empty[5] = {0, 0, 0, 0, 0};  // no vertices, no tree
  FILE* f = fmemopen(empty, sizeof empty, "rb");
  if (!f) return nullptr;
  auto effect = std::make_unique<BspEffect>(which, f);
  std::fclose(f);
  return effect;
}

void buildScene(int which, BspEffect& effect, FILE* polygonList) {
  Builder b(effect, polygonList);
  if (which == 0)
    amberTemple(b);
  else
    whiteStair(b);
  b.finish();
}

}  // namespace scenes
