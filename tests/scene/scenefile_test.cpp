// The scene-file tool's output: zelvo.dat reads back into the two scenes the tool builds, texels and
// all, followed by exactly the water state of a fresh Water::clear; the scenes give clear camera views
// in few tries; the polygon lists are well formed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bsp/bake.h"
#include "bsp/bsp.h"
#include "effects/water.h"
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

bool sameFrame(const Transform& a, const Transform& b) {
  for (int i = 0; i < 3; i++)
    if (a.v[i] != b.v[i]) return false;
  return a.offset == b.offset;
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

TEST_F(SceneFile, ReadsBackAsTheBuiltScenesFollowedByTheWaterState) {
  BSPObject read[2];
  load(&read[0], f_);
  load(&read[1], f_);
  Vector directions[kBakeRays];
  drawBakeDirections(directions);
  for (int which = 0; which < 2; which++) {
    SCOPED_TRACE("scene " + std::to_string(which));
    auto built = scenes::emptyEffect(which);
    scenes::buildScene(which, *built, nullptr);
    BSPObject& b = built->bsp;
    ASSERT_EQ(read[which].vert.length, b.vert.length);
    for (int i = 0; i < b.vert.length; i++) ASSERT_EQ(read[which].vert[i], b.vert[i]);
    EXPECT_EQ(read[which].transformedVert.length, b.vert.length);
    auto r = preOrder(read[which].object), n = preOrder(b.object);
    ASSERT_EQ(r.size(), n.size());
    ASSERT_GT(n.size(), 100u);
    long texels = 0;
    for (size_t k = 0; k < n.size(); k++) {
      ASSERT_TRUE(sameFrame(r[k]->pos, n[k]->pos)) << "node " << k;
      ASSERT_EQ(r[k]->tMapWidth, n[k]->tMapWidth);
      ASSERT_EQ(r[k]->tMapWidthShift, n[k]->tMapWidthShift);
      ASSERT_EQ(r[k]->tMapHeight, n[k]->tMapHeight);
      ASSERT_EQ(r[k]->vert.length, n[k]->vert.length);
      for (int c = 0; c < n[k]->vert.length; c++) {
        ASSERT_EQ(r[k]->vert[c].id, n[k]->vert[c].id);
        ASSERT_EQ(r[k]->vert[c].texX, n[k]->vert[c].texX);
        ASSERT_EQ(r[k]->vert[c].texY, n[k]->vert[c].texY);
      }
      texels += long(n[k]->tMapWidth) * n[k]->tMapHeight;
    }
    // A spread of texels, baked afresh here, matches the file's.
    for (size_t k = 0; k < n.size(); k += 7) {
      int x = int(k * 13) % n[k]->tMapWidth, y = int(k * 5) % n[k]->tMapHeight;
      ASSERT_EQ(r[k]->tMap[(y << r[k]->tMapWidthShift) + x], bakeTexel(b, *n[k], x, y, directions))
          << "node " << k << " texel " << x << ", " << y;
    }
    EXPECT_LT(texels, 700000);  // the two scenes stay within a few megabytes
  }

  std::vector<int16_t> water(2 * kWaterCells);
  ASSERT_EQ(std::fread(water.data(), 2, water.size(), f_), water.size());
  EXPECT_EQ(std::fgetc(f_), EOF);  // nothing follows the water state
  std::srand(1);
  Water::clear();
  for (int i = 0; i < 2 * kWaterCells; i++) ASSERT_EQ(water[i], h[i]) << i;
}

TEST(Scenes, ACameraFindsAClearViewInFewTries) {
  for (int which = 0; which < 2; which++) {
    auto effect = scenes::emptyEffect(which);
    scenes::buildScene(which, *effect, nullptr);
    scenes::TriesMeasure m = scenes::measureTries(effect->bsp, 10000, 1000, 7);
    EXPECT_LT(m.mean, 5) << "scene " << which;
    EXPECT_EQ(m.atBound, 0) << "scene " << which;
    EXPECT_LT(m.worst, 100) << "scene " << which;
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
