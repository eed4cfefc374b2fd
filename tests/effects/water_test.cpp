// The water ripples: the wave step, the refracted lookups, the border, and load, save and clear.
//
// Frames are drawn from synthetic pictures that encode their own coordinates, so every lookup can be
// read back from the frame whatever the compiled-in pictures hold.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "effects/pictures.h"
#include "effects/water.h"
#include "tests/effects/frame.h"
#include "tests/support/scratch.h"

namespace {

constexpr int kPicturePixels = kSkyWidth * kSkyHeight;

struct Pictures {
  std::vector<pixel> rows, columns, zero, noise;
  Pictures() : rows(kPicturePixels), columns(kPicturePixels), zero(kPicturePixels), noise(kPicturePixels) {
    for (int i = 0; i < kPicturePixels; i++) {
      rows[i] = pixel(i / kSkyWidth);
      columns[i] = pixel(i % kSkyWidth);
      noise[i] = pixel(i * 2654435761u >> 7);
    }
  }
};

const Pictures& pictures() {
  static const Pictures p;
  return p;
}

int16_t* const H = h;
int16_t* const V = h + kWaterCells;

class WaterTest : public ::testing::Test {
 protected:
  void SetUp() override { std::memset(h, 0, sizeof(h)); }
};

struct Lookup {
  int skyRow, skyColumn, waterRow, waterColumn;
};

// Where the pixel at (x, y) reads the sky and the water picture for the current state; the state is
// left as it was.
Lookup lookup(int x, int y) {
  const Pictures& p = pictures();
  std::vector<int16_t> saved(h, h + 2 * kWaterCells);
  int values[4];
  const pixel* sky[4] = {p.rows.data(), p.columns.data(), p.zero.data(), p.zero.data()};
  const pixel* water[4] = {p.zero.data(), p.zero.data(), p.rows.data(), p.columns.data()};
  for (int n = 0; n < 4; n++) {
    std::copy(saved.begin(), saved.end(), h);
    rippleFrame(1, sky[n], water[n]);
    values[n] = at(x, y);
  }
  std::copy(saved.begin(), saved.end(), h);
  return {values[0], values[1], values[2], values[3]};
}

}  // namespace

TEST_F(WaterTest, FlatSurfaceShowsBothPicturesCentred) {
  const Pictures& p = pictures();
  std::memset(buffer, 0x55, sizeof(buffer));
  rippleFrame(1, p.noise.data(), p.rows.data());
  for (int y = 0; y < kScreenHeight; y++) {
    for (int x = 0; x < kScreenWidth; x++) {
      bool border = x == 0 || y == 0 || x == kScreenWidth - 1 || y == kScreenHeight - 1;
      int i = (y + 28) * kSkyWidth + x + 96;
      pixel expect = border ? 0 : pixel(p.noise[i] + p.rows[i]);
      ASSERT_EQ(at(x, y), expect) << x << "," << y;
    }
  }
  for (int16_t v : h) ASSERT_EQ(v, 0);

  // The show's own pictures, whatever they hold.
  Water::exec(1);
  for (int y = 1; y < kScreenHeight - 1; y++)
    for (int x = 1; x < kScreenWidth - 1; x++) {
      int i = (y + 28) * kSkyWidth + x + 96;
      ASSERT_EQ(at(x, y), pixel(skyData[i] + waterData[i])) << x << "," << y;
    }
}

TEST_F(WaterTest, SlopesDisplaceTheLookups) {
  struct Case {
    int gx, gy;
    int skyRows, skyColumns, waterRows, waterColumns;  // displacement from the flat lookup
  } cases[] = {
      {0, 32, 1, 0, 0, 0},        {0, 31, 0, 0, 0, 0},      {16, 0, 0, 1, 0, 0},
      {15, 0, 0, 0, 0, 0},        {0, 512, 16, 0, 1, 0},    {256, 0, 0, 16, 0, 1},
      {-1, 0, 0, -1, 0, -1},      {0, -1, -1, 0, -1, 0},    {0, -32, -1, 0, -1, 0},
      {-16, 0, 0, -1, 0, -1},     {-17, -33, -2, -2, -1, -1},
      {0, 6400, 200, 0, 12, 0},   {6400, 0, 0, 400, 0, 25}, {-4800, -9600, -300, -300, -19, -19},
  };
  const int x = 100, y = 100, p = kScreenWidth * y + x;
  for (const Case& c : cases) {
    SetUp();
    // gy is the height above minus the height below, gx the left minus the right.
    (c.gy >= 0 ? H[p - kScreenWidth] : H[p + kScreenWidth]) = int16_t(std::abs(c.gy));
    (c.gx >= 0 ? H[p - 1] : H[p + 1]) = int16_t(std::abs(c.gx));
    Lookup l = lookup(x, y);
    auto wrap = [](int v, int n) { return ((v % n) + n) % n; };
    EXPECT_EQ(l.skyRow, wrap(y + 28 + c.skyRows, 256)) << c.gx << " " << c.gy;
    EXPECT_EQ(l.skyColumn, wrap(x + 96 + c.skyColumns, 512)) << c.gx << " " << c.gy;
    EXPECT_EQ(l.waterRow, wrap(y + 28 + c.waterRows, 256)) << c.gx << " " << c.gy;
    EXPECT_EQ(l.waterColumn, wrap(x + 96 + c.waterColumns, 512)) << c.gx << " " << c.gy;
  }
}

