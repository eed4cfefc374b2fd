// canvas.cpp: noise, RGB565 conversion and PNG previews for the picture generator.
#include <png.h>

#include <algorithm>
#include <cstdio>

#include "tools/pictures/art.h"

namespace art {

// Mixes a lattice point and a seed into 32 well-scattered bits. The casts to unsigned let negative
// coordinates and overflowing products wrap in a defined way, so equal inputs give equal results
// on every run.
static uint32_t hash(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

// Wraps the coordinates into the period before hashing, which is what makes the noise tile. C++
// remainders keep the sign, hence the second step: x = -1 with px = 64 gives -1, then 63. The top
// 24 hash bits fit a float exactly, so the result stays below 1.
static float cell(int x, int y, int px, int py, uint32_t seed) {
  x = ((x % px) + px) % px;
  y = ((y % py) + py) % py;
  return float(hash(x, y, seed) >> 8) / float(1 << 24);
}

float latticeNoise(float x, float y, int periodX, int periodY, uint32_t seed) {
  // Floor rather than a plain cast keeps the fractions in 0..1 left of zero: x = -0.25 gives x0 =
  // -1 and fx = 0.75.
  int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  float fx = x - x0, fy = y - y0;
  // The eased fractions have zero slope at lattice points, so neighbouring cells join without
  // creases.
  float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  float a = cell(x0, y0, periodX, periodY, seed), b = cell(x0 + 1, y0, periodX, periodY, seed);
  float c = cell(x0, y0 + 1, periodX, periodY, seed), d = cell(x0 + 1, y0 + 1, periodX, periodY, seed);
  float top = a + (b - a) * sx, bottom = c + (d - c) * sx;
  return top + (bottom - top) * sy;
}

// Needs at least one octave, otherwise the final division is 0 / 0.
float fractalNoise(float x, float y, int periodX, int periodY, int octaves, uint32_t seed) {
  float sum = 0, weight = 0.5f, total = 0;
  for (int o = 0; o < octaves; o++) {
    sum += weight * latticeNoise(x, y, periodX, periodY, seed + uint32_t(o) * 101u);
    total += weight;
    x *= 2;
    y *= 2;
    // The periods double along with the coordinates, so each octave repeats over the same stretch
    // of the caller's x and y.
    periodX *= 2;
    periodY *= 2;
    weight *= 0.5f;
  }
  // Three octaves weigh 0.5 + 0.25 + 0.125 = 0.875; dividing by that total brings the sum back to
  // 0..1.
  return sum / total;
}

static const float kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

static int quantise(float v, int maxLevel, int x, int y) {
  // Thresholds run from 1/32 to 31/32, so exact levels pass unchanged. A value of 0.5 with
  // maxLevel 31 is 15.5: the eight matrix entries from 8 up give 16, the others 15.
  float threshold = (kBayer[y & 3][x & 3] + 0.5f) / 16.0f;
  int q = int(std::floor(clamp01(v) * float(maxLevel) + threshold));
  if (q < 0) q = 0;
  if (q > maxLevel) q = maxLevel;
  return q;
}

std::vector<uint16_t> toRgb565(const Canvas& c, int maxRed, int maxGreen, int maxBlue) {
  std::vector<uint16_t> out(c.px.size());
  for (int y = 0; y < c.height; y++)
    for (int x = 0; x < c.width; x++) {
      const Rgb& p = c.px[size_t(y) * c.width + x];
      int r = quantise(p.r, maxRed, x, y), g = quantise(p.g, maxGreen, x, y);
      int b = quantise(p.b, maxBlue, x, y);
      // The fields are packed without masking, so the maxima must not exceed 31, 63 and 31, or a
      // channel would spill into its neighbour.
      out[size_t(y) * c.width + x] = uint16_t(r << 11 | g << 5 | b);
    }
  return out;
}

std::vector<uint16_t> toRgb565Diffused(const Canvas& c, int maxRed, int maxGreen, int maxBlue) {
  const int w = c.width, h = c.height, levels[3] = {maxRed, maxGreen, maxBlue};
  std::vector<float> work[3];
  for (int ch = 0; ch < 3; ch++) {
    work[ch].resize(c.px.size());
    for (size_t i = 0; i < c.px.size(); i++) {
      const Rgb& p = c.px[i];
      // Working values are in units of output levels, so rounding to an integer picks the level
      // directly.
      work[ch][i] = clamp01(ch == 0 ? p.r : ch == 1 ? p.g : p.b) * float(levels[ch]);
    }
  }
  std::vector<uint16_t> out(c.px.size());
  for (int y = 0; y < h; y++) {
    // Odd rows run right to left, and the error shares are mirrored through ahead, so they land
    // only on pixels not yet quantised.
    const bool leftward = y & 1;
    for (int k = 0; k < w; k++) {
      const int x = leftward ? w - 1 - k : k, ahead = leftward ? -1 : 1;
      int q[3];
      for (int ch = 0; ch < 3; ch++) {
        std::vector<float>& v = work[ch];
        float target = v[size_t(y) * w + x];
        q[ch] = std::clamp(int(std::lround(target)), 0, levels[ch]);
        // A target of 10.4 becomes 10 and leaves 0.4, of which 7/16, or 0.175, goes to the next
        // pixel.
        float err = target - float(q[ch]);
        auto spread = [&](int dx, int dy, float share) {
          int nx = x + dx, ny = y + dy;
          // Shares that fall outside the picture are dropped.
          if (nx >= 0 && nx < w && ny < h) v[size_t(ny) * w + nx] += err * share;
        };
        spread(ahead, 0, 7.0f / 16);
        spread(-ahead, 1, 3.0f / 16);
        spread(0, 1, 5.0f / 16);
        spread(ahead, 1, 1.0f / 16);
      }
      out[size_t(y) * w + x] = uint16_t(q[0] << 11 | q[1] << 5 | q[2]);
    }
  }
  return out;
}

static bool writePng(const std::string& path, const std::vector<uint8_t>& rgb, int w, int h) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back to this setjmp, so a failure in any later png call also
  // ends in this cleanup and returns false.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; y++) png_write_row(png, rgb.data() + size_t(y) * w * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes buffered data, so a write that fails this late is still reported.
  return std::fclose(f) == 0;
}

bool writePng565(const std::string& path, const std::vector<uint16_t>& pixels, int w, int h) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (size_t i = 0; i < pixels.size(); i++) {
    uint16_t p = pixels[i];
    // Level 31 maps to 255 and 16 to 131. There must be no more than w * h pixels, since rgb is
    // sized from w and h.
    rgb[i * 3 + 0] = uint8_t((p >> 11) * 255 / 31);
    rgb[i * 3 + 1] = uint8_t(((p >> 5) & 63) * 255 / 63);
    rgb[i * 3 + 2] = uint8_t((p & 31) * 255 / 31);
  }
  return writePng(path, rgb, w, h);
}

bool writePngGrey(const std::string& path, const std::vector<uint8_t>& values, int w, int h) {
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  for (size_t i = 0; i < values.size(); i++) rgb[i * 3] = rgb[i * 3 + 1] = rgb[i * 3 + 2] = values[i];
  return writePng(path, rgb, w, h);
}

}  // namespace art
