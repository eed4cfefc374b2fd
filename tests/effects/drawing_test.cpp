// Edge-difference drawing: the circle tables, box, circle, splat, flare and integrate.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include "effects/splodge.h"
#include "tests/effects/frame.h"

namespace {

class Drawing : public ::testing::Test {
 protected:
  void SetUp() override {
    setupIntegrator();
    clearFrame();
  }
};

std::vector<pixel> snapshot() { return std::vector<pixel>(buffer, buffer + kScreenPixels); }

}  // namespace

TEST_F(Drawing, SetupFillsTheCircleTables) {
  const int32_t expectSlants[9] = {-1286, -383, -171, -50, 50, 171, 383, 1286, -1287};
  const int32_t expectXs[9] = {0, -97, -181, -236, -255, -236, -181, -97, 0};
  const int32_t expectYs[9] = {-256, -236, -181, -97, 0, 97, 181, 236, 255};
  for (int i = 0; i < 9; i++) {
    EXPECT_EQ(slants[i], expectSlants[i]) << i;
    EXPECT_EQ(xs[i], expectXs[i]) << i;
    EXPECT_EQ(ys[i], expectYs[i]) << i;
  }
}

TEST_F(Drawing, IntegrateRunsOneSumOverTheFrame) {
  integrate();
  EXPECT_TRUE(frameIsZero());
  buffer[5] = 3;
  buffer[10] = pixel(-3);
  buffer[63990] = 0x8000;
  buffer[63999] = 0x8000;  // wraps back to zero
  integrate();
  for (int i = 0; i < kScreenPixels; i++) {
    pixel expect = (i >= 5 && i < 10) ? 3 : (i >= 63990 && i < 63999) ? 0x8000 : 0;
    ASSERT_EQ(buffer[i], expect) << i;
  }
}

TEST_F(Drawing, FullScreenBoxLeavesLastColumnAndRow) {
  // The frame's own corners and the farthest an int reaches give the same box.
  const int corners[2][4] = {{0, 0, 320, 200}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}};
  for (const int* c : corners) {
    clearFrame();
    box(c[0], c[1], c[2], c[3], 0x1234);
    integrate();
    for (int y = 0; y < kScreenHeight; y++)
      for (int x = 0; x < kScreenWidth; x++)
        ASSERT_EQ(at(x, y), (x < 319 && y < 199) ? 0x1234 : 0) << c[0] << ": " << x << "," << y;
  }
}

TEST_F(Drawing, BoxesThatDrawNothing) {
  struct Case {
    int x1, y1, x2, y2;
  } cases[] = {
      {319, 0, 400, 100},  // starts in column 319
      {0, 50, 100, 50},    // no rows
      {0, 60, 100, 50},    // rows reversed
      {-50, 0, 0, 100},    // left of the frame
      {0, -50, 100, 0},    // above the frame
      {400, 10, 500, 20},  // right of the frame
      {10, 199, 20, 300},  // starts in row 199
      {5, 0, INT_MIN, 10},  // far corners on the wrong side
      {0, 5, 10, INT_MIN},
      {INT_MAX, 0, INT_MIN, 10},
      {0, INT_MAX, 10, INT_MIN},
  };
  for (const Case& c : cases) {
    box(c.x1, c.y1, c.x2, c.y2, 0xffff);
    EXPECT_TRUE(frameIsZero()) << c.x1 << " " << c.y1 << " " << c.x2 << " " << c.y2;
  }
}

TEST_F(Drawing, OverlappingColoursAddAsIntegers) {
  box(0, 0, 10, 1, 0x0400);
  box(5, 0, 15, 1, 0x0400);
  integrate();
  for (int x = 0; x < 16; x++) EXPECT_EQ(at(x, 0), x < 5 ? 0x0400 : x < 10 ? 0x0800 : x < 15 ? 0x0400 : 0) << x;
}

