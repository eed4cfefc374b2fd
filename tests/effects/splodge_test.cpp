// The point cloud: its construction, the camera flight and the frames it draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "demo/random.h"
#include "effects/splodge.h"
#include "tests/effects/frame.h"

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

TEST_F(SplodgeTest, FirstPointFollowsTheDrawOrder) {
  // x, y, z and the test value, retried until accepted; then the size and the colour band.
  std::srand(7);
  double x, y, z;
  for (;;) {
    double ux = uniformRandom();
    double uy = uniformRandom();
    double uz = uniformRandom();
    double uw = uniformRandom();
    x = (2 * ux - 1) * 1.5;
    y = 2 * uy - 1;
    z = 2 * uz - 1;
    if (2.2 * uw - 1.1 <= std::sin(5 * (x * y + z)) + 0.1 * std::cos(50 * y * z)) break;
  }
  double us = uniformRandom();
  double size = us * us * us * 37.5;
  std::srand(7);
  Splodge s;
  EXPECT_EQ(s.points[0], Vector(x, y, z));
  EXPECT_EQ(s.sizes[0], size);
}

TEST_F(SplodgeTest, ColourBandTakesItsOwnDraw) {
  // The first 50 points as the rules build them: four draws per tried point, then the size and the
  // draw added to the band's sum.
  const int sh[3] = {1, 64, 2048};
  std::srand(11);
  std::vector<Vector> points;
  std::vector<int> colors;
  int shifted = 0;  // points whose band the added draw moves
  while (points.size() < 50) {
    double x = (2 * uniformRandom() - 1) * 1.5;
    double y = 2 * uniformRandom() - 1;
    double z = 2 * uniformRandom() - 1;
    double w = 2.2 * uniformRandom() - 1.1;
    if (w > std::sin(5 * (x * y + z)) + 0.1 * std::cos(50 * y * z)) continue;
    double us = uniformRandom();
    double size = us * us * us * 37.5;
    double band = 2 * (std::sin(4 * x * y) + std::sin(4 * x * z) + std::sin(4 * y * z) + 3);
    double uk = uniformRandom();
    int k = int(band + uk) % 3;
    shifted += k != int(band) % 3;
    points.push_back(Vector(x, y, z));
    colors.push_back(sh[k] + (size < 1 ? 4 * 2113 : size < 3 ? 2113 : 0));
  }
  ASSERT_GT(shifted, 0);
  std::srand(11);
  Splodge s;
  for (int i = 0; i < 50; i++) {
    ASSERT_EQ(s.points[i], points[size_t(i)]) << i;
    ASSERT_EQ(s.colors[i], colors[size_t(i)]) << i;
  }
}

TEST_F(SplodgeTest, ResetHeadingUsesPiToSixDecimals) {
  Splodge s;
  std::srand(77);
  double u = uniformRandom();
  ASSERT_GT(u, 0.01);  // far enough from 0 for the constant to show
  std::srand(77);
  s.exec(0, 1);
  double theta = u * 2 * 3.141592;
  expectNear(s.mat.v[0], Vector(std::sin(theta), std::cos(theta), 0));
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
