// cards.cpp: the title card (a sunset over water behind the show's name) and the credits card.
#include <algorithm>

#include "tools/pictures/art.h"

namespace art {

namespace {

struct Segment {
  float x0, y0, x1, y1;
};

float segmentDistance(const Segment& s, float px, float py) {
  float dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  float len2 = dx * dx + dy * dy;
  float t = len2 > 0 ? clamp01(((px - s.x0) * dx + (py - s.y0) * dy) / len2) : 0;
  float ex = s.x0 + t * dx - px, ey = s.y0 + t * dy - py;
  return std::sqrt(ex * ex + ey * ey);
}

// The lettering "zelvo" as stroke centre lines, in units of the x-height, y up from the baseline.
class Logo {
 public:
  static constexpr float kStroke = 0.24f;  // stroke width in x-heights

  Logo() {
    float x = 0;
    const float gap = 0.20f, h = kStroke / 2;
    // z
    polyline({{x + h, 1 - h}, {x + 0.78f - h, 1 - h}, {x + h, h}, {x + 0.78f - h, h}});
    x += 0.78f + gap;
    // e: the bar, then the bowl from the bar's end round to its lower right
    polyline({{x + h, 0.5f}, {x + 1 - h, 0.5f}});
    arc(x + 0.5f, 0.5f, 0.5f - h, 0.0f, 5.55f);
    x += 1 + gap;
    // l
    polyline({{x + h, h}, {x + h, 1.5f}});
    x += kStroke + gap;
    // v
    polyline({{x + h, 1 - h}, {x + 0.5f, h}, {x + 1 - h, 1 - h}});
    x += 1 + gap;
    // o
    arc(x + 0.5f, 0.5f, 0.5f - h, 0.0f, 6.2832f);
    width_ = x + 1;
  }

  float width() const { return width_; }

  // Distance in x-heights from (px, py) to the nearest stroke centre line.
  float distance(float px, float py) const {
    float d = 1e9f;
    for (const Segment& s : segments_) d = std::min(d, segmentDistance(s, px, py));
    return d;
  }

