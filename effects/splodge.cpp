// splodge.cpp: edge-difference drawing (box, circle, splat, flare, integrate) and the point cloud.
//
// Shapes never fill their area: each row span adds its colour at its first column and subtracts it
// just past its last, and integrate turns the whole frame into pixels with one running sum. All
// arithmetic on buffer is unsigned 16-bit and wraps, so overlapping colours add as integers.
#include "effects/splodge.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "demo/dos-vid.h"
#include "demo/random.h"

int32_t slants[9];
int32_t xs[9];
int32_t ys[9];

const FlareRing Flares[7] = {
    {-0.8, 40, 100, 0xffe0}, {-0.2, 30, 200, 0xf81f}, {-0.22, 10, 500, 0x07ff}, {0.4, 20, 300, 0xffe0},
    {0.6, 10, 500, 0xf81f},  {1.0, 10, 500, 0xffff},  {0, 0, 0, 0},
};

// One step of blue, of green (two units) and of red.
static const int sh[3] = {1, 64, 2048};

void setupIntegrator() {
  for (int i = 0; i <= 8; i++) {
    double a = i * 0.392699;
    double b = (i + 1) * 0.392699;
    slants[i] = int32_t(256 * (std::sin(a) - std::sin(b)) / (std::cos(a) - std::cos(b)));
    xs[i] = int32_t(-256 * std::sin(a));
    ys[i] = int32_t(-256 * std::cos(a));
  }
}

void integrate() {
  uint16_t s = buffer[0];
  for (int i = 1; i < kScreenPixels; i++) {
    s = uint16_t(s + buffer[i]);
    buffer[i] = s;
  }
}

void box(int x1, int y1, int x2, int y2, uint16_t c) {
  // The corners are compared, not subtracted: a far corner must not overflow into a wide box.
  x1 = std::max(x1, 0);
  x2 = std::min(x2, kScreenWidth - 1);
  if (x2 <= x1) return;
  y1 = std::max(y1, 0);
  y2 = std::min(y2, kScreenHeight - 1);
  if (y2 <= y1) return;
  pixel* row = buffer + kScreenWidth * y1;
  for (int y = y1; y < y2; y++, row += kScreenWidth) {
    row[x1] = uint16_t(row[x1] + c);
    row[x2] = uint16_t(row[x2] - c);
  }
}

// Coordinates in 8.8 fixed point are held in 64 bits and clamped to this magnitude (2^38 pixels), so
// that a point almost in the camera's plane still draws its true shape and no product or step can
// overflow. Within 32 bits the results are those of 32-bit arithmetic.
constexpr double kFixedLimit = 70368744177664.0;  // 2^46

static int64_t toFixed(double v) {
  double f = std::clamp(256 * v, -kFixedLimit, kFixedLimit);
  return int64_t(f);
}

// One polygon edge from (x1, y1) to (x2, y2), 8.8 fixed point, x changing by s per row: adds k at the
// edge's column on every row it covers, starting at x1 on its first row.
static void edge(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t s, uint16_t k) {
  if (y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
    k = uint16_t(-k);
  }
  int64_t row1 = y1 >> 8;
  int64_t row2 = y2 >> 8;
  if (row2 <= 0 || row1 > kScreenHeight - 1 || row1 == row2) return;
  if (row1 < 0) {
    x1 -= s * row1;
    row1 = 0;
  }
  row2 = std::min<int64_t>(row2, kScreenHeight);
  pixel* row = buffer + kScreenWidth * row1;
  int64_t xLast = x1 + s * (row2 - 1 - row1);
  if (x1 >= 0 && x1 <= 0x13fff && xLast >= 0 && xLast <= 0x13fff) {
    // Wholly inside the columns: no clamping per row.
    for (int64_t j = row1; j < row2; j++, row += kScreenWidth, x1 += s) {
      pixel& p = row[x1 >> 8];
      p = uint16_t(p + k);
    }
    return;
  }
  for (int64_t j = row1; j < row2; j++, row += kScreenWidth, x1 += s) {
    int64_t column = x1 < 0 ? 0 : x1 > 0x13fff ? kScreenWidth - 1 : x1 >> 8;
    pixel& p = row[column];
    p = uint16_t(p + k);
  }
}

void circle(double xx, double yy, double rr, uint16_t c) {
  if (std::isnan(xx) || std::isnan(yy) || std::isnan(rr)) return;
  int64_t x = toFixed(xx);
  int64_t y = toFixed(yy);
  int64_t r = toFixed(rr);
  uint16_t minus = uint16_t(-c);
  for (int i = 0; i < 8; i++) {
    int64_t dx1 = r * xs[i] >> 8, dy1 = r * ys[i] >> 8;
    int64_t dx2 = r * xs[i + 1] >> 8, dy2 = r * ys[i + 1] >> 8;
    edge(x + dx1, y + dy1, x + dx2, y + dy2, slants[i], c);
    edge(x - dx1, y + dy1, x - dx2, y + dy2, -slants[i], minus);
  }
}

// Box corners are truncated toward zero; values far outside the frame are clamped first, which
// changes nothing drawn (box clamps to the frame) but keeps the conversion defined.
static int boxCorner(double v) { return int(std::clamp(v, -1e9, 1e9)); }