TEST_F(WaterTest, LookupsWrapAtThePictureEdges) {
  // At the top-left cell a slope of 31 rows up and 100 columns left crosses both edges.
  const int x = 1, y = 1, p = kScreenWidth * y + x;
  H[p + kScreenWidth] = 32 * 31;  // gy = -992: 31 rows up
  H[p + 1] = 16 * 100;            // gx = -1600: 100 columns left
  Lookup l = lookup(x, y);
  EXPECT_EQ(l.skyRow, 256 - 2);
  EXPECT_EQ(l.skyColumn, 512 - 3);
}

TEST_F(WaterTest, VelocityStep) {
  struct Case {
    int16_t centre, left, right, up, down, velocity;
    int16_t newVelocity;
  } cases[] = {
      {0, 1, 1, 1, 0, 0, 1},            // (3 >> 1)
      {0, -1, -1, -1, 0, 0, -2},        // (-3 >> 1) rounds toward minus infinity
      {10, 0, 0, 0, 0, 5, -15},         // - 2 * height
      {0, 2, 2, 2, 2, 32767, -32765},   // wraps
      {-32768, 32767, 32767, 32767, 32767, 0, -2},  // the neighbour sum itself does not overflow
  };
  const int p = kScreenWidth * 50 + 60;
  for (const Case& c : cases) {
    SetUp();
    H[p] = c.centre;
    H[p - 1] = c.left;
    H[p + 1] = c.right;
    H[p - kScreenWidth] = c.up;
    H[p + kScreenWidth] = c.down;
    V[p] = c.velocity;
    Water::exec(0);
    EXPECT_EQ(V[p], c.newVelocity) << c.centre << " " << c.velocity;
    EXPECT_EQ(H[p], int16_t(c.centre + c.newVelocity)) << c.centre << " " << c.velocity;
  }
}

TEST_F(WaterTest, HeightStepCoversItsRangeOfEntries) {
  // Entry: moves by its velocity (whose cell the velocity step skips) or never changes.
  struct Case {
    int x, y;
    bool moves;
  } cases[] = {{319, 1, true}, {0, 2, true}, {0, 199, true}, {0, 1, false}, {1, 199, false},
               {319, 198, true}, {5, 0, false}, {319, 199, false}};
  for (const Case& c : cases) {
    SetUp();
    int q = kScreenWidth * c.y + c.x;
    H[q] = 32767;
    V[q] = 3;
    Water::exec(0);
    Water::exec(0);
    EXPECT_EQ(V[q], 3) << c.x << "," << c.y;
    EXPECT_EQ(H[q], c.moves ? int16_t(32767 + 6) : 32767) << c.x << "," << c.y;
  }
}

TEST_F(WaterTest, RingSpreadsFromARaisedCell) {
  const int p = kScreenWidth * 100 + 160;
  H[p] = 1000;
  Water::exec(1);
  EXPECT_EQ(V[p], -2000);
  EXPECT_EQ(V[p - 1], 500);
  EXPECT_EQ(V[p + kScreenWidth], 500);
  // A disturbance travels at most one cell per step, and without damping it keeps going.
  for (int n = 1; n < 20; n++) Water::exec(0);
  EXPECT_NE(H[p + 10], 0);
  EXPECT_NE(H[p - 10 * kScreenWidth], 0);
  for (int d = 21; d < 60; d++) ASSERT_EQ(H[p + d], 0) << d;
}

TEST_F(WaterTest, ResetFrameLeavesABlackBorder) {
  std::srand(4);
  for (int i = 0; i < 2 * kWaterCells; i++) h[i] = int16_t(std::rand());
  std::memset(buffer, 0x5a, sizeof(buffer));
  const Pictures& p = pictures();
  rippleFrame(1, p.noise.data(), p.noise.data());
  for (int n = 0; n < 5; n++) rippleFrame(0, p.noise.data(), p.noise.data());
  for (int x = 0; x < kScreenWidth; x++) {
    ASSERT_EQ(at(x, 0), 0);
    ASSERT_EQ(at(x, 199), 0);
  }
  for (int y = 0; y < kScreenHeight; y++) {
    ASSERT_EQ(at(0, y), 0);
    ASSERT_EQ(at(319, y), 0);
  }
  // Without a reset nothing clears the frame: the border keeps what was there.
  std::memset(buffer, 0x5a, sizeof(buffer));
  rippleFrame(0, p.noise.data(), p.noise.data());
  EXPECT_EQ(at(0, 0), 0x5a5a);
}