 private:
  struct Point {
    float x, y;
  };
  void polyline(std::initializer_list<Point> pts) {
    const Point* p = pts.begin();
    for (size_t i = 1; i < pts.size(); i++) segments_.push_back({p[i - 1].x, p[i - 1].y, p[i].x, p[i].y});
  }
  void arc(float cx, float cy, float r, float from, float to) {
    const int steps = 72;
    for (int i = 0; i < steps; i++) {
      float a0 = from + (to - from) * float(i) / steps, a1 = from + (to - from) * float(i + 1) / steps;
      segments_.push_back({cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1),
                           cy + r * std::sin(a1)});
    }
  }
  std::vector<Segment> segments_;
  float width_ = 0;
};

// Draws the lettering with its baseline at row baseline, centred on column cx, xHeight pixels high:
// a soft shadow, a dark outline and a fill graded from pale gold at the top to deep rose.
void drawLogo(Canvas& c, float cx, float baseline, float xHeight) {
  Logo logo;
  float left = cx - logo.width() * xHeight / 2;
  float half = Logo::kStroke / 2 * xHeight;
  const Rgb top{1.0f, 0.97f, 0.80f}, middle{1.0f, 0.62f, 0.18f}, bottom{0.80f, 0.16f, 0.42f};
  const Rgb outline{0.06f, 0.02f, 0.10f};
  for (int y = 0; y < c.height; y++)
    for (int x = 0; x < c.width; x++) {
      auto dist = [&](float ox, float oy) {
        return logo.distance((float(x) + 0.5f - ox - left) / xHeight,
                             (baseline - float(y) - 0.5f + oy) / xHeight) * xHeight;
      };
      float ds = dist(3, 3);
      if (ds < half + 6) c.blend(x, y, {0, 0, 0.02f}, 0.55f * clamp01((half + 5 - ds) / 4));
      float d = dist(0, 0);
      c.blend(x, y, outline, clamp01(half + 2.2f - d + 0.5f));
      float cover = clamp01(half - d + 0.5f);
      if (cover <= 0) continue;
      float h = (baseline - float(y)) / xHeight;  // 0 at the baseline, 1 at the x-height
      Rgb fill = h > 0.5f ? mix(middle, top, clamp01((h - 0.5f) / 0.9f)) : mix(bottom, middle, h / 0.5f);
      // a bright rim along the upper edge of each stroke
      float rim = clamp01(1 - std::abs(d - half * 0.55f) / 1.2f) * clamp01(dist(0, -1.5f) - d + 0.5f);
      fill = mix(fill, {1, 1, 0.95f}, 0.5f * rim);
      c.blend(x, y, fill, cover);
    }
}

void starField(Canvas& c, Rng& rng, int count, int maxY, float brightness) {
  for (int i = 0; i < count; i++) {
    int x = int(rng.uniform() * float(c.width)), y = int(rng.uniform() * float(maxY));
    float b = brightness * rng.range(0.25f, 1) * (1 - float(y) / float(maxY) * 0.8f);
    c.blend(x, y, {0.9f, 0.92f, 1}, b);
    if (b > 0.8f * brightness) {  // the brightest stars get a small cross
      c.blend(x - 1, y, {0.9f, 0.92f, 1}, b * 0.35f);
      c.blend(x + 1, y, {0.9f, 0.92f, 1}, b * 0.35f);
      c.blend(x, y - 1, {0.9f, 0.92f, 1}, b * 0.35f);
      c.blend(x, y + 1, {0.9f, 0.92f, 1}, b * 0.35f);
    }
  }
}

Rgb gradient(const Rgb* stops, const float* at, int n, float v) {
  if (v <= at[0]) return stops[0];
  for (int i = 1; i < n; i++)
    if (v <= at[i]) return mix(stops[i - 1], stops[i], (v - at[i - 1]) / (at[i] - at[i - 1]));
  return stops[n - 1];
}

}  // namespace

Canvas makeTitle() {
  Canvas c(320, 200);
  Rng rng(0x7A656C766F01ull);
  const int horizon = 150;
  const Rgb skyStops[] = {{0.02f, 0.02f, 0.09f}, {0.10f, 0.04f, 0.22f}, {0.45f, 0.10f, 0.32f},
                          {0.98f, 0.50f, 0.22f}};
  const float skyAt[] = {0, 0.45f, 0.78f, 1};
  for (int y = 0; y < horizon; y++)
    for (int x = 0; x < 320; x++) c.at(x, y) = gradient(skyStops, skyAt, 4, float(y) / horizon);
  starField(c, rng, 140, 100, 0.9f);

  // The setting sun, cut by bands that widen towards the horizon.
  const float sunX = 160, sunY = horizon, sunR = 47;
  for (int y = 0; y < horizon; y++)
    for (int x = 0; x < 320; x++) {
      float dx = float(x) + 0.5f - sunX, dy = float(y) + 0.5f - sunY;
      float d = std::sqrt(dx * dx + dy * dy);
      float glow = clamp01(1 - (d - sunR) / 60);
      c.at(x, y) = add(c.at(x, y), scale({0.35f, 0.12f, 0.05f}, glow * glow));
      float cover = clamp01(sunR - d + 0.5f);
      float up = (sunY - float(y)) / sunR;  // 0 at the horizon, 1 at the top of the sun
      if (up < 0.55f) {
        float gapHeight = (0.55f - up) / 0.55f * 5.0f;
        if (std::fmod(sunY - float(y), 9.0f) < gapHeight) cover = 0;
      }
      Rgb sun = mix({1.0f, 0.30f, 0.35f}, {1.0f, 0.95f, 0.45f}, clamp01(up * 1.1f));
      c.blend(x, y, sun, cover);
    }

  // Water below the horizon: dark rows broken by the sun's rippled reflection.
  for (int y = horizon; y < 200; y++) {
    float depth = float(y - horizon) / float(200 - horizon);
    Rgb base = mix({0.22f, 0.07f, 0.22f}, {0.03f, 0.02f, 0.08f}, std::sqrt(depth));
    for (int x = 0; x < 320; x++) {
      float wobble = fractalNoise(float(x) / 24.0f, float(y) * 0.9f, 64, 512, 3, 7);
      float spread = 20 + depth * 55;
      float across = std::abs(float(x) + 0.5f - sunX + (wobble - 0.5f) * 18) / spread;
      float streak = clamp01(1 - across) * smoothstep(0.35f, 0.75f, wobble);
      Rgb col = mix(base, {1.0f, 0.62f, 0.30f}, streak * (1 - depth * 0.6f));
      float sheen = smoothstep(0.6f, 0.9f, fractalNoise(float(x) / 40.0f, float(y) * 0.7f, 64, 512, 2, 9));
      c.at(x, y) = add(col, scale({0.10f, 0.05f, 0.14f}, sheen * (1 - depth)));
    }
  }
  for (int x = 0; x < 320; x++) c.blend(x, horizon, {1.0f, 0.7f, 0.45f}, 0.35f);

  drawLogo(c, 160, 84, 48);
  drawTextCentred(c, 160, 94, "a real-time show", 1, {1.0f, 0.92f, 0.80f}, {0.05f, 0.0f, 0.1f});
  drawTextCentred(c, 160, 186, "MUSIC  *  WATER  *  FIRE  *  SCENES  *  INK", 1, {0.75f, 0.70f, 0.90f},
                  {0, 0, 0});
  return c;
}

