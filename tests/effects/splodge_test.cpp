// The point cloud: its construction, the camera flight and the frames it draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "effects/splodge.h"
#include "tests/effects/frame.h"
#include "tests/support/scripted_rand.h"

namespace {

class SplodgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setupIntegrator();
    std::srand(1);
  }
};

void expectNear(const Vector& a, const Vector& b) {
  for (int i = 0; i < 3; i++) EXPECT_NEAR(a[i], b[i], 1e-12) << "component " << i;
}

// Replaces the cloud by the given points, all of one size and colour.
void setPoints(Splodge& s, const std::vector<Vector>& pts, double size, int color) {
  s.points.setLength(0);
  s.sizes.setLength(0);
  s.colors.setLength(0);
  s.velocities.setLength(0);
  for (const Vector& p : pts) {
    s.points.append(p);
    s.sizes.append(size);
    s.colors.append(color);
    s.velocities.append(Vector());
  }
}

}  // namespace

TEST_F(SplodgeTest, CloudHoldsFiveThousandPointsInTheirRanges) {
  Splodge s;
  ASSERT_EQ(s.points.length, 5000);
  ASSERT_EQ(s.velocities.length, 5000);
  ASSERT_EQ(s.colors.length, 5000);
  ASSERT_EQ(s.sizes.length, 5000);
  int bands[3] = {0, 0, 0};
  for (int i = 0; i < 5000; i++) {
    const Vector& p = s.points[i];
    ASSERT_TRUE(p[0] >= -1.5 && p[0] < 1.5 && p[1] >= -1 && p[1] < 1 && p[2] >= -1 && p[2] < 1) << i;
    ASSERT_EQ(s.velocities[i], Vector(0, 0, 0));
    double size = s.sizes[i];
    ASSERT_TRUE(size >= 0 && size < 37.5) << i;
    int color = s.colors[i];
    ASSERT_LE(color, 10500);
    // One step of blue, green or red plus the grey bonus of small points.
    int base = color - (size < 1 ? 4 * 2113 : size < 3 ? 2113 : 0);
    ASSERT_TRUE(base == 1 || base == 64 || base == 2048) << i << ": " << color << " size " << size;
    bands[base == 1 ? 0 : base == 64 ? 1 : 2]++;
  }
  for (int n : bands) EXPECT_GT(n, 500);
}

namespace {

// The draws of the first three points and two rejected tries, each a multiple of 1/16 in the low 16
// bits of rand under high bits that the uniform value must drop.
std::vector<int> cloudScript() {
  const double u[] = {
      0.75,  0.375, 0.25,  0.75,                // tried: (0.75, -0.25, -0.5), w 0.55
      0.875, 0.75,  0.375, 0.125, 0.25, 0.625,  // point 0, its size, its band
      0.625, 0.125, 0.75,  0.25,  0.375, 0.875, // point 1
      0.375, 0.25,  0.625, 0.9375,              // tried: (-0.375, -0.5, 0.25), w 0.9625
      0.375, 0.25,  0.625, 0.375, 0.75,  0.5,   // point 2
  };
  std::vector<int> raw;
  for (double v : u) raw.push_back(int(0x2B5E0000u | unsigned(v * 65536)));
  return raw;
}

}  // namespace