TEST_F(WaterTest, LoadReadsLittleEndianAndKeepsWhatAShortStreamLacks) {
  for (int16_t& v : h) v = 7;
  const unsigned char bytes[] = {0x34, 0x12, 0xff, 0xff, 0x00, 0x80, 0x99};
  FILE* f = fmemopen(const_cast<unsigned char*>(bytes), sizeof(bytes), "rb");
  ASSERT_NE(f, nullptr);
  Water::load(f);
  std::fclose(f);
  EXPECT_EQ(h[0], 0x1234);
  EXPECT_EQ(h[1], -1);
  EXPECT_EQ(h[2], -32768);
  EXPECT_EQ(h[3], 7);  // the odd last byte is not a value
  for (int i = 4; i < 2 * kWaterCells; i++) ASSERT_EQ(h[i], 7);

  // A whole stream: heights first, then velocities; the read stops after 256000 bytes.
  std::vector<unsigned char> full(256002);
  for (size_t i = 0; i < full.size(); i += 2) {
    full[i] = uint8_t(i / 2);
    full[i + 1] = uint8_t(i / 512);
  }
  f = fmemopen(full.data(), full.size(), "rb");
  ASSERT_NE(f, nullptr);
  Water::load(f);
  EXPECT_EQ(std::ftell(f), 256000);
  std::fclose(f);
  for (int i = 0; i < 2 * kWaterCells; i++) ASSERT_EQ(h[i], int16_t(uint16_t(i & 0xff) | uint16_t((i >> 8) & 0xff) << 8));
}

namespace {

// Runs body in a fresh scratch folder of the test and returns to the previous one.
template <typename Body>
void inTempDir(Body body) {
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(testDir("water"));
  body();
  std::filesystem::current_path(old);
}

}  // namespace

TEST_F(WaterTest, SaveWritesWhatLoadReads) {
  inTempDir([] {
    std::filesystem::create_directory("data");
    for (int i = 0; i < 2 * kWaterCells; i++) h[i] = int16_t(i * 37);
    Water::save();
    ASSERT_EQ(std::filesystem::file_size("data/water.dat"), 256000u);
    FILE* f = std::fopen("data/water.dat", "rb");
    ASSERT_NE(f, nullptr);
    unsigned char first[4];
    ASSERT_EQ(std::fread(first, 1, 4, f), 4u);
    EXPECT_EQ(first[2] | first[3] << 8, 37);  // little-endian
    std::rewind(f);
    std::memset(h, 0, sizeof(h));
    Water::load(f);
    std::fclose(f);
    for (int i = 0; i < 2 * kWaterCells; i++) ASSERT_EQ(h[i], int16_t(i * 37));
  });
}

TEST_F(WaterTest, SaveWithoutADataFolderReportsAndWritesNothing) {
  inTempDir([] {
    testing::internal::CaptureStderr();
    Water::save();
    std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("data/water.dat"), std::string::npos) << message;
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::current_path()));
  });
}

TEST_F(WaterTest, ClearBuildsNineteenBumps) {
  std::srand(11);
  int ox[20], oy[20];
  for (int i = 1; i <= 19; i++) {
    // The centre column is drawn before the centre row.
    int a = std::rand() % 320;
    int b = std::rand() % 200;
    ox[i] = a / 2 + 80;
    oy[i] = b / 2 + 50;
    ASSERT_TRUE(ox[i] >= 80 && ox[i] <= 239 && oy[i] >= 50 && oy[i] <= 149);
  }
  for (int16_t& v : h) v = 99;
  std::srand(11);
  Water::clear();
  std::vector<int16_t> expect(kWaterCells, 0);
  for (int i = 1; i <= 19; i++)
    for (int y = 1; y < 199; y++)
      for (int x = 1; x < 319; x++) {
        int16_t& e = expect[kScreenWidth * y + x];
        double d2 = (ox[i] - x) * (ox[i] - x) + (oy[i] - y) * (oy[i] - y);
        e = int16_t(int(std::exp(-d2 / (4.0 * i)) * 16384 + e));
      }
  for (int i = 0; i < kWaterCells; i++) ASSERT_EQ(H[i], expect[i]) << i;
  for (int i = 0; i < kWaterCells; i++) ASSERT_EQ(V[i], 0) << i;
}

TEST_F(WaterTest, GoldenFrames) {
  const Pictures& p = pictures();
  std::srand(5);
  Water::clear();
  rippleFrame(1, p.noise.data(), p.rows.data());
  for (int n = 0; n < 40; n++) rippleFrame(0, p.noise.data(), p.rows.data());
  EXPECT_EQ(frameChecksum(), 11704936027286670428u);
  EXPECT_EQ(checksum(h, sizeof(h)), 1020801621830575270u);
}
