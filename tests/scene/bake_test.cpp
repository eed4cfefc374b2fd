// The light-map baker: the grey of a texel from its clear rays, the walk over the tree and its printed
// countdown, the texture stream it writes, and the many-core baker giving the same texels.
#include <gtest/gtest.h>

#include <algorithm>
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

// The 200 ray directions as the generator gives them after srand(12345): six values (the low 16 bits of
// rand over 65536) for each.
std::vector<Vector> rayDirections() {
  std::srand(12345);
  auto u = [] { return (std::rand() & 0xFFFF) / 65536.0; };
  std::vector<Vector> out;
  for (int i = 0; i < 200; i++) {
    double u1 = u(), u2 = u(), u3 = u(), u4 = u(), u5 = u(), u6 = u();
    out.push_back(Vector(2 * (u1 - u2), 2 * (u3 - u4), 2 * (u5 - u6)));
  }
  return out;
}

// The grey of n clear rays: red and blue floor(155 n / 1000), green floor(315 n / 1000), except that all
// 200 clear give red 30, green 63.
pixel greyOf(int n) {
  if (n == 200) return 0xF7FE;
  int r = 155 * n / 1000, g = 315 * n / 1000;
  return pixel((r << 11) | (g << 5) | r);
}

TEST(Baker, AFloorUnderABlockerIsShadowedWhereTheRaysMeetIt) {
  // The floor is the square [0, 0.2] x [0, 0.2] at z = 0 facing up; the blocker the rectangle
  // [0.1, 0.5] x [0.05, 0.3] at z = 0.1 facing down, in front of the floor.
  const double a = 0.2, x0 = 0.1, x1 = 0.5, y0 = 0.05, y1 = 0.3, h = 0.1;
  BSPObject bsp;
  add(bsp, {{0, 0, 0}, {a, 0, 0}, {a, a, 0}, {0, a, 0}});
  add(bsp, {{x0, y0, h}, {x0, y1, h}, {x1, y1, h}, {x1, y0, h}});
  Polygon* floor = bsp.object;
  Polygon* blocker = floor->front;
  ASSERT_NE(blocker, nullptr);
  // The frames the builder gives these corners: the floor's columns run along +y, its rows along -x, from
  // 4 texels before corner 1 on both axes. The blocker reaches its place with its last corner first, so
  // its columns run along +y (from (x0, y0) to (x0, y1)) and its rows along +x, from (x0, y0) less 4/30
  // on both axes.
  EXPECT_EQ(floor->pos.v[1], Vector(0, 1, 0));
  EXPECT_EQ(floor->pos.v[2], Vector(-1, 0, 0));
  EXPECT_EQ(blocker->pos.v[0], Vector(0, 0, -1));
  EXPECT_EQ(blocker->pos.v[1], Vector(0, 1, 0));
  EXPECT_EQ(blocker->pos.v[2][0], 1);
  auto floorCentre = [&](int x, int y) { return Vector(a + 4.0 / 30 - (y + 0.5) / 30, -4.0 / 30 + (x + 0.5) / 30, 0); };
  auto blockerCentre = [&](int x, int y) { return Vector(x0 - 4.0 / 30 + (y + 0.5) / 30, y0 - 4.0 / 30 + (x + 0.5) / 30, h); };

  testing::internal::CaptureStdout();
  floor->render(bsp, 0, nullptr);
  testing::internal::GetCapturedStdout();

  // Each ray goes up from the floor (down from the blocker): turned over when it points the other way;
  // it is blocked where it meets the other rectangle, worked out plane by plane.
  const std::vector<Vector> directions = rayDirections();
  auto clearRays = [&](Vector c, bool up) {
    int clear = 0;
    for (Vector d : directions) {
      if ((up && d[2] < 0) || (!up && d[2] > 0)) d = d * -1.0;
      bool hit = false;
      if (d[2] != 0) {
        double t = ((up ? h : 0) - c[2]) / d[2];
        Vector p = c + d * t;
        hit = up ? (p[0] >= x0 && p[0] <= x1 && p[1] >= y0 && p[1] <= y1)
                 : (p[0] >= 0 && p[0] <= a && p[1] >= 0 && p[1] <= a);
      }
      clear += !hit;
    }
    return clear;
  };
  int partly = 0;
  for (auto [node, up] : {std::pair{floor, true}, std::pair{blocker, false}})
    for (int y = 0; y < node->tMapHeight; y++)
      for (int x = 0; x < (1 << node->tMapWidthShift); x++) {
        int clear = clearRays(up ? floorCentre(x, y) : blockerCentre(x, y), up);
        partly += clear > 0 && clear < 200;
        ASSERT_EQ(node->tMap[(y << node->tMapWidthShift) + x], greyOf(clear))
            << (up ? "floor" : "blocker") << " texel (" << x << ", " << y << "): " << clear << " clear rays";
      }
  EXPECT_GT(partly, 100);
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

TEST(Baker, BakesAChainAsDeepAsTheSceneReaderTakes) {
  // A chain of front children, all in the plane z = 0, as deep as a scene file may hold: only the
  // deepest node has a texel (stride 1, one row). Its rays start in every node's plane, so each ray
  // walks the whole chain and meets nothing.
  BSPObject bsp;
  for (const Vector& v : {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)}) {
    bsp.vert.append(v);
    bsp.transformedVert.append(Vector());
  }
  Polygon** place = &bsp.object;
  Polygon* deepest = nullptr;
  for (int k = 0; k < kMaxTreeDepth; k++) {
    Polygon* p = new Polygon;
    p->pos.v[0] = Vector(0, 0, 1);
    p->pos.v[1] = Vector(1, 0, 0);
    p->pos.v[2] = Vector(0, 1, 0);
    for (int id = 0; id < 3; id++) p->vert.append(PolygonVert{id, 0, 0});
    *place = p;
    place = &p->front;
    deepest = p;
  }
  deepest->tMapWidth = 1;
  deepest->tMapHeight = 1;
  deepest->tMap = newTexture(1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(bsp.object->render(bsp, 2, nullptr), 0);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed.substr(0, 4), "2\n0\n");
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), kMaxTreeDepth);
  EXPECT_EQ(deepest->tMap[0], 0xF7FE);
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
