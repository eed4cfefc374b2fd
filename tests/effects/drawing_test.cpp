// Edge-difference drawing: the circle tables, box, circle, splat, flare and integrate.
#include <gtest/gtest.h>

#include <cmath>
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

// The covered columns of row y as [first, last] after integrate, or (-1, -1) for an empty row; fails
// when the row is not one span of a single colour c.
std::pair<int, int> span(int y, pixel c) {
  int first = -1, last = -1;
  for (int x = 0; x < kScreenWidth; x++) {
    pixel p = at(x, y);
    if (p == 0) continue;
    EXPECT_EQ(p, c) << "row " << y << " column " << x;
    if (first < 0) first = x;
    EXPECT_TRUE(last < 0 || last == x - 1) << "row " << y << " has a gap before column " << x;
    last = x;
  }
  return {first, last};
}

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
  box(0, 0, 320, 200, 0x1234);
  integrate();
  for (int y = 0; y < kScreenHeight; y++)
    for (int x = 0; x < kScreenWidth; x++)
      ASSERT_EQ(at(x, y), (x < 319 && y < 199) ? 0x1234 : 0) << x << "," << y;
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
}

TEST_F(Drawing, FlaresOfHugeRadiusStayInTheFrame) {
  flare(0, 0, 1e9, 0xffff);
  flare(319, 199, 1e300, 0xffff);
  integrate();
  EXPECT_EQ(buffer[kScreenPixels - 1], 0);
}