Canvas makeCredits() {
  Canvas c(320, 200);
  Rng rng(0x7A656C766F02ull);
  for (int y = 0; y < 200; y++) {
    Rgb row = mix({0.01f, 0.02f, 0.07f}, {0.05f, 0.10f, 0.22f}, float(y) / 200);
    for (int x = 0; x < 320; x++) {
      float haze = fractalNoise(float(x) / 60.0f, float(y) / 30.0f, 64, 64, 4, 21);
      c.at(x, y) = add(row, scale({0.05f, 0.06f, 0.12f}, smoothstep(0.45f, 0.8f, haze)));
    }
  }
  starField(c, rng, 110, 200, 0.55f);

  // A thin rule of light under the name and above the closing line.
  drawLogo(c, 160, 43, 24);
  for (int x = 40; x < 280; x++) {
    float fade = 1 - std::abs(float(x) - 160) / 120;
    c.blend(x, 52, {1.0f, 0.62f, 0.25f}, 0.8f * fade);
    c.blend(x, 178, {1.0f, 0.62f, 0.25f}, 0.5f * fade);
  }

  struct Credit {
    const char* role;
    const char* what;
  };
  const Credit credits[] = {
      {"PROGRAMMING", "effects, polygon renderer and sound"},
      {"MUSIC", "the module, its tune and instruments"},
      {"GRAPHICS", "title, sky, water and ink figures"},
      {"SCENES", "modelled and lit by ray casting"},
      {"THE PORT", "a pc of its own, emulated"},
  };
  const Rgb gold{1.0f, 0.78f, 0.35f}, white{0.92f, 0.94f, 1.0f}, shadow{0, 0, 0.02f};
  int y = 61;
  for (const Credit& cr : credits) {
    drawTextCentred(c, 160, y, cr.role, 1, gold, shadow);
    drawTextCentred(c, 160, y + 10, cr.what, 1, white, shadow);
    y += 22;
  }
  drawTextCentred(c, 160, 184, "thanks for watching", 1, {1.0f, 0.9f, 0.75f}, shadow);
  return c;
}

}  // namespace art