TEST_F(Drawing, CircleInTheMiddle) {
  circle(160, 100, 50, 0x0841);
  integrate();
  for (int y = 0; y < kScreenHeight; y++) {
    auto [first, last] = span(y, 0x0841);
    if (y < 51 || y > 148)
      EXPECT_EQ(first, -1) << y;
    else
      EXPECT_GE(first, 0) << y;
  }
  EXPECT_EQ(span(100, 0x0841), std::make_pair(110, 208));
}

TEST_F(Drawing, CirclesAtTheBordersClampTheirColumns) {
  // circle(160, 100, 10): rows 90 to 108, first and last filled column of each, worked out from the
  // corner tables. Centres moved by whole pixels move these spans; columns clamp to 0 and 318 and
  // rows to 0 and 199.
  const int top = 90;
  const std::pair<int, int> rows[19] = {{156, 162}, {154, 164}, {152, 166}, {152, 166}, {151, 167},
                                        {150, 168}, {150, 168}, {150, 168}, {150, 168}, {150, 168},
                                        {150, 168}, {150, 168}, {150, 168}, {150, 168}, {151, 167},
                                        {152, 166}, {152, 166}, {152, 166}, {154, 164}};
  struct Case {
    int x, y;  // centre
  } cases[] = {{160, 100}, {0, 100}, {3, 100}, {319, 100}, {315, 100}, {160, 3},
               {160, 196}, {0, 0},   {319, 199}, {2, 197}, {317, 2}};
  for (const Case& c : cases) {
    // The same circle drawn directly and as a one-level splat of radius limit 10.
    for (int asSplat = 0; asSplat < 2; asSplat++) {
      clearFrame();
      if (asSplat)
        splat(c.x, c.y, 10, 5, 0x0841, 10);
      else
        circle(c.x, c.y, 10, 0x0841);
      integrate();
      for (int y = 0; y < kScreenHeight; y++) {
        std::pair<int, int> expect(-1, -1);
        int k = y - (c.y - 100) - top;
        if (k >= 0 && k < 19) {
          expect.first = std::max(rows[k].first + c.x - 160, 0);
          expect.second = std::min(rows[k].second + c.x - 160, 318);
        }
        ASSERT_EQ(span(y, 0x0841), expect)
            << (asSplat ? "splat" : "circle") << " at " << c.x << "," << c.y << " row " << y;
      }
    }
  }
  clearFrame();
  circle(0, 100, 10, 0x0841);
  integrate();
  EXPECT_EQ(span(100, 0x0841), std::make_pair(0, 8));
  clearFrame();
  circle(319, 100, 10, 0x0841);
  integrate();
  EXPECT_EQ(span(100, 0x0841), std::make_pair(309, 318));
  // Wholly outside on either side: the two ends of each row cancel in one column.
  clearFrame();
  circle(-40, 100, 10, 0x0841);
  circle(400, 100, 10, 0x0841);
  integrate();
  EXPECT_TRUE(frameIsZero());
}

TEST_F(Drawing, SplatBoxesAtTheCornersClampEveryRow) {
  struct Case {
    double x, y;
    std::vector<std::pair<int, std::pair<int, int>>> rows;  // every row drawn, with its span
  } cases[] = {
      // Bar (-2, 0)-(4, 2) clamped to columns 0-3 of rows 0-1; the cap above is clipped away; the
      // cap below covers columns 0-1 of rows 2-3.
      {1, 1, {{0, {0, 3}}, {1, {0, 3}}, {2, {0, 1}}, {3, {0, 1}}}},
      // Bar (315, 196)-(321, 199) ends at column 318 and row 198; the cap above is row 195; the cap
      // below would start on row 199 and draws nothing.
      {318, 198, {{195, {316, 318}}, {196, {315, 318}}, {197, {315, 318}}, {198, {315, 318}}}},
  };
  for (const Case& c : cases) {
    clearFrame();
    splat(c.x, c.y, 3, 1.5, 0x0841, 10);
    integrate();
    for (int y = 0; y < kScreenHeight; y++) {
      std::pair<int, int> expect(-1, -1);
      for (const auto& [row, columns] : c.rows)
        if (row == y) expect = columns;
      ASSERT_EQ(span(y, 0x0841), expect) << "splat at " << c.x << "," << c.y << " row " << y;
    }
  }
}

