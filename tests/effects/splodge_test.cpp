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
