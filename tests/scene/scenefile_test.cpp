// The scene-file tool's output: zelvo.dat reads back into the two scenes the tool built and baked
// (as its manifest describes them), followed by exactly the water state of a fresh Water::clear; the
// scenes give clear camera views in few tries; the polygon lists are well formed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bsp/bake.h"
#include "bsp/bsp.h"
#include "effects/water.h"
#include "tests/support/files.h"
#include "tools/scene/scenes.h"

namespace {

const std::string kBuild = ZELVO_BUILD_DIR;

std::vector<const Polygon*> preOrder(const Polygon* root) {
  std::vector<const Polygon*> out, open = {root};
  while (!open.empty()) {
    const Polygon* p = open.back();
    open.pop_back();
    if (!p) continue;
    out.push_back(p);
    open.push_back(p->back);
    open.push_back(p->front);
  }
  return out;
}

class SceneFile : public ::testing::Test {
 protected:
  void SetUp() override {
    f_ = std::fopen((kBuild + "/zelvo.dat").c_str(), "rb");
    ASSERT_NE(f_, nullptr) << "the build makes zelvo.dat";
  }
  void TearDown() override {
    if (f_) std::fclose(f_);
  }
  FILE* f_ = nullptr;
};

TEST_F(SceneFile, ReadsBackAsTheScenesTheToolBuiltFollowedByTheWaterState) {
  BSPObject read[2];
  load(&read[0], f_);
  load(&read[1], f_);
  // The tool's description of what it built and baked: sizes, frames, corners and texels per node.
  EXPECT_EQ(scenes::describeScene(read[0]) + scenes::describeScene(read[1]), readText(kBuild + "/zelvo.manifest"));

  Vector directions[kBakeRays];
  drawBakeDirections(directions);
  for (int which = 0; which < 2; which++) {
    SCOPED_TRACE("scene " + std::to_string(which));
    auto nodes = preOrder(read[which].object);
    ASSERT_GT(nodes.size(), 100u);
    long texels = 0;
    for (const Polygon* p : nodes) texels += long(p->tMapWidth) * p->tMapHeight;
    EXPECT_LT(texels, 700000);  // the two scenes stay within a few megabytes
    // A spread of texels, baked afresh here, matches the file's.
    for (size_t k = 0; k < nodes.size(); k += 7) {
      const Polygon& p = *nodes[k];
      int x = int(k * 13) % p.tMapWidth, y = int(k * 5) % p.tMapHeight;
      ASSERT_EQ(p.tMap[(y << p.tMapWidthShift) + x], bakeTexel(read[which], p, x, y, directions))
          << "node " << k << " texel " << x << ", " << y;
    }
    // From the show's cameras a clear forward view comes within a few tries, never at the bound.
    scenes::TriesMeasure m = scenes::measureTries(read[which], 10000, 1000, 7);
    EXPECT_LT(m.mean, 5);
    EXPECT_EQ(m.atBound, 0);
  }

  std::vector<int16_t> water(2 * kWaterCells);
  ASSERT_EQ(std::fread(water.data(), 2, water.size(), f_), water.size());
  EXPECT_EQ(std::fgetc(f_), EOF);  // nothing follows the water state
  std::srand(1);
  Water::clear();
  for (int i = 0; i < 2 * kWaterCells; i++) ASSERT_EQ(water[i], h[i]) << i;
}

TEST(Scenes, TheBuilderMakesTheSameScenesEveryTime) {
  for (int which = 0; which < 2; which++) {
    auto a = scenes::emptyEffect(which), b = scenes::emptyEffect(which);
    scenes::buildScene(which, *a, nullptr);
    scenes::buildScene(which, *b, nullptr);
    EXPECT_GT(a->bsp.vert.length, 500);
    EXPECT_EQ(scenes::describeScene(a->bsp), scenes::describeScene(b->bsp));
  }
}

TEST(Scenes, PolygonListsHoldWellFormedRecords) {
  for (int which = 0; which < 2; which++) {
    FILE* f = std::fopen((kBuild + "/scene" + std::to_string(which) + ".polygons").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    int records = 0;
    for (int tag; (tag = std::fgetc(f)) != EOF; records++) {
      ASSERT_EQ(tag, 1);
      int32_t n;
      ASSERT_EQ(std::fread(&n, 4, 1, f), 1u);
      ASSERT_GE(n, 3);
      std::vector<double> xyz(size_t(3 * n));
      ASSERT_EQ(std::fread(xyz.data(), 8, xyz.size(), f), xyz.size());
    }
    std::fclose(f);
    EXPECT_GT(records, 100) << "scene " << which;
  }
}

}  // namespace
