// The figures: choice, shrinking and placement, the fade, the darker-pixel blend and putIndexed.
//
// The tests draw synthetic pictures put in place of the compiled-in ones, so that their frames do not
// depend on the pictures' content.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "effects/figure.h"
#include "tests/effects/frame.h"

#ifdef ZELVO_TEST_ASAN
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

namespace {

// Intensity of the synthetic pictures: every value 0..255 occurs, ink and paper included.
uint8_t pattern(int row, int column) { return uint8_t(row * 13 + column * 29); }

class FigureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int k = 0; k < 8; k++) {
      saved[k] = Fig[k];
      images[k].resize(size_t(Fig[k].width) * Fig[k].height);
      for (int r = 0; r < Fig[k].height; r++)
        for (int c = 0; c < Fig[k].width; c++) images[k][size_t(r) * Fig[k].width + c] = pattern(r, c);
      Fig[k].data = images[k].data();
    }
  }
  void TearDown() override {
    for (int k = 0; k < 8; k++) Fig[k] = saved[k];
    delete[] figure.picture;
  }

  void fillWhite() { std::memset(buffer, 0xff, sizeof(buffer)); }

  // A scale-0 figure of picture k at (x, y), starting its fade at 0.
  void place(int k, int x, int y) {
    figure.width = Fig[k].width;
    figure.height = Fig[k].height;
    figure.x = x;
    figure.y = y;
    delete[] figure.picture;
    figure.picture = new uint8_t[size_t(figure.width) * figure.height];
    std::memcpy(figure.picture, Fig[k].data, size_t(figure.width) * figure.height);
    figure.startTime = 0;
  }

  FigureImage saved[8];
  std::vector<uint8_t> images[8];
  Figure figure;
};

const int kWidths[8] = {77, 80, 78, 52, 80, 84, 186, 111};

// Bytes of heap in use, as the allocator counts them.
size_t allocatedBytes() {
#ifdef ZELVO_TEST_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

}  // namespace

TEST_F(FigureTest, TableListsTheEightPictures) {
  for (int k = 0; k < 8; k++) {
    EXPECT_EQ(saved[k].width, kWidths[k]);
    EXPECT_EQ(saved[k].height, 200);
    EXPECT_NE(saved[k].data, nullptr);
  }
}

TEST_F(FigureTest, ResetChoosesShrinksAndPlaces) {
  for (int scale = 0; scale <= 2; scale++) {
    for (unsigned seed = 1; seed <= 300; seed++) {
      // The picture first, then its column.
      std::srand(seed);
      int id = std::rand() % 8;
      int column = std::rand() % (320 - kWidths[id]);
      std::srand(seed);
      figure.reset(2.5, scale);
      int w = kWidths[id];
      ASSERT_EQ(figure.width, w >> scale);
      ASSERT_EQ(figure.height, 200 >> scale);
      ASSERT_EQ(figure.x, ((column - 170) >> scale) + 160);
      ASSERT_EQ(figure.y, 100 - (100 >> scale));
      ASSERT_EQ(figure.startTime, 2.5);
      const int lo[3] = {-10, 75, 117};
      const int hi[3] = {309 - w, 160 + ((149 - w) >> 1), 160 + ((149 - w) >> 2)};
      ASSERT_GE(figure.x, lo[scale]);
      ASSERT_LE(figure.x, hi[scale]);
      // Each value is the rounded-down mean of its source block.
      int step = 1 << scale;
      for (int i = 0; i < figure.height; i += 7) {
        for (int j = 0; j < figure.width; j += 5) {
          int sum = 0;
          for (int a = 0; a < step; a++)
            for (int b = 0; b < step; b++) sum += pattern(i * step + a, j * step + b);
          ASSERT_EQ(figure.picture[i * figure.width + j], sum / (step * step)) << i << "," << j;
        }
      }
    }
  }
}

TEST_F(FigureTest, ResetTwiceReleasesTheFirstPicture) {
  // Under the leak checker a second reset that kept the first picture would be reported; here the
  // heap in use must not grow by the pictures of many resets (each at least 52 x 200 bytes).
  std::srand(3);
  figure.reset(0, 0);
  figure.reset(0, 1);
  size_t before = allocatedBytes();
  for (int n = 0; n < 40; n++) figure.reset(0, 0);
  size_t after = allocatedBytes();
  EXPECT_LT(after, before + 2 * 186 * 200) << "grew by " << after - before << " bytes";
}

