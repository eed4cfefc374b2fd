// The texture rasteriser: which rows and columns a polygon covers, which texel each pixel gets, and that
// hostile coordinates neither write outside bigBuffer nor fetch outside the texture.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "bsp/bsp.h"
#include "platform/pc.h"

namespace {

constexpr pixel kUntouched = 0xDEAD;  // texel (685, 55), never fetched by these tests' coordinates

// Corner on the screen: x, y and texel coordinates.
struct Corner {
  double x, y, texX, texY;
};

class Raster : public ::testing::Test {
 protected:
  Polygon poly;

  static void clear() { std::fill(bigBuffer, bigBuffer + kBigPixels, kUntouched); }

  void SetUp() override {
    fpu_mask_all_exceptions();
    clear();
    // 64 rows of stride 1024; each texel holds row * 1024 + column, so a pixel shows where it came from.
    poly.tMapWidth = 1024;
    poly.tMapWidthShift = 10;
    poly.tMapHeight = 64;
    poly.tMap = newTexture(64 << 10);
    for (int k = 0; k < (64 << 10); k++) poly.tMap[k] = pixel(k);
  }

  void draw(const std::vector<Corner>& corners) {
    Array<TempVertex> v;
    for (const Corner& c : corners) {
      TempVertex t;
      t.x = c.x;
      t.y = c.y;
      t.texX = c.texX;
      t.texY = c.texY;
      v.append(t);
    }
    poly.drawPolygon(v);
  }

  // A screen-aligned rectangle, corners counter-clockwise on the screen (down the left side first),
  // with texel coordinates equal to the screen position plus (dx, dy).
  void rectangle(double x0, double y0, double x1, double y1, double dx = 0, double dy = 0) {
    draw({{x0, y0, x0 + dx, y0 + dy}, {x0, y1, x0 + dx, y1 + dy}, {x1, y1, x1 + dx, y1 + dy}, {x1, y0, x1 + dx, y0 + dy}});
  }

  static pixel at(int x, int y) { return bigBuffer[y * kBigWidth + x]; }

  static std::vector<int> rowsWritten() {
    std::vector<int> rows;
    for (int y = 0; y < kBigHeight; y++)
      for (int x = 0; x < kBigWidth; x++)
        if (at(x, y) != kUntouched) {
          rows.push_back(y);
          break;
        }
    return rows;
  }

  static std::vector<int> columnsWritten(int y) {
    std::vector<int> cols;
    for (int x = 0; x < kBigWidth; x++)
      if (at(x, y) != kUntouched) cols.push_back(x);
    return cols;
  }

  static std::vector<int> range(int first, int last) {
    std::vector<int> r;
    for (int k = first; k <= last; k++) r.push_back(k);
    return r;
  }

