// Vector, Transform, Array and the uniform random value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "demo/array.h"
#include "demo/pixel.h"
#include "demo/random.h"
#include "demo/transform.h"

static void expectVector(const Vector& a, double x, double y, double z) {
  EXPECT_DOUBLE_EQ(a.v[0], x);
  EXPECT_DOUBLE_EQ(a.v[1], y);
  EXPECT_DOUBLE_EQ(a.v[2], z);
}

TEST(Vector, NormaliseKeepsZeroAndScalesToUnitLength) {
  expectVector(Vector(0, 0, 0).normalise(), 0, 0, 0);
  expectVector(Vector(3, 0, 4).normalise(), 0.6, 0, 0.8);
  EXPECT_DOUBLE_EQ(Vector(3, 0, 4).length(), 5);
}

TEST(Vector, ArithmeticAndProducts) {
  Vector a(1, 2, 3), b(4, 5, 6);
  expectVector(a + b, 5, 7, 9);
  expectVector(b - a, 3, 3, 3);
  expectVector(a * 2, 2, 4, 6);
  expectVector(b / 2, 2, 2.5, 3);
  EXPECT_DOUBLE_EQ(a.dot(b), 32);
  expectVector(a.cross(b), -3, 6, -3);
  EXPECT_TRUE(a == Vector(1, 2, 3));
  EXPECT_FALSE(a == Vector(1, 2, 3.0000001));
}

TEST(Transform, OrientBuildsRightHandedFrame) {
  Transform t;
  t.offset = Vector(7, 8, 9);
  t.orient(Vector(0, 2, 0), Vector(0, 0, 1));
  expectVector(t.v[0], 0, 1, 0);
  expectVector(t.v[2], 1, 0, 0);
  expectVector(t.v[1], 0, 0, 1);
  expectVector(t.offset, 7, 8, 9);
}

TEST(Transform, OrientWithParallelVectorsLeavesZeroAxes) {
  Transform t;
  t.orient(Vector(0, 0, 3), Vector(0, 0, 1));
  expectVector(t.v[0], 0, 0, 1);
  expectVector(t.v[1], 0, 0, 0);
  expectVector(t.v[2], 0, 0, 0);
}

TEST(Transform, ToLocalMeasuresFromOffset) {
  Transform t;
  t.offset = Vector(1, 1, 1);
  t.orient(Vector(0, 2, 0), Vector(0, 0, 1));
  expectVector(t.toLocal(t.offset), 0, 0, 0);
  expectVector(t.toLocal(Vector(2, 4, 0)), 3, -1, 1);
}

TEST(Array, AppendDoublesCapacity) {
  Array<int> a;
  EXPECT_EQ(a.data, nullptr);
  int capacities[] = {1, 2, 4, 4, 8};
  for (int i = 0; i < 5; i++) {
    a.append(i * 10);
    EXPECT_EQ(a.allocLength, capacities[i]);
  }
  EXPECT_EQ(a.length, 5);
  for (int i = 0; i < 5; i++) EXPECT_EQ(a[i], i * 10);
}

TEST(Array, SetLengthGrowsExactlyAndNeverShrinks) {
  Array<double> a;
  a.setLength(0);
  EXPECT_EQ(a.data, nullptr);
  EXPECT_EQ(a.allocLength, 0);
  a.setLength(10);
  a.setLength(3);
  EXPECT_EQ(a.length, 3);
  EXPECT_EQ(a.allocLength, 10);
  Array<int> b;
  b.setLength(3);
  b.append(1);
  EXPECT_EQ(b.allocLength, 6);
}

TEST(Array, AppendOfOwnElementWhileFull) {
  Array<Vector> a;
  a.append(Vector(1, 2, 3));
  a.append(Vector(4, 5, 6));
  ASSERT_EQ(a.length, a.allocLength);
  a.append(a[0]);
  expectVector(a[2], 1, 2, 3);
}

TEST(Array, TryAppendGrowsAsAppendDoes) {
  Array<int> a;
  int capacities[] = {1, 2, 4, 4, 8};
  for (int i = 0; i < 5; i++) {
    EXPECT_TRUE(a.tryAppend(i * 10));
    EXPECT_EQ(a.allocLength, capacities[i]);
  }
  EXPECT_EQ(a.length, 5);
  for (int i = 0; i < 5; i++) EXPECT_EQ(a[i], i * 10);
}

TEST(Array, CapacityBeyondAnIntIsRefused) {
  // A full array of 2^30 elements cannot double within an int. Its storage is a stand-in of one
  // element: nothing may touch it.
  Array<char> a;
  a.data = static_cast<char*>(std::malloc(1));
  ASSERT_NE(a.data, nullptr);
  char* storage = a.data;
  a.length = a.allocLength = 1 << 30;
  EXPECT_FALSE(a.tryAppend('x'));
  EXPECT_EQ(a.data, storage);
  EXPECT_EQ(a.length, 1 << 30);
  EXPECT_EQ(a.allocLength, 1 << 30);
  EXPECT_EXIT(a.append('x'), testing::ExitedWithCode(1),
              "^An array of 1073741824 elements cannot double its capacity\n$");
  a.length = a.allocLength = 1;
}

TEST(Array, NegativeLengthIsRefused) {
  Array<int> a;
  EXPECT_EXIT(a.setLength(-1), testing::ExitedWithCode(1), "^An array cannot have the negative length -1\n$");
}

TEST(Random, UniformUsesLow16BitsOfOneRandCall) {
  std::srand(99);
  int r1 = std::rand();
  int r2 = std::rand();
  std::srand(99);
  double u = uniformRandom();
  EXPECT_EQ(u, (r1 & 0xFFFF) / 65536.0);
  EXPECT_EQ(std::rand(), r2);
}

// The red level of pixel (x, y) of buffer: entry 320 y + x, rows top to bottom.
int redAt(int x, int y) { return buffer[kScreenWidth * y + x] >> 11; }

TEST(FrameBuffer, PicturesHaveTheBufferLayout) {
  std::memset(buffer, 0xFF, sizeof(buffer));
  for (pixel p : buffer) ASSERT_EQ(p, 0xFFFF);
  // The title is a sunset: the night sky along the top row, the glow of the sky just above the
  // horizon (row 150) from edge to edge, the sun in the middle.
  std::memcpy(buffer, titleData, sizeof(buffer));
  for (int x = 0; x < kScreenWidth; x += 16) {
    EXPECT_LE(redAt(x, 0), 2) << x;
    EXPECT_GE(redAt(x, 140), 20) << x;
  }
  EXPECT_EQ(redAt(120, 140), 31);
  EXPECT_EQ(redAt(200, 140), 31);
  // The credits have two thin rules of light, on rows 52 and 178, brightest in the middle and ending
  // 40 columns from either edge.
  std::memcpy(buffer, creditsData, sizeof(buffer));
  for (int y : {52, 178}) {
    EXPECT_GE(redAt(160, y), 12) << y;
    EXPECT_GT(redAt(160, y), redAt(80, y)) << y;
    for (int x : {30, 290}) EXPECT_LE(redAt(x, y), 2) << x << "," << y;
    for (int dy : {-2, 2}) EXPECT_LE(redAt(160, y + dy), 2) << y + dy;
  }
}