TEST_F(Drawing, CircleStraddlingTheTopMatchesTheSameCircleLower) {
  // Exactly 100 rows apart in 8.8: the clipped edges must be advanced to the same x on every row.
  circle(100.3, 105.5, 20.7, 0x0841);
  integrate();
  std::vector<pixel> lower = snapshot();
  clearFrame();
  circle(100.3, 5.5, 20.7, 0x0841);
  integrate();
  EXPECT_NE(at(100, 0), 0);
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < kScreenWidth; x++)
      ASSERT_EQ(at(x, y), lower[kScreenWidth * (y + 100) + x]) << x << "," << y;
}

TEST_F(Drawing, CirclesFarBeyondThirtyTwoBitsStayInTheFrame) {
  // A radius far beyond 32-bit fixed point covers the frame: every row from column 0 to 318.
  circle(160, 100, 1e12, 0x0841);
  integrate();
  for (int y = 0; y < kScreenHeight; y++) ASSERT_EQ(span(y, 0x0841), std::make_pair(0, 318)) << y;
  clearFrame();
  // Centres far away, infinite or undefined draw nothing visible.
  circle(1e12, 100, 5, 0xffff);
  circle(100, -1e15, 50, 0xffff);
  circle(-1e300, 1e300, 1e300, 0xffff);
  circle(NAN, 100, 5, 0xffff);
  circle(100, 100, NAN, 0xffff);
  splat(1e20, -1e20, 1e19, 5e18, 0xffff, 5);
  splat(INFINITY, 100, 3, 1.5, 0xffff, 5);
  integrate();
  EXPECT_TRUE(frameIsZero());
  // A dot just in front of a camera plane: huge radius, drawn as circles covering the frame.
  // Its halo (0x0842 halved per channel is 0x0021) covers the frame too.
  splat(160, 100, 1e15, 5e14, 0x0842, 5);
  integrate();
  for (int y = 0; y < kScreenHeight; y++) ASSERT_EQ(span(y, 0x0842 + 0x0021), std::make_pair(0, 318)) << y;
}

TEST_F(Drawing, SplatsOfNoFiniteShapeDrawNothing) {
  struct Case {
    double x, y, r, r2, limit;
  } cases[] = {
      {100, INFINITY, INFINITY, INFINITY, 5},  // an infinite centre and radius
      {100, 100, INFINITY, INFINITY, 5},       // an infinite radius drawn as a circle
      {100, 100, 3, INFINITY, HUGE_VAL},       // an infinite half radius drawn as boxes
      {100, -INFINITY, 3, 1.5, 5},
      {100, 100, NAN, 1.5, 5},
      {NAN, 100, 3, 1.5, 5},
  };
  for (const Case& c : cases) {
    splat(c.x, c.y, c.r, c.r2, 0xffff, c.limit);
    integrate();
    EXPECT_TRUE(frameIsZero()) << c.x << " " << c.y << " " << c.r << " " << c.r2;
    clearFrame();
  }
}

TEST_F(Drawing, SplatDrawsItsHaloLevels) {
  // Expected: boxes of radius 3 in 0x2105, boxes of radius 6 in 0x1082, a circle of radius 12 in 0x0841.
  const double x = 100.5, y = 80.25;
  box(int(x - 3), int(y - 1.5), int(x + 3), int(y + 1.5), 0x2105);
  box(int(x - 1.5), int(y - 3), int(x + 1.5), int(y - 1.5), 0x2105);
  box(int(x - 1.5), int(y + 1.5), int(x + 1.5), int(y + 3), 0x2105);
  box(int(x - 6), int(y - 3), int(x + 6), int(y + 3), 0x1082);
  box(int(x - 3), int(y - 6), int(x + 3), int(y - 3), 0x1082);
  box(int(x - 3), int(y + 3), int(x + 3), int(y + 6), 0x1082);
  circle(x, y, 12, 0x0841);
  integrate();
  std::vector<pixel> expect = snapshot();
  EXPECT_EQ(at(100, 80), 0x2105 + 0x1082 + 0x0841);
  clearFrame();
  splat(x, y, 3, 1.5, 0x2105, 10);
  integrate();
  for (int i = 0; i < kScreenPixels; i++) ASSERT_EQ(buffer[i], expect[i]) << i;
}