TEST_F(FigureTest, FadeAcrossItsSixTenths) {
  place(0, 100, 0);
  struct Case {
    double t;
    int result;
    bool drawsInk;
  } cases[] = {{-0.01, 0, false}, {0, 0, false}, {0.3, 0, true}, {0.6, 0, false}, {0.6000001, 1, false}};
  for (const Case& c : cases) {
    fillWhite();
    EXPECT_EQ(figure.exec(c.t), c.result) << c.t;
    bool changed = false;
    for (pixel p : buffer) changed |= p != 0xffff;
    EXPECT_EQ(changed, c.drawsInk) << c.t;
  }
  // At the middle, ink 0 is black, paper white and 128 the grey 0xc618.
  fillWhite();
  figure.exec(0.3);
  int seen = 0;
  for (int i = 0; i < 200; i++) {
    for (int j = 0; j < 77; j++) {
      uint8_t v = pattern(i, j);
      pixel p = at(100 + j, i);
      if (v == 0) {
        EXPECT_EQ(p, 0);
        seen |= 1;
      } else if (v == 255) {
        EXPECT_EQ(p, 0xffff);
        seen |= 2;
      } else if (v == 128) {
        EXPECT_EQ(p, 0xc618);
        seen |= 4;
      }
    }
  }
  EXPECT_EQ(seen, 7);
}

TEST_F(FigureTest, GreysFollowTheFadeMap) {
  place(3, 50, 0);
  fillWhite();
  figure.exec(0.1);
  double intensity = std::sin(0.1 * 5.235987755833333);
  for (int i = 0; i < 200; i += 3) {
    for (int j = 0; j < 52; j++) {
      double b = 1 - intensity * (255 - pattern(i, j)) * 0.00392156862745098;
      int r = std::min(int(48 * b), 31), g = std::min(int(96 * b), 63);
      ASSERT_EQ(at(50 + j, i), pixel(r << 11 | g << 5 | r)) << i << "," << j;
    }
  }
}

TEST_F(FigureTest, ClippedAtTheFrameEdges) {
  struct Case {
    int k, x, y;
  } cases[] = {{0, -10, 0}, {6, 200, 0}, {1, 300, 150}, {2, -70, -120}, {7, 320, 0}, {3, -52, 0}};
  for (const Case& c : cases) {
    place(c.k, c.x, c.y);
    fillWhite();
    figure.exec(0.3);
    for (int fy = 0; fy < kScreenHeight; fy++) {
      for (int fx = 0; fx < kScreenWidth; fx++) {
        int i = fy - c.y, j = fx - c.x;
        bool inside = i >= 0 && i < figure.height && j >= 0 && j < figure.width;
        uint8_t v = inside ? pattern(i, j) : 255;
        // At the middle of the fade ink 0 is black and paper white; in between, darker is smaller.
        pixel p = at(fx, fy);
        if (v == 255) {
          ASSERT_EQ(p, 0xffff) << c.k << ": " << fx << "," << fy;
        } else if (v == 0) {
          ASSERT_EQ(p, 0) << c.k << ": " << fx << "," << fy;
        }
      }
    }
  }
}

TEST_F(FigureTest, DarkerPixelsAreNeverLightened) {
  place(0, 0, 0);
  for (int i = 0; i < kScreenPixels; i++) buffer[i] = pixel(i * 7919);
  std::vector<pixel> before(buffer, buffer + kScreenPixels);
  figure.exec(0.2);
  for (int i = 0; i < kScreenPixels; i++) ASSERT_LE(buffer[i], before[i]) << i;
}

TEST(PutIndexed, KeepsTheDarkerPixelRowByRow) {
  pixel map[256];
  for (int i = 0; i < 256; i++) map[i] = pixel(i * 100);
  pixel dest[4 * 3];
  for (pixel& p : dest) p = 1000;
  const uint8_t src[6] = {0, 5, 20, 3, 255, 9};
  putIndexed(dest + 1, 4, src, 3, 2, map);
  const pixel expect[12] = {1000, 0, 500, 1000, 1000, 300, 1000, 900, 1000, 1000, 1000, 1000};
  for (int i = 0; i < 12; i++) EXPECT_EQ(dest[i], expect[i]) << i;
  putIndexed(dest, 4, src, 0, 3, map);
  for (int i = 0; i < 12; i++) EXPECT_EQ(dest[i], expect[i]) << i;
}

TEST_F(FigureTest, GoldenFramesOfThreeFigures) {
  // The show's start: quarter size at +0.4, half size at +0.2, full size at once.
  std::srand(99);
  Figure fig[3];
  fig[0].reset(0.4, 2);
  fig[1].reset(0.2, 1);
  fig[2].reset(0, 0);
  const double times[4] = {0.1, 0.35, 0.55, 0.9};
  uint64_t sums[4];
  int done = 0;
  for (int n = 0; n < 4; n++) {
    fillWhite();
    done = fig[0].exec(times[n]) + fig[1].exec(times[n]) + fig[2].exec(times[n]);
    sums[n] = frameChecksum();
  }
  EXPECT_EQ(done, 2);  // only the quarter-size figure is still fading
  EXPECT_EQ(sums[0], 18201786430808608436u);
  EXPECT_EQ(sums[1], 8066748960935783920u);
  EXPECT_EQ(sums[2], 4090333108413939698u);
  EXPECT_EQ(sums[3], 4484602876566180345u);
  for (Figure& f : fig) delete[] f.picture;
}
