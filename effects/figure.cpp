// figure.cpp: choosing, shrinking, placing and fading the ink figures.
#include "effects/figure.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "effects/pictures.h"

FigureImage Fig[8] = {
    {77, kFigureHeight, figure1Data},  {80, kFigureHeight, figure2Data}, {78, kFigureHeight, figure3Data},
    {52, kFigureHeight, figure4Data},  {80, kFigureHeight, figure5Data}, {84, kFigureHeight, figure6Data},
    {186, kFigureHeight, figure7Data}, {111, kFigureHeight, figure8Data},
};

void Figure::reset(double t, int scale) {
  int id = std::rand() % 8;
  const FigureImage& image = Fig[id];
  int column = std::rand() % (kScreenWidth - image.width);
  x = ((column - 170) >> scale) + 160;
  y = 100 - (100 >> scale);
  width = image.width >> scale;
  height = image.height >> scale;

  delete[] picture;
  picture = new uint8_t[size_t(width) * size_t(height)];
  // Each output value is the rounded-down mean of its 2^scale x 2^scale source block.
  int step = 1 << scale;
  for (int i = 0; i < height; i++) {
    for (int j = 0; j < width; j++) {
      int sum = 0;
      for (int a = 0; a < step; a++) {
        const uint8_t* src = image.data + (i * step + a) * image.width + j * step;
        for (int b = 0; b < step; b++) sum += src[b];
      }
      picture[i * width + j] = uint8_t(sum >> (2 * scale));
    }
  }
  startTime = t;
}

// The grey each intensity fades to at this point of the fade: paper always white, ink darkest at the
// middle of the fade.
static void fadeMap(double intensity, pixel map[256]) {
  for (int i = 0; i < 256; i++) {
    double b = 1 - intensity * (255 - i) * 0.00392156862745098;
    int r = std::min(int(48 * b), 31);
    int g = std::min(int(96 * b), 63);
    map[i] = pixel(r << 11 | g << 5 | r);
  }
}

// Keeps the darker (smaller) of each destination pixel and the mapped source value; the source rows are
// srcStride apart, of which w values are used.
static void blend(pixel* dest, int destWidth, const uint8_t* src, int srcStride, int w, int h, const pixel* map) {
  for (int i = 0; i < h; i++, dest += destWidth, src += srcStride)
    for (int j = 0; j < w; j++) dest[j] = std::min(dest[j], map[src[j]]);
}

int Figure::exec(double t) {
  double d = t - startTime;
  if (d > 0.6) return 1;
  if (d < 0) return 0;
  pixel map[256];
  fadeMap(std::sin(d * 5.235987755833333), map);

  // Only the part of the picture that lands inside the frame is drawn.
  int j0 = std::max(0, -x), j1 = std::min(width, kScreenWidth - x);
  int i0 = std::max(0, -y), i1 = std::min(height, kScreenHeight - y);
  if (j0 >= j1 || i0 >= i1) return 0;
  blend(buffer + (y + i0) * kScreenWidth + (x + j0), kScreenWidth, picture + i0 * width + j0, width, j1 - j0,
        i1 - i0, map);
  return 0;
}

void putIndexed(pixel* dest, int destWidth, const uint8_t* src, int srcWidth, int srcHeight, const pixel* map) {
  blend(dest, destWidth, src, srcWidth, srcWidth, srcHeight, map);
}
