// art.h: the picture generator's drawing kit: a float colour canvas, a seeded generator, tileable
// noise, RGB565 conversion with ordered dithering, and the picture makers of the other files.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace art {

struct Rgb {
  float r = 0, g = 0, b = 0;
};

inline Rgb mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
inline Rgb scale(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }
inline Rgb add(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline float clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
inline float smoothstep(float e0, float e1, float x) {
  float t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

// A colour picture in linear 0..1 channels, row-major.
struct Canvas {
  int width, height;
  std::vector<Rgb> px;
  Canvas(int w, int h) : width(w), height(h), px(size_t(w) * h) {}
  Rgb& at(int x, int y) { return px[size_t(y) * width + x]; }
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  // Blends colour c over the pixel with coverage a (0..1); outside pixels are ignored.
  void blend(int x, int y, Rgb c, float a) {
    if (!inside(x, y) || a <= 0) return;
    Rgb& p = at(x, y);
    p = mix(p, c, clamp01(a));
  }
};

// The generator's own deterministic source of numbers (splitmix64).
struct Rng {
  uint64_t state;
  explicit Rng(uint64_t seed) : state(seed) {}
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  float uniform() { return float(next() >> 40) / float(1 << 24); }  // [0, 1)
  float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }
};

// Value noise on an integer lattice that repeats every periodX by periodY cells; 0..1.
float latticeNoise(float x, float y, int periodX, int periodY, uint32_t seed);
// Fractal sum of octaves of latticeNoise, each doubling the frequency and halving the weight; 0..1.
float fractalNoise(float x, float y, int periodX, int periodY, int octaves, uint32_t seed);

// Converts to RGB565 with each channel limited to the given maximum level (4x4 ordered dither).
std::vector<uint16_t> toRgb565(const Canvas& c, int maxRed, int maxGreen, int maxBlue);
// The same with error diffusion (serpentine Floyd-Steinberg): no regular pattern for the ripples to
// stretch into visible lines.
std::vector<uint16_t> toRgb565Diffused(const Canvas& c, int maxRed, int maxGreen, int maxBlue);
// Writes an 8-bit RGB PNG preview of RGB565 pixels (channels scaled to full range) or of grey values.
bool writePng565(const std::string& path, const std::vector<uint16_t>& pixels, int w, int h);
bool writePngGrey(const std::string& path, const std::vector<uint8_t>& values, int w, int h);

// The bitmap font: 5x7 glyphs (with two rows of descender) in 6x10 cells at the given scale.
int textWidth(const std::string& s, int scale);
// Draws s with its top-left corner at (x, y); every lit font pixel becomes a scale x scale block.
void drawText(Canvas& c, int x, int y, const std::string& s, int scale, Rgb colour, float alpha = 1);
// Draws s centred on column cx, with a one-pixel-per-scale drop shadow.
void drawTextCentred(Canvas& c, int cx, int y, const std::string& s, int scale, Rgb colour,
                     Rgb shadow);

// The pictures.
Canvas makeTitle();
Canvas makeCredits();
Canvas makeSky();
Canvas makeWater();
constexpr int kFigureCount = 8;
constexpr int kFigureWidths[kFigureCount] = {77, 80, 78, 52, 80, 84, 186, 111};
constexpr int kFigureRows = 200;
std::vector<uint8_t> makeFigure(int index);

}  // namespace art
