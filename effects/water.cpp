// water.cpp: the water ripples: wave step, refracted drawing, and the state's load, save and fresh
// start.
#include "effects/water.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effects/pictures.h"

int16_t h[2 * kWaterCells];

static int16_t* const H = h;
static int16_t* const V = h + kWaterCells;

static const char kWaterFile[] = "data/water.dat";

void rippleFrame(int reset, const pixel* sky, const pixel* water) {
  if (reset) std::memset(buffer, 0, sizeof(buffer));

  // Velocities and pixels from the heights alone, so the order of the cells does not matter.
  for (int y = 1; y < kScreenHeight - 1; y++) {
    int rowBase = 512 * (y + 28);
    for (int x = 1; x < kScreenWidth - 1; x++) {
      int p = kScreenWidth * y + x;
      int l = H[p - 1], r = H[p + 1], u = H[p - kScreenWidth], d = H[p + kScreenWidth];
      V[p] = int16_t(V[p] + ((l + u + d + r) >> 1) - 2 * H[p]);
      int gy = u - d;
      int gx = l - r;
      // Sky row y + 28 + gy/32 and column x + 96 + gx/16, both rounded down and wrapped; the water
      // picture moves 16 times less.
      int skyIndex = ((16 * gy + rowBase) & 0x1FE00) | ((x + 96 + (gx >> 4)) & 0x1FF);
      int waterIndex = ((gy + rowBase) & 0x1FE00) | ((x + 96 + (gx >> 8)) & 0x1FF);
      buffer[p] = pixel(sky[skyIndex] + water[waterIndex]);
    }
  }

  // Heights move by the new velocities, from column 1 of row 1 to column 0 of row 199.
  for (int q = kScreenWidth + 1; q <= kScreenWidth * (kScreenHeight - 1); q++) H[q] = int16_t(H[q] + V[q]);
}

void Water::exec(int reset) { rippleFrame(reset, skyData, waterData); }

void Water::load(FILE* f) {
  std::vector<uint8_t> bytes(sizeof(h));
  size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  // Only whole values are taken; a trailing odd byte is ignored.
  for (size_t i = 0; 2 * i + 1 < got; i++) h[i] = int16_t(uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
}

void Water::save() {
  std::vector<uint8_t> bytes(sizeof(h));
  for (size_t i = 0; i < std::size(h); i++) {
    uint16_t v = uint16_t(h[i]);
    bytes[2 * i] = uint8_t(v & 0xFF);
    bytes[2 * i + 1] = uint8_t(v >> 8);
  }
  FILE* f = std::fopen(kWaterFile, "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "Water::save(): cannot create %s: %s\n", kWaterFile, std::strerror(errno));
    return;
  }
  size_t put = std::fwrite(bytes.data(), 1, bytes.size(), f);
  if (std::fclose(f) != 0 || put != bytes.size())
    std::fprintf(stderr, "Water::save(): writing %s failed: %s\n", kWaterFile, std::strerror(errno));
}

void Water::clear() {
  std::memset(h, 0, sizeof(h));
  for (int i = 1; i <= 19; i++) {
    int cx = std::rand() % 320;
    int cy = std::rand() % 200;
    int ox = cx / 2 + 80;
    int oy = cy / 2 + 50;
    for (int y = 1; y < kScreenHeight - 1; y++) {
      for (int x = 1; x < kScreenWidth - 1; x++) {
        int p = kScreenWidth * y + x;
        double d2 = double((ox - x) * (ox - x) + (oy - y) * (oy - y));
        H[p] = int16_t(int32_t(std::exp(-d2 / (4.0 * i)) * 16384 + H[p]));
      }
    }
  }
}