void splat(double x, double y, double r, double r2, uint16_t color, double limit) {
  // A dot whose centre or radius is infinite or undefined has no shape to draw (an infinite centre
  // less an infinite radius is a NaN).
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(r) || !std::isfinite(r2)) return;
  for (;;) {
    if (r > 0.5) {
      if (r < limit) {
        box(boxCorner(x - r), boxCorner(y - r2), boxCorner(x + r), boxCorner(y + r2), color);
        box(boxCorner(x - r2), boxCorner(y - r), boxCorner(x + r2), boxCorner(y - r2), color);
        box(boxCorner(x - r2), boxCorner(y + r2), boxCorner(x + r2), boxCorner(y + r), color);
      } else {
        circle(x, y, r, color);
      }
    }
    if ((color & 0xf79e) == 0) return;
    r = 2 * r;
    r2 = 2 * r2;
    color = uint16_t((color & 0xf7de) >> 1);
  }
}

void flare(double x, double y, double r, uint16_t c) {
  if (!(x >= 0 && x <= kScreenWidth - 1 && y >= 0 && y <= kScreenHeight - 1)) return;
  double dx = x - 160, dy = y - 100;
  double g = r * 0.00625;
  uint16_t cc = uint16_t((c >> 2) & 0x39e7);
  for (const FlareRing* ring = Flares; ring->mask != 0; ring++) {
    uint16_t m = uint16_t(cc & ring->mask);
    if (m == 0) continue;
    double cx = 160 + ring->scale * dx;
    double cy = 100 + ring->scale * dy;
    circle(cx, cy, ring->radius, uint16_t(-m));
    circle(cx, cy, ring->radius + ring->radius * ring->factor * g, m);
  }
}

// Builds a cloud of count points by rejection against a wavy density field, handing each accepted
// point with its colour and size to add. The order of the random draws is fixed: x, y, z, the test
// value, then for an accepted point its size and its colour band.
template <typename Add>
static void buildCloud(int count, double xStretch, double sizeScale, Add add) {
  for (int accepted = 0; accepted < count;) {
    double ux = uniformRandom();
    double uy = uniformRandom();
    double uz = uniformRandom();
    double uw = uniformRandom();
    double x = (2 * ux - 1) * xStretch;
    double y = 2 * uy - 1;
    double z = 2 * uz - 1;
    double w = 2.2 * uw - 1.1;
    if (w > std::sin(5 * (x * y + z)) + 0.1 * std::cos(50 * y * z)) continue;
    double us = uniformRandom();
    double size = us * us * us * sizeScale;
    double uk = uniformRandom();
    int k = int(2 * (std::sin(4 * x * y) + std::sin(4 * x * z) + std::sin(4 * y * z) + 3) + uk) % 3;
    int color = sh[k];
    if (size < 1)
      color += 4 * 2113;
    else if (size < 3)
      color += 2113;
    add(Vector(x, y, z), color, size);
    accepted++;
  }
}

Splodge::Splodge() {
  buildCloud(5000, 1.5, 37.5, [this](const Vector& p, int color, double size) {
    points.append(p);
    velocities.append(Vector(0, 0, 0));
    colors.append(color);
    sizes.append(size);
  });
}

// Projects p through the camera (focal length 160 pixels) and splats it; points in or behind the
// camera plane are skipped.
static void drawPoint(const Transform& cam, const Vector& p, double size, int color, double limit) {
  Vector l = cam.toLocal(p);
  if (!(l[0] > 0)) return;
  double x = 160 + 160 * l[2] / l[0];
  double y = 100 - 160 * l[1] / l[0];
  double r = size / l[0];
  splat(x, y, r, 0.5 * r, uint16_t(color), limit);
}

void Splodge::exec(double t, int reset) {
  if (reset) {
    double u = uniformRandom();
    double theta = u * 2 * 3.141592;
    mat.orient(Vector(std::sin(theta), std::cos(theta), 0), Vector(0, 0, 1));
    startT = t;
    haveCamera = true;
  }
  std::memset(buffer, 0, sizeof(buffer));
  // Before the first reset there is no camera: the frame stays black.
  if (!haveCamera) return;
  double s = (t - startT) * 0.15 - 1.5;
  mat.offset = mat.v[0] * s;
  for (int i = 0; i < points.length; i++) drawPoint(mat, points[i], sizes[i], colors[i], 10);
  integrate();
}

void sp() {
  Array<Vector> pos;
  Array<int> col;
  Array<double> size;
  buildCloud(10000, 1, 150, [&](const Vector& p, int c, double s) {
    pos.append(p);
    col.append(c);
    size.append(s);
  });
  Transform cam;
  for (int n = 0;; n++) {
    double theta = 0.025 * n;
    cam.orient(Vector(std::sin(theta), std::cos(theta), 0), Vector(0, 0, 1));
    cam.offset = cam.v[0] * -100;
    std::memset(buffer, 0, sizeof(buffer));
    for (int i = 0; i < pos.length; i++) {
      // One Euler step of the Lorenz system, then the moved point is drawn with boxes at every size.
      Vector& p = pos[i];
      double x = p[0], y = p[1], z = p[2];
      p = p + Vector(10 * (y - x), 28 * x - y - x * z, x * y - 8 * z / 3) * 0.005;
      drawPoint(cam, p, size[i], col[i], HUGE_VAL);
    }
    integrate();
    vidShow();
  }
}