  static pixel texel(int col, int row) { return pixel(row * 1024 + col); }
};

TEST_F(Raster, RowsCoveredByAnEdgeAreThoseBelowItsTopUpToItsBottom) {
  struct Case {
    double y0, y1;
    std::vector<int> rows;
  };
  for (const Case& c : std::vector<Case>{{5.0, 9.0, {6, 7, 8, 9}}, {5.2, 9.7, {6, 7, 8, 9}}, {5.2, 5.9, {}}}) {
    clear();
    rectangle(10, c.y0, 20, c.y1);
    EXPECT_EQ(rowsWritten(), c.rows) << c.y0 << " to " << c.y1;
  }
}

TEST_F(Raster, RowZeroIsNeverWrittenAndRow399Is) {
  draw({{0, 0, 0, 0}, {0, 400, 0, 40}, {640, 400, 64, 40}, {640, 0, 64, 0}});
  EXPECT_EQ(columnsWritten(0), std::vector<int>{});
  EXPECT_EQ(columnsWritten(1), range(0, 639));
  EXPECT_EQ(columnsWritten(399), range(0, 639));
  EXPECT_EQ(at(639, 399), texel(63, 39));
}

TEST_F(Raster, SpanCoversColumnsWhoseSamplePointLiesInside) {
  struct Case {
    double left, right;
    std::vector<int> cols;
  };
  for (const Case& c : std::vector<Case>{{10.0, 20.0, range(10, 19)}, {10.5, 20.5, range(10, 19)}, {20.0, 20.0, {}}}) {
    clear();
    rectangle(c.left, 5, c.right, 9);
    EXPECT_EQ(columnsWritten(7), c.cols) << c.left << " to " << c.right;
  }
}

TEST_F(Raster, PairsShareOneTexelWithOddFirstAndEvenLastColumnsAlone) {
  // Texel column = screen column: each column's sample point (c + 2047/2048) lies in texel c.
  rectangle(11, 5, 21, 9);
  EXPECT_EQ(columnsWritten(6), range(11, 20));
  EXPECT_EQ(at(11, 6), texel(11, 6));
  for (int c = 12; c < 20; c += 2) {
    EXPECT_EQ(at(c, 6), texel(c, 6)) << c;
    EXPECT_EQ(at(c + 1, 6), texel(c, 6)) << c + 1;
  }
  EXPECT_EQ(at(20, 6), texel(20, 6));
  EXPECT_EQ(at(20, 9), texel(20, 9));
}

TEST_F(Raster, EdgesAndSpansStartAtTheirFirstSamplePoint) {
  // Span prestep: from x = 10.25 to 20.25 with texX = 4x, column 10 samples at x = 10 + 2047/2048,
  // texX 43.998: texel column 43; each pair then moves on 8 texels.
  draw({{10.25, 5, 41, 5}, {10.25, 9, 41, 9}, {20.25, 9, 81, 9}, {20.25, 5, 81, 5}});
  EXPECT_EQ(at(10, 6), texel(43, 6));
  EXPECT_EQ(at(11, 6), texel(43, 6));
  EXPECT_EQ(at(12, 6), texel(51, 6));
  EXPECT_EQ(at(19, 6), texel(75, 6));  // with column 18
  // Row pairs step texY twice: texY = y + (x - 10) across the span, so in row 6 the pair at columns 12
  // and 13 samples x = 12.9995 and shows texel row 8.
  clear();
  draw({{10, 5, 10, 5}, {10, 9, 10, 9}, {20, 9, 20, 19}, {20, 5, 20, 15}});
  EXPECT_EQ(at(10, 6), texel(10, 6));
  EXPECT_EQ(at(12, 6), texel(12, 8));
  EXPECT_EQ(at(13, 6), texel(12, 8));
  EXPECT_EQ(at(18, 9), texel(18, 17));
  // Edge prestep above row 0: an edge from y = -0.5 starts at row trunc(-0.5 + 1) = 0 with the prestep
  // trunc(-0.5) + 1 + 0.5 = 1.5 rows, so row r gets the edge's values for y = r + 1: with texY = y + 10,
  // row 1 shows texel row 12 and row 10 texel row 21.
  clear();
  draw({{10, -0.5, 10, 9.5}, {10, 10.5, 10, 20.5}, {20, 10.5, 20, 20.5}, {20, -0.5, 20, 9.5}});
  EXPECT_EQ(rowsWritten(), range(1, 10));
  EXPECT_EQ(at(14, 1), texel(14, 12));
  EXPECT_EQ(at(14, 10), texel(14, 21));
}

TEST_F(Raster, SpansAreClampedToTheBufferEdges) {
  // Left of x = 0: column 0 starts with the texel reached after whole column steps.
  rectangle(-10.5, 5, 100, 9, 20, 0);
  EXPECT_EQ(columnsWritten(6), range(0, 99));
  EXPECT_EQ(at(0, 6), texel(20, 6));
  EXPECT_EQ(at(1, 6), texel(20, 6));
  EXPECT_EQ(at(2, 6), texel(22, 6));
  clear();
  rectangle(600, 5, 650.5, 9, -500, 0);
  EXPECT_EQ(columnsWritten(6), range(600, 639));
  EXPECT_EQ(at(638, 6), texel(138, 6));
  EXPECT_EQ(at(639, 6), texel(138, 6));
}

TEST_F(Raster, FirstOfTwoTopCornersStartsBothChains) {
  // A notched top: corners 0 and 3 share the top row. Starting at corner 0 the right chain runs to the
  // notch and rises there, so only the part left of the notch is drawn.
  draw({{10, 5, 10, 5}, {10, 9, 10, 9}, {20, 9, 20, 9}, {20, 5, 20, 5}, {15, 7, 15, 7}});
  EXPECT_EQ(rowsWritten(), (std::vector<int>{6, 7}));
  EXPECT_EQ(columnsWritten(6), range(10, 11));
  EXPECT_EQ(columnsWritten(7), range(10, 14));
}

TEST_F(Raster, FlatTopEdgeIsSkippedWhicheverCornerComesFirst) {
  draw({{20, 5, 20, 5}, {10, 5, 10, 5}, {10, 9, 10, 9}, {20, 9, 20, 9}});
  EXPECT_EQ(rowsWritten(), (std::vector<int>{6, 7, 8, 9}));
  EXPECT_EQ(columnsWritten(8), range(10, 19));
}

TEST_F(Raster, DegenerateAndClockwisePolygonsDrawNothing) {
  draw({{10, 5, 10, 5}, {10, 9, 10, 9}});
  draw({{10, 100, 10, 5}, {10, 100, 10, 9}, {20, 100, 20, 9}});
  draw({{10, 5, 10, 5}, {20, 5, 20, 5}, {20, 9, 20, 9}, {10, 9, 10, 9}});
  EXPECT_EQ(rowsWritten(), std::vector<int>{});
}

TEST_F(Raster, ChainWithoutValuesDrawsNothingInThatRow) {
  // The left chain's first edge is near-flat and crosses the boundary of row 6: it has no values there.
  draw({{20, 5.999995, 20, 5}, {10, 6.000001, 10, 6}, {10, 20, 10, 20}, {30, 20, 30, 20}});
  EXPECT_EQ(columnsWritten(6), std::vector<int>{});
  EXPECT_EQ(columnsWritten(7).front(), 10);
  EXPECT_EQ(rowsWritten().back(), 20);
}

TEST_F(Raster, SpanTextureStepOutOfRangeFetchesInsideTheTexture) {
  // 1000 texels across one span: the 32-bit step wraps; every pixel still comes from the texture.
  draw({{0, 5, 0, 5}, {0, 9, 0, 9}, {640, 9, 1000, 9}, {640, 5, 1000, 5}});
  EXPECT_EQ(columnsWritten(6), range(0, 639));
  for (int x = 0; x < kBigWidth; x++) EXPECT_EQ(at(x, 6) / 1024, 6) << x;
}

TEST_F(Raster, HostileCoordinatesStayInsideBufferAndTexture) {
  // A small texture: the sanitizer build reports any fetch beyond it.
  freeTexture(poly.tMap);
  poly.tMapWidth = 5;
  poly.tMapWidthShift = 3;
  poly.tMapHeight = 3;
  poly.tMap = newTexture(24);
  for (int k = 0; k < 24; k++) poly.tMap[k] = pixel(k + 1);
  std::srand(7);
  auto value = [](double scale) { return (std::rand() / double(RAND_MAX) - 0.5) * scale; };
  const double scales[] = {1e-6, 1, 700, 1e4, 1e12};
  for (int k = 0; k < 3000; k++) {
    std::vector<Corner> corners;
    int n = 3 + k % 5;
    double s = scales[k % 5], t = scales[(k / 5) % 5];
    for (int j = 0; j < n; j++) corners.push_back({320 + value(s), 200 + value(s), value(t), value(t)});
    draw(corners);
  }
  EXPECT_EQ(columnsWritten(0), std::vector<int>{});
  for (int k = kBigWidth; k < kBigPixels; k++) {
    if (bigBuffer[k] == kUntouched) continue;
    ASSERT_TRUE(bigBuffer[k] >= 1 && bigBuffer[k] <= 24) << k;
  }
}

}  // namespace