TEST_F(SplodgeTest, FirstPointsFollowTheDrawOrder) {
  // x = (2u - 1) 1.5, y = 2u - 1, z = 2u - 1 and w = 2.2u - 1.1, tried against
  // sin(5(xy + z)) + 0.1 cos(50yz); an accepted point then draws its size u^3 x 37.5.
  //   tried (0.75, -0.25, -0.5): sin(5 x -0.6875) + 0.1 cos(6.25) = 0.291608 + 0.099945 = 0.391553,
  //     w 0.55 is above it: rejected.
  //   point 0 (1.125, 0.5, -0.25): sin(1.5625) + 0.1 cos(-6.25) = 0.999966 + 0.099945, w -0.825 below;
  //     size 0.25^3 x 37.5 = 0.5859375.
  //   point 1 (0.375, -0.75, 0.5): sin(1.09375) + 0.1 cos(-18.75) = 0.888355 + 0.099505, w -0.55;
  //     size 0.375^3 x 37.5 = 1.9775390625.
  //   tried (-0.375, -0.5, 0.25): sin(2.1875) + 0.1 cos(-6.25) = 0.815789 + 0.099945 = 0.915734,
  //     w 0.9625 is above it: rejected; the same place with w -0.275 is point 2, size 15.8203125.
  RandScript script(cloudScript());
  Splodge s;
  EXPECT_EQ(s.points[0], Vector(1.125, 0.5, -0.25));
  EXPECT_EQ(s.points[1], Vector(0.375, -0.75, 0.5));
  EXPECT_EQ(s.points[2], Vector(-0.375, -0.5, 0.25));
  EXPECT_EQ(s.sizes[0], 0.5859375);
  EXPECT_EQ(s.sizes[1], 1.9775390625);
  EXPECT_EQ(s.sizes[2], 15.8203125);
  EXPECT_EQ(s.points.length, 5000);  // the library's values go on where the script ends
}

TEST_F(SplodgeTest, ColourBandTakesItsOwnDraw) {
  // k = trunc(2 (sin 4xy + sin 4xz + sin 4yz + 3) + u) mod 3 with the draw after the size; colour
  // {1, 64, 2048}[k], plus 4 x 2113 below size 1 or 2113 below size 3. Without its draw each band
  // would be one lower.
  //   point 0: 2 (sin 2.25 + sin -1.125 + sin -0.5 + 3) = 2 (0.778073 - 0.902268 - 0.479426 + 3)
  //     = 4.792760, + 0.625 = 5.42: k 2, red 2048 + 8452 (size 0.59) = 10500.
  //   point 1: 2 (sin -1.125 + sin 0.75 + sin -1.5 + 3) = 2 (-0.902268 + 0.681639 - 0.997495 + 3)
  //     = 3.563752, + 0.875 = 4.44: k 1, green 64 + 2113 (size 1.98) = 2177.
  //   point 2: 2 (sin 0.75 + sin -0.375 + sin -0.5 + 3) = 2 (0.681639 - 0.366273 - 0.479426 + 3)
  //     = 5.671881, + 0.5 = 6.17: k 0, blue 1 (size 15.8).
  RandScript script(cloudScript());
  Splodge s;
  EXPECT_EQ(s.colors[0], 10500);
  EXPECT_EQ(s.colors[1], 2177);
  EXPECT_EQ(s.colors[2], 1);
}

TEST_F(SplodgeTest, ResetHeadingUsesPiToSixDecimals) {
  // u = 0.25: theta = 0.25 x 2 x 3.141592 = 1.570796, short of pi/2 by 1.5707963267949 - 1.570796
  // = 3.267949e-7, so the heading is (cos 3.267949e-7, sin 3.267949e-7, 0) = (1 - 5.3e-14,
  // 3.267949e-7, 0); with pi itself its y would be below 1e-16.
  Splodge s;
  RandScript script({int(0x2B5E0000u | 0x4000u)});
  s.exec(0, 1);
  EXPECT_NEAR(s.mat.v[0][0], 1, 1e-12);
  EXPECT_NEAR(s.mat.v[0][1], 3.267949e-7, 1e-13);
  EXPECT_EQ(s.mat.v[0][2], 0);
  EXPECT_EQ(script.used(), 1u);
}

TEST_F(SplodgeTest, CameraFliesThroughTheOriginInTwentySeconds) {
  Splodge s;
  s.exec(3, 1);
  const Vector f = s.mat.v[0];
  EXPECT_DOUBLE_EQ(f[2], 0);
  EXPECT_NEAR(f.length(), 1, 1e-12);
  expectNear(s.mat.v[1], Vector(0, 0, 1));
  expectNear(s.mat.v[2], Vector(f[1], -f[0], 0));
  expectNear(s.mat.offset, f * -1.5);
  EXPECT_EQ(s.startT, 3);
  s.exec(13, 0);
  expectNear(s.mat.offset, Vector(0, 0, 0));
  s.exec(23, 0);
  expectNear(s.mat.offset, f * 1.5);
  EXPECT_EQ(s.mat.v[0], f);
}