TEST_F(Drawing, SubPixelDotShowsOnlyItsHalo) {
  splat(100, 100, 0.3, 0.15, 0x0001, 10);
  integrate();
  EXPECT_TRUE(frameIsZero());
  // Two steps of blue: the first level (0.3) draws nothing, the second (0.6, one step) does.
  splat(100, 100, 0.3, 0.15, 0x0002, 10);
  integrate();
  EXPECT_EQ(at(99, 99), 0x0001);
  EXPECT_EQ(at(100, 100), 0);
}

TEST_F(Drawing, FlareOffScreenDrawsNothing) {
  flare(320, 100, 5, 0xffff);
  flare(100, -1, 5, 0xffff);
  flare(NAN, 100, 5, 0xffff);
  EXPECT_TRUE(frameIsZero());
}

TEST_F(Drawing, FlareRingsAreBandsAroundTheirCentres) {
  // A light at the screen centre puts every ring there: the inner disc is cut out of each band.
  flare(160, 100, 10, 0xffff);
  integrate();
  EXPECT_EQ(at(160, 100), 0);
  EXPECT_EQ(at(165, 100), 0);
  // 60 pixels out every band covers the point (the narrowest reaches 10 + 10 * 500 * 0.0625): the sum
  // of 0x39e7 masked by each ring, 0x39e0, 0x3807, 0x01e7, 0x39e0, 0x3807 and 0x39e7, wrapped.
  EXPECT_EQ(at(160, 40), 0x1f9c);
  EXPECT_EQ(at(100, 100), 0x1f9c);

  // Blue 31 alone (a quarter of it, 7, per ring) at r = 1: rings 1, 2, 4 and 5 keep blue. Ring 1 is
  // the band from 30 to 30 + 30 * 200 * 0.00625 = 67.5 pixels, rings 2, 4 and 5 the bands from 10 to
  // 10 + 10 * 500 * 0.00625 = 41.25. On row 100 their circles span columns 92-226 (67.5), 130-188
  // (30), 118-200 (41.25) and 150-168 (10).
  clearFrame();
  flare(160, 100, 1, 0x001f);
  integrate();
  for (int x = 0; x < kScreenWidth; x++) {
    int ring1 = (x >= 92 && x <= 226) && !(x >= 130 && x <= 188);
    int small = (x >= 118 && x <= 200) && !(x >= 150 && x <= 168);
    ASSERT_EQ(at(x, 100), 7 * ring1 + 21 * small) << "column " << x;
  }
}

TEST_F(Drawing, FlaresOfHugeRadiusStayInTheFrame) {
  flare(0, 0, 1e9, 0xffff);
  flare(319, 199, 1e300, 0xffff);
  // Every span ends in its own row: each row's differences cancel.
  for (int y = 0; y < kScreenHeight; y++) {
    pixel sum = 0;
    for (int x = 0; x < kScreenWidth; x++) sum = pixel(sum + at(x, y));
    ASSERT_EQ(sum, 0) << "row " << y;
  }
  integrate();
  // The outer rings cover the frame up to column 318; far from every inner disc both flares give
  // all six rings, 0x1f9c each.
  for (int y = 0; y < kScreenHeight; y++) ASSERT_EQ(at(319, y), 0) << "row " << y;
  EXPECT_EQ(at(0, 199), 0x3f38);
  EXPECT_EQ(at(318, 0), 0x3f38);
}
