// figures.cpp: the eight brush-ink figures: dancers painted with a few tapering brush strokes that
// run dry towards their ends, on paper with a faint grain. Strokes are drawn at four times the size
// and averaged down, so every edge is anti-aliased.
#include <algorithm>

#include "tools/pictures/art.h"

namespace art {

namespace {

constexpr int kSuper = 4;

struct Point {
  float x, y;
};

enum class Brush { limb, body, blob, wash };

struct Stroke {
  Brush brush;
  float width;  // pixels across at full pressure
  float ink;    // how dark the brush is loaded, 0..1
  std::vector<Point> points;
};

// Each figure in its own picture coordinates: x from the left, y from the top, 200 rows.
std::vector<Stroke> figureStrokes(int index) {
  using B = Brush;
  switch (index) {
    case 0:  // arms raised in a V
      return {{B::blob, 19, 0.97f, {{38, 21}, {39, 24}, {38, 27}}},
              {B::body, 16, 0.95f, {{38, 40}, {36, 70}, {39, 106}}},
              {B::limb, 7, 0.92f, {{34, 47}, {22, 30}, {12, 8}}},
              {B::limb, 7, 0.92f, {{42, 47}, {55, 28}, {66, 8}}},
              {B::limb, 9, 0.94f, {{37, 104}, {30, 148}, {23, 192}}},
              {B::limb, 9, 0.94f, {{41, 104}, {50, 148}, {55, 192}}}};
    case 1:  // walking, leaning into the step
      return {{B::blob, 19, 0.97f, {{53, 21}, {54, 24}, {53, 27}}},
              {B::body, 16, 0.95f, {{47, 40}, {42, 72}, {36, 104}}},
              {B::limb, 7, 0.92f, {{48, 47}, {60, 70}, {72, 80}}},
              {B::limb, 7, 0.90f, {{44, 48}, {32, 72}, {18, 88}}},
              {B::limb, 9, 0.94f, {{37, 104}, {52, 140}, {63, 190}}},
              {B::limb, 9, 0.94f, {{35, 104}, {26, 146}, {10, 186}}}};
    case 2:  // one arm up, the other hand on the hip
      return {{B::blob, 19, 0.97f, {{36, 21}, {37, 24}, {36, 27}}},
              {B::body, 16, 0.95f, {{37, 40}, {40, 72}, {36, 106}}},
              {B::limb, 7, 0.92f, {{42, 44}, {56, 24}, {63, 5}}},
              {B::limb, 7, 0.92f, {{32, 46}, {14, 66}, {28, 90}}},
              {B::limb, 9, 0.94f, {{34, 104}, {30, 148}, {32, 192}}},
              {B::limb, 9, 0.94f, {{39, 104}, {52, 146}, {62, 188}}}};
    case 3:  // standing still, arms down
      return {{B::blob, 19, 0.97f, {{26, 19}, {27, 22}, {26, 25}}},
              {B::body, 14, 0.95f, {{26, 38}, {24, 70}, {28, 104}}},
              {B::limb, 6, 0.90f, {{22, 44}, {14, 78}, {12, 108}}},
              {B::limb, 6, 0.90f, {{30, 44}, {38, 76}, {40, 106}}},
              {B::limb, 8, 0.94f, {{26, 104}, {22, 150}, {19, 192}}},
              {B::limb, 8, 0.94f, {{29, 104}, {31, 150}, {33, 192}}}};
    case 4:  // on one leg, the other knee raised, arms curved out
      return {{B::blob, 19, 0.97f, {{41, 19}, {42, 22}, {41, 25}}},
              {B::body, 16, 0.95f, {{40, 38}, {38, 70}, {40, 100}}},
              {B::limb, 7, 0.92f, {{36, 44}, {18, 52}, {6, 34}}},
              {B::limb, 7, 0.92f, {{44, 44}, {62, 54}, {74, 40}}},
              {B::limb, 9, 0.94f, {{40, 100}, {38, 146}, {40, 192}}},
              {B::limb, 9, 0.94f, {{42, 100}, {64, 120}, {50, 150}}}};
    case 5:  // kneeling, reaching up
      return {{B::blob, 19, 0.97f, {{47, 61}, {48, 64}, {47, 67}}},
              {B::body, 16, 0.95f, {{44, 80}, {40, 110}, {44, 140}}},
              {B::limb, 7, 0.92f, {{40, 84}, {24, 56}, {14, 22}}},
              {B::limb, 7, 0.92f, {{48, 84}, {62, 54}, {74, 20}}},
              {B::limb, 9, 0.94f, {{46, 138}, {64, 154}, {68, 192}}},
              {B::limb, 9, 0.94f, {{40, 140}, {33, 170}, {30, 190}}},
              {B::limb, 7, 0.90f, {{30, 190}, {18, 189}, {6, 186}}}};
    case 6:  // a leap, legs split wide over a dry stroke of ground
      return {{B::wash, 5, 0.55f, {{34, 190}, {95, 187}, {156, 190}}},
              {B::blob, 19, 0.97f, {{101, 27}, {102, 30}, {101, 33}}},
              {B::body, 16, 0.95f, {{97, 46}, {93, 72}, {92, 96}}},
              {B::limb, 9, 0.94f, {{94, 96}, {130, 104}, {178, 94}}},
              {B::limb, 9, 0.94f, {{90, 96}, {52, 108}, {8, 124}}},
              {B::limb, 7, 0.92f, {{100, 52}, {128, 34}, {160, 16}}},
              {B::limb, 7, 0.90f, {{94, 54}, {66, 46}, {34, 42}}}};
    default:  // running, a scarf flying behind
      return {{B::wash, 6, 0.80f, {{60, 40}, {40, 30}, {22, 38}, {5, 28}}},
              {B::blob, 19, 0.97f, {{63, 21}, {64, 24}, {63, 27}}},
              {B::body, 16, 0.95f, {{60, 40}, {55, 70}, {50, 102}}},
              {B::limb, 7, 0.92f, {{60, 46}, {78, 62}, {94, 46}}},
              {B::limb, 7, 0.90f, {{56, 48}, {40, 70}, {30, 58}}},
              {B::limb, 9, 0.94f, {{52, 102}, {80, 126}, {86, 164}}},
              {B::limb, 9, 0.94f, {{48, 102}, {36, 144}, {10, 170}}}};
  }
}

// A point of the Catmull-Rom curve through pts at parameter t in [0, 1].
Point curvePoint(const std::vector<Point>& pts, float t) {
  int segments = int(pts.size()) - 1;
  float s = t * float(segments);
  int i = std::min(int(s), segments - 1);
  float u = s - float(i);
  auto at = [&](int k) { return pts[size_t(std::clamp(k, 0, segments))]; };
  Point p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
  if (i == 0) p0 = {2 * p1.x - p2.x, 2 * p1.y - p2.y};
  if (i + 2 > segments) p3 = {2 * p2.x - p1.x, 2 * p2.y - p1.y};
  auto cr = [u](float a, float b, float c, float d) {
    return 0.5f * (2 * b + (c - a) * u + (2 * a - 5 * b + 4 * c - d) * u * u +
                   (3 * b - a - 3 * c + d) * u * u * u);
  };
  return {cr(p0.x, p1.x, p2.x, p3.x), cr(p0.y, p1.y, p2.y, p3.y)};
}

// The brush's pressure along the stroke: a firm press, then lifting off towards the end.
float pressure(Brush b, float t) {
  switch (b) {
    case Brush::blob: return 0.75f + 0.25f * std::sin(t * 3.14159f);
    case Brush::body: return 1 - 0.3f * smoothstep(0.2f, 0.75f, t) + 0.15f * smoothstep(0.8f, 1, t);
    case Brush::wash: return 0.6f + 0.4f * std::sin(t * 3.14159f);
    default: return (0.6f + 0.4f * smoothstep(0, 0.15f, t)) * (1 - 0.65f * smoothstep(0.55f, 1, t));
  }
}

// How much of the brush has run dry at t: bristle gaps appear towards the end of a stroke.
float dryness(Brush b, float t) {
  switch (b) {
    case Brush::blob: return 0;
    case Brush::body: return 0.3f * smoothstep(0.3f, 0.7f, t) * (1 - smoothstep(0.8f, 1, t));
    case Brush::wash: return 0.35f + 0.3f * smoothstep(0.6f, 1, t);
    default: return 0.75f * smoothstep(0.5f, 1, t);
  }
}

// Stamps one stroke into a supersampled coverage grid (1 where the brush laid ink).
void paintStroke(const Stroke& s, uint32_t seed, int w, int h, std::vector<float>& cover) {
  std::fill(cover.begin(), cover.end(), 0.0f);
  float length = 0;
  for (size_t i = 1; i < s.points.size(); i++)
    length += std::hypot(s.points[i].x - s.points[i - 1].x, s.points[i].y - s.points[i - 1].y);
  int stamps = std::max(8, int(length * kSuper * 2));
  for (int k = 0; k <= stamps; k++) {
    float t = float(k) / float(stamps);
    Point c = curvePoint(s.points, t), ahead = curvePoint(s.points, std::min(1.0f, t + 0.01f));
    Point behind = curvePoint(s.points, std::max(0.0f, t - 0.01f));
    float dx = ahead.x - behind.x, dy = ahead.y - behind.y, dl = std::hypot(dx, dy);
    float nx = dl > 0 ? -dy / dl : 0, ny = dl > 0 ? dx / dl : 1;
    float r = s.width * pressure(s.brush, t) * 0.5f * kSuper;
    float cx = c.x * kSuper, cy = c.y * kSuper, dry = dryness(s.brush, t);
    for (int y = std::max(0, int(cy - r)); y <= std::min(h - 1, int(cy + r)); y++)
      for (int x = std::max(0, int(cx - r)); x <= std::min(w - 1, int(cx + r)); x++) {
        float px = float(x) + 0.5f - cx, py = float(y) + 0.5f - cy;
        // the brush's edge wavers a little along the stroke
        float edge = r * (0.92f + 0.16f * latticeNoise(t * 40, float(seed % 97), 1 << 20, 1 << 20, seed));
        if (px * px + py * py > edge * edge) continue;
        if (dry > 0) {
          float across = (px * nx + py * ny) / std::max(r, 1.0f);  // -1..1 over the brush
          float bristle = latticeNoise(across * 7 + 20, t * 6, 1 << 20, 1 << 20, seed + 7);
          if (bristle < dry) continue;
        }
        cover[size_t(y) * w + x] = 1;
      }
  }
}

}  // namespace

std::vector<uint8_t> makeFigure(int index) {
  const int width = kFigureWidths[index], height = kFigureRows;
  const int sw = width * kSuper, sh = height * kSuper;
  std::vector<float> light(size_t(sw) * sh, 1.0f), cover(light.size());
  uint32_t seed = 1000u + uint32_t(index) * 17u;
  for (const Stroke& s : figureStrokes(index)) {
    paintStroke(s, seed++, sw, sh, cover);
    // Ink builds up where strokes cross; within one stroke the paper takes it once.
    for (size_t i = 0; i < light.size(); i++) light[i] *= 1 - s.ink * cover[i];
  }
  std::vector<uint8_t> out(size_t(width) * height);
  Rng grain(0x67726169ull + uint64_t(index));
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      float sum = 0;
      for (int dy = 0; dy < kSuper; dy++)
        for (int dx = 0; dx < kSuper; dx++) sum += light[size_t(y * kSuper + dy) * sw + x * kSuper + dx];
      float v = sum / (kSuper * kSuper) * 255.0f;
      // The paper's grain takes one step off here and there.
      if (grain.uniform() < 0.3f) v -= 1;
      out[size_t(y) * width + x] = uint8_t(std::clamp(int(std::lround(v)), 0, 255));
    }
  return out;
}

}  // namespace art