TEST_F(SplodgeTest, TwoResetsAtOneTimeGiveTwoHeadingsAtOneDistance) {
  Splodge s;
  s.exec(5, 1);
  Vector first = s.mat.v[0];
  s.exec(5, 1);
  EXPECT_NE(s.mat.v[0], first);
  EXPECT_NEAR(s.mat.offset.length(), 1.5, 1e-12);
  expectNear(s.mat.offset, s.mat.v[0] * -1.5);
}

TEST_F(SplodgeTest, PointsAreProjectedAndThoseBehindSkipped) {
  Splodge s;
  s.exec(0, 1);
  // Heading along +y: forward (0, 1, 0), up (0, 0, 1), right (1, 0, 0); at t = 10 the camera is at
  // the origin.
  s.mat.orient(Vector(0, 1, 0), Vector(0, 0, 1));
  setPoints(s, {Vector(0, -2, 0), Vector(0, 0, 0.5)}, 4, 0x2105);
  s.exec(10, 0);
  EXPECT_TRUE(frameIsZero());

  // Depth 2, right 0.50625, up 0.24375: centre (200.5, 80.5), radius 2.
  setPoints(s, {Vector(0.50625, 2, 0.24375), Vector(0, -2, 0)}, 4, 0x2105);
  s.exec(10, 0);
  std::vector<pixel> frame(buffer, buffer + kScreenPixels);
  clearFrame();
  splat(200.5, 80.5, 2, 1, 0x2105, 10);
  integrate();
  EXPECT_NE(at(200, 80), 0);
  for (int i = 0; i < kScreenPixels; i++) ASSERT_EQ(frame[i], buffer[i]) << i;
}

TEST_F(SplodgeTest, NearPointIsDrawnAsCircles) {
  // Camera at the origin looking along +y; a point at depth 1/2048 (0.00049) on the axis, of one
  // colour level. From a radius of 10 on it is circle(160, 100, r); below, the three boxes.
  struct Case {
    double r;
    std::pair<int, int> row90, row91, row100;
  } cases[] = {
      // circle(160, 100, 10): rows 90 to 108, first rows from the corner tables.
      {10, {156, 162}, {154, 164}, {150, 168}},
      // Boxes: bar 150-168 on rows 95-103, caps 155-163 on rows 90-94 and 104-108.
      {9.5, {155, 163}, {155, 163}, {150, 168}},
  };
  const double depth = 1.0 / 2048;
  Splodge s;
  for (const Case& c : cases) {
    s.exec(0, 1);
    s.mat.orient(Vector(0, 1, 0), Vector(0, 0, 1));
    setPoints(s, {Vector(0, depth, 0)}, c.r * depth, 0x0841);
    s.exec(10, 0);
    EXPECT_EQ(span(90, 0x0841), c.row90) << c.r;
    EXPECT_EQ(span(91, 0x0841), c.row91) << c.r;
    EXPECT_EQ(span(100, 0x0841), c.row100) << c.r;
    EXPECT_EQ(span(89, 0x0841), std::make_pair(-1, -1)) << c.r;
    EXPECT_EQ(span(109, 0x0841), std::make_pair(-1, -1)) << c.r;
  }
}

TEST_F(SplodgeTest, FrameBeforeAnyResetIsBlack) {
  Splodge s;
  std::memset(buffer, 0xff, sizeof(buffer));
  s.exec(4, 0);
  EXPECT_TRUE(frameIsZero());
}

TEST_F(SplodgeTest, GoldenFrames) {
  std::srand(12345);
  Splodge s;
  s.exec(0, 1);
  EXPECT_EQ(frameChecksum(), 9372004468340977612u);
  s.exec(6.5, 0);
  EXPECT_EQ(frameChecksum(), 10015229795752688446u);
  s.exec(20, 1);
  s.exec(30.25, 0);
  EXPECT_EQ(frameChecksum(), 996770170448671793u);
}
