// The light-map baker: the grey of a texel from its clear rays, the walk over the tree and its printed
// countdown, the texture stream it writes, and the many-core baker giving the same texels.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bsp/bake.h"
#include "bsp/bsp.h"
#include "tools/scene/scenes.h"

namespace {

void add(BSPObject& bsp, const std::vector<Vector>& points) {
  Array<Vector> p;
  for (const Vector& v : points) p.append(v);
  bsp.addPolygon(0, p);
}

const std::vector<Vector> kUnitSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

struct Stream {
  char* data = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&data, &size);
  ~Stream() {
    if (f) std::fclose(f);
    std::free(data);
  }
  std::vector<uint8_t> bytes() {
    std::fflush(f);
    return std::vector<uint8_t>(data, data + size);
  }
};

std::vector<uint8_t> rowsOf(const Polygon* p) {
  std::vector<uint8_t> out;
  for (int y = 0; y < p->tMapHeight; y++)
    for (int x = 0; x < p->tMapWidth; x++) {
      pixel t = p->tMap[(y << p->tMapWidthShift) + x];
      out.push_back(uint8_t(t));
      out.push_back(uint8_t(t >> 8));
    }
  return out;
}

TEST(Baker, GreyFollowsTheClearRaysWithExactProducts) {
  EXPECT_EQ(bakeGrey(0), 0);
  EXPECT_EQ(bakeGrey(100), 0x7BEF);
  EXPECT_EQ(bakeGrey(200), 0xF7FE);  // red 30, not 31: 0.155 * 200 is just below 31
  for (int n = 0; n < 200; n++) {
    int r = 155 * n / 1000, g = 315 * n / 1000;
    ASSERT_EQ(bakeGrey(n), (g << 5) + r + (r << 11)) << n;
  }
}

TEST(Baker, ALonePolygonIsClearEverywhereAndWritesOnlyItsPicture) {
  BSPObject bsp;
  add(bsp, kUnitSquare);
  Polygon* p = bsp.object;
  Stream out;
  testing::internal::CaptureStdout();
  int left = p->render(bsp, 5000, out.f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "5000\n");
  EXPECT_EQ(left, 5000 - 2888);
  std::vector<uint8_t> bytes = out.bytes();
  ASSERT_EQ(bytes.size(), 2888u);
  for (int i = 0; i < 38 * 64; i++) ASSERT_EQ(p->tMap[i], 0xF7FE) << i;  // row tails included
  EXPECT_EQ(bytes, rowsOf(p));
}

// A small square facing up inside a closed box: every ray from it meets a wall.
TEST(Baker, ATexelWhoseRaysAllHitIsBlack) {
  auto effect = scenes::emptyEffect(1);
  effect->box(nullptr, -3, 3, -3, 3, -3, 3);
  add(effect->bsp, {{-0.5, -0.5, 0}, {0.5, -0.5, 0}, {0.5, 0.5, 0}, {-0.5, 0.5, 0}});
  Polygon* square = effect->bsp.object;
  while (square->vert.length != 4 || square->pos.v[0][2] != 1 || square->pos.offset[2] != 0)
    square = square->back ? square->back : square->front;
  Vector directions[kBakeRays];
  drawBakeDirections(directions);
  EXPECT_EQ(bakeTexel(effect->bsp, *square, 10, 10, directions), 0);
  EXPECT_EQ(bakeTexel(effect->bsp, *square, 0, 0, directions), 0);
}

TEST(Baker, WalksFrontThenBackThenTheNodeWithOrWithoutAStream) {
  auto build = [](BSPObject& bsp) {
    add(bsp, kUnitSquare);                                                  // root, plane z = 0
    add(bsp, {{0, 0, 1}, {2, 0, 1}, {2, 1, 1}, {0, 1, 1}});                 // front leaf
    add(bsp, {{0, 0, -1}, {0.5, 0, -1}, {0.5, 0.5, -1}, {0, 0.5, -1}});  // back leaf
  };
  BSPObject bsp;
  build(bsp);
  Polygon *root = bsp.object, *front = root->front, *back = root->back;
  ASSERT_NE(front, nullptr);
  ASSERT_NE(back, nullptr);
  const int frontBytes = 2 * front->tMapWidth * front->tMapHeight;
  const int backBytes = 2 * back->tMapWidth * back->tMapHeight;
  const int rootBytes = 2 * 38 * 38;
  const int start = frontBytes + backBytes + rootBytes;

  Stream out;
  testing::internal::CaptureStdout();
  EXPECT_EQ(root->render(bsp, start, out.f), 0);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, std::to_string(start) + "\n" + std::to_string(start - frontBytes) + "\n" +
                         std::to_string(rootBytes) + "\n");
  std::vector<uint8_t> expected = rowsOf(front), b = rowsOf(back), r = rowsOf(root);
  expected.insert(expected.end(), b.begin(), b.end());
  expected.insert(expected.end(), r.begin(), r.end());
  EXPECT_EQ(out.bytes(), expected);
  // The root lies between the two leaves: some of its rays are blocked, up and down.
  EXPECT_LT(root->tMap[(20 << root->tMapWidthShift) + 20], 0xF7FE);

  BSPObject again;
  build(again);
  testing::internal::CaptureStdout();
  EXPECT_EQ(again.object->render(again, start, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), printed);
  EXPECT_EQ(rowsOf(again.object), r);
  EXPECT_EQ(rowsOf(again.object->front), rowsOf(front));
  EXPECT_EQ(rowsOf(again.object->back), b);
}

TEST(Baker, TheManyCoreBakerGivesTheSameTexels) {
  auto one = scenes::emptyEffect(1), many = scenes::emptyEffect(1);
  for (BspEffect* e : {one.get(), many.get()}) {
    e->box(nullptr, -0.3, 0.3, -0.3, 0.3, -0.3, 0);
    e->cone(nullptr, Vector(0, 0, 0.1), Vector(0, 0, 0.4), 0.2);
    e->box(nullptr, 0.2, 0.5, -0.6, -0.4, 0.2, 0.4);
  }
  testing::internal::CaptureStdout();
  one->bsp.object->render(one->bsp, 0, nullptr);
  testing::internal::GetCapturedStdout();
  scenes::bakeScene(many->bsp, 4, nullptr);
  std::vector<const Polygon*> a = {one->bsp.object}, b = {many->bsp.object};
  int nodes = 0;
  while (!a.empty()) {
    const Polygon *p = a.back(), *q = b.back();
    a.pop_back();
    b.pop_back();
    ASSERT_EQ(p == nullptr, q == nullptr);
    if (!p) continue;
    EXPECT_EQ(rowsOf(p), rowsOf(q)) << "node " << nodes;
    nodes++;
    a.push_back(p->front);
    a.push_back(p->back);
    b.push_back(q->front);
    b.push_back(q->back);
  }
  EXPECT_GT(nodes, 12);
}

}  // namespace
