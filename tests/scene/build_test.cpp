// The scene builder: vertex sharing, insertion and splitting, the area test, texture frames and light
// map sizes, the fatal cases, and the box and cone writers with their polygon list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bsp/bsp.h"
#include "tools/scene/scenes.h"

namespace {

void fill(Array<Vector>& a, const std::vector<Vector>& points) {
  a.setLength(0);
  for (const Vector& p : points) a.append(p);
}

std::vector<Vector> corners(const BSPObject& bsp, const Polygon* p) {
  std::vector<Vector> out;
  for (int i = 0; i < p->vert.length; i++) out.push_back(bsp.vert.data[p->vert.data[i].id]);
  return out;
}

void expectVector(const Vector& v, double x, double y, double z) {
  EXPECT_NEAR(v[0], x, 1e-12);
  EXPECT_NEAR(v[1], y, 1e-12);
  EXPECT_NEAR(v[2], z, 1e-12);
}

const std::vector<Vector> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
const std::vector<Vector> kUnitSquare = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

TEST(SceneBuilder, SharesVerticesAndSendsACopyInThePlaneToTheBack) {
  BSPObject bsp;
  Array<Vector> p;
  fill(p, kTriangle);
  bsp.addPolygon(0, p);
  ASSERT_NE(bsp.object, nullptr);
  EXPECT_EQ(bsp.vert.length, 3);
  EXPECT_EQ(bsp.transformedVert.length, 3);
  expectVector(bsp.object->pos.v[0], 0, 0, 1);

  bsp.addPolygon(0, p);
  EXPECT_EQ(bsp.vert.length, 3);
  EXPECT_EQ(bsp.object->front, nullptr);
  ASSERT_NE(bsp.object->back, nullptr);
  EXPECT_EQ(corners(bsp, bsp.object->back), (std::vector<Vector>{{0, 1, 0}, {0, 0, 0}, {1, 0, 0}}));
  EXPECT_EQ(bsp.getVertex(Vector(1, 0, 0)), 1);
  EXPECT_EQ(bsp.getVertex(Vector(5, 5, 5)), 3);
  EXPECT_EQ(bsp.transformedVert.length, 4);
}

TEST(SceneBuilder, APolygonPassedOnHasItsLastCornerFirstAtEveryNode) {
  BSPObject bsp;
  Array<Vector> p;
  fill(p, kTriangle);
  bsp.addPolygon(0, p);  // root, plane z = 0
  fill(p, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}});
  bsp.addPolygon(0, p);  // front child, plane z = 1
  fill(p, {{0, 0, 2}, {1, 0, 2}, {0, 1, 2}});
  bsp.addPolygon(0, p);  // rotated at both nodes
  const Polygon* child = bsp.object->front;
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(corners(bsp, child), (std::vector<Vector>{{0, 1, 1}, {0, 0, 1}, {1, 0, 1}}));
  ASSERT_NE(child->front, nullptr);
  EXPECT_EQ(corners(bsp, child->front), (std::vector<Vector>{{1, 0, 2}, {0, 1, 2}, {0, 0, 2}}));
}

TEST(SceneBuilder, SplitsAPolygonCrossingAPlane) {
  BSPObject bsp;
  Array<Vector> p;
  fill(p, kTriangle);
  bsp.addPolygon(0, p);
  // A vertical square crossing z = 0: a front half above and a back half below.
  fill(p, {{0, 0, -1}, {0, 1, -1}, {0, 1, 1}, {0, 0, 1}});
  bsp.addPolygon(0, p);
  ASSERT_NE(bsp.object->front, nullptr);
  ASSERT_NE(bsp.object->back, nullptr);
  EXPECT_EQ(corners(bsp, bsp.object->front), (std::vector<Vector>{{0, 0, 1}, {0, 0, 0}, {0, 1, 0}, {0, 1, 1}}));
  EXPECT_EQ(corners(bsp, bsp.object->back), (std::vector<Vector>{{0, 0, 0}, {0, 0, -1}, {0, 1, -1}, {0, 1, 0}}));
}

TEST(SceneBuilder, ACornerInThePlaneGivesAFourCornerFrontPieceAndNoBackPiece) {
  BSPObject bsp;
  Array<Vector> p;
  fill(p, kTriangle);
  bsp.addPolygon(0, p);
  fill(p, {{0, 0, 0}, {1, 0, 1}, {0, 1, 1}});  // corner 0 in the plane z = 0
  bsp.addPolygon(0, p);
  ASSERT_NE(bsp.object->front, nullptr);
  EXPECT_EQ(corners(bsp, bsp.object->front),
            (std::vector<Vector>{{0, 1, 1}, {0, 0, 0}, {0, 0, 0}, {1, 0, 1}}));
  EXPECT_EQ(bsp.object->back, nullptr);  // the piece of three equal points has no area
}

TEST(SceneBuilder, TheAreaTestDropsSmallPolygonsByKludge) {
  struct Case {
    double side;
    int kludge;
    bool kept;
  };
  const Case cases[] = {{0.001, 0, false}, {0.001, 1, false}, {0.01, 0, true},
                        {0.01, 1, false},  {0.1, 0, true},    {0.1, 1, true},
                        {0.003, 1, false}};
  for (const Case& c : cases) {
    BSPObject bsp;
    Array<Vector> p;
    fill(p, {{0, 0, 0}, {c.side, 0, 0}, {c.side, c.side, 0}, {0, c.side, 0}});
    bsp.addPolygon(c.kludge, p);
    EXPECT_EQ(bsp.object != nullptr, c.kept) << "side " << c.side << " kludge " << c.kludge;
    EXPECT_EQ(bsp.vert.length, c.kept ? 4 : 0);
  }
}

TEST(SceneBuilder, KludgeIsHandedDownToThePiecesOfASplit) {
  // A unit-wide wall in y = 0.5 that reaches 0.001 past the root's plane z = 0: the small piece has an
  // area of 0.001 (twice that 2e-3, squared 4e-6), kept with kludge 0 and dropped with kludge 1; the other
  // piece (area 1) is kept with both.
  struct Case {
    double zLow, zHigh;
    int kludge;
    bool frontKept, backKept;
  };
  const Case cases[] = {{-0.001, 1, 0, true, true},
                        {-0.001, 1, 1, true, false},
                        {-1, 0.001, 0, true, true},
                        {-1, 0.001, 1, false, true}};
  for (const Case& c : cases) {
    BSPObject bsp;
    Array<Vector> p;
    fill(p, kUnitSquare);
    bsp.addPolygon(0, p);
    fill(p, {{0, 0.5, c.zLow}, {1, 0.5, c.zLow}, {1, 0.5, c.zHigh}, {0, 0.5, c.zHigh}});
    bsp.addPolygon(c.kludge, p);
    EXPECT_EQ(bsp.object->front != nullptr, c.frontKept) << "z " << c.zLow << " to " << c.zHigh << ", kludge " << c.kludge;
    EXPECT_EQ(bsp.object->back != nullptr, c.backKept) << "z " << c.zLow << " to " << c.zHigh << ", kludge " << c.kludge;
  }
}

TEST(SceneBuilder, TheFrontPieceIsInsertedFirstAndNumbersItsNewVerticesFirst) {
  // The wall q0 = (0, 0.5, -1), q1 = (1, 0.5, -1), q2 = (1, 0.5, 1), q3 = (0, 0.5, 1) split by the unit
  // square's plane: the front piece is q3, bridge(q3, q0), bridge(q1, q2), q2 and the back piece
  // bridge(q3, q0), q0, q1, bridge(q1, q2). The square holds vertices 0 to 3; the front piece, inserted
  // first, gets 4 to 7, and the back piece shares its two bridges and adds q0 and q1 as 8 and 9.
  BSPObject bsp;
  Array<Vector> p;
  fill(p, kUnitSquare);
  bsp.addPolygon(0, p);
  fill(p, {{0, 0.5, -1}, {1, 0.5, -1}, {1, 0.5, 1}, {0, 0.5, 1}});
  bsp.addPolygon(0, p);
  auto ids = [](const Polygon* q) {
    std::vector<int> out;
    for (int i = 0; i < q->vert.length; i++) out.push_back(q->vert.data[i].id);
    return out;
  };
  ASSERT_NE(bsp.object->front, nullptr);
  ASSERT_NE(bsp.object->back, nullptr);
  EXPECT_EQ(ids(bsp.object->front), (std::vector<int>{4, 5, 6, 7}));
  EXPECT_EQ(ids(bsp.object->back), (std::vector<int>{5, 8, 9, 6}));
  EXPECT_EQ(bsp.vert[8], Vector(0, 0.5, -1));
  EXPECT_EQ(bsp.vert[9], Vector(1, 0.5, -1));
}

TEST(SceneBuilder, AnEmptyPointListIsDroppedEvenAtAnOccupiedPlace) {
  BSPObject bsp;
  Array<Vector> p;
  fill(p, kTriangle);
  bsp.addPolygon(0, p);
  Array<Vector> none;
  bsp.addPolygon(0, none);
  EXPECT_EQ(bsp.object->front, nullptr);
  EXPECT_EQ(bsp.object->back, nullptr);
}

TEST(SceneBuilderDeath, APolygonWithoutAUsableEdgeStops) {
  BSPObject bsp;
  Array<Vector> p;
  fill(p, {{0, 0, 0}, {0.003, 0, 0}, {0.003, 0.003, 0}, {0, 0.003, 0}});
  EXPECT_EXIT(bsp.addPolygon(0, p), ::testing::ExitedWithCode(1), "^Oops: Badly formed polygon \\(1\\)\n$");
}

TEST(SceneBuilderDeath, APolygonWithoutASecondEdgePrintsItsCornersAndStops) {
  BSPObject bsp;
  Array<Vector> p;
  fill(p, {{0, 0, 0}, {10, 0, 0}, {10, 0.000002, 0}});
  auto insert = [&] {
    dup2(2, 1);  // the corners go to standard output: show them in the same stream, in order
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    bsp.addPolygon(0, p);
  };
  EXPECT_EXIT(insert(), ::testing::ExitedWithCode(1),
              "^0\\.000000\t0\\.000000\t0\\.000000\n10\\.000000\t0\\.000000\t0\\.000000\n"
              "10\\.000000\t0\\.000002\t0\\.000000\nOops: Badly formed polygon \\(2\\)\n$");
}

TEST(SceneBuilderDeath, TooFewCornersStops) {
  BSPObject bsp;
  Polygon node;
  node.addVertex(bsp, Vector(0, 0, 0));
  node.addVertex(bsp, Vector(1, 0, 0));
  EXPECT_EXIT(node.setupTexture(bsp), ::testing::ExitedWithCode(1), "^Oops: Too few verticies in polgon.\n$");
}

TEST(SceneBuilderDeath, APolygonTooLargeForALightMapStops) {
  // Too many texels across (30008), and too many in all (15008 rows of 16384, where a scene file holds
  // at most 4194304 texels a texture).
  struct Case {
    double side;
    const char* message;
  };
  const Case cases[] = {
      {1000.0, "^Oops: Polygon too large for a light map \\(more than 16384 texels across\\)\n$"},
      {500.0, "^Oops: Polygon too large for a light map \\(more than 4194304 texels\\)\n$"},
  };
  for (const Case& c : cases) {
    BSPObject bsp;
    Array<Vector> p;
    fill(p, {{0, 0, 0}, {c.side, 0, 0}, {c.side, c.side, 0}, {0, c.side, 0}});
    EXPECT_EXIT(bsp.addPolygon(0, p), ::testing::ExitedWithCode(1), c.message) << c.side;
  }
}

TEST(SceneBuilder, TheUnitSquareGetsItsFrameTexelsAndLightMap) {
  BSPObject bsp;
  Array<Vector> p;
  fill(p, kUnitSquare);
  bsp.addPolygon(0, p);
  const Polygon* q = bsp.object;
  ASSERT_NE(q, nullptr);
  expectVector(q->pos.v[0], 0, 0, 1);
  expectVector(q->pos.v[1], 0, 1, 0);
  expectVector(q->pos.v[2], -1, 0, 0);
  expectVector(q->pos.offset, 1 + 4.0 / 30, -4.0 / 30, 0);
  const double tex[4][2] = {{4, 34}, {4, 4}, {34, 4}, {34, 34}};
  for (int k = 0; k < 4; k++) {
    EXPECT_NEAR(q->vert.data[k].texX, tex[k][0], 1e-9) << k;
    EXPECT_NEAR(q->vert.data[k].texY, tex[k][1], 1e-9) << k;
  }
  EXPECT_EQ(q->tMapWidth, 38);
  EXPECT_EQ(q->tMapWidthShift, 6);
  EXPECT_EQ(q->tMapHeight, 38);
  EXPECT_NE(q->tMap, nullptr);
}

TEST(SceneBuilder, LightMapWidthsTruncateAndRoundTheStrideUp) {
  ASSERT_EQ(30 * (25.0 / 30), 25.0);  // the 25-texel rectangle's extent comes out exact
  struct Case {
    double extent;
    int width, shift;
  };
  const Case cases[] = {{0.6, 8, 3}, {24.5, 32, 5}, {24.99, 32, 5}, {25.0, 33, 6}};
  for (const Case& c : cases) {
    BSPObject bsp;
    Array<Vector> p;
    double l = c.extent / 30;
    // Corner 1 to corner 2 runs along x: the column axis.
    fill(p, {{0, 1, 0}, {0, 0, 0}, {l, 0, 0}, {l, 1, 0}});
    bsp.addPolygon(0, p);
    ASSERT_NE(bsp.object, nullptr);
    EXPECT_EQ(bsp.object->tMapWidth, c.width) << c.extent;
    EXPECT_EQ(bsp.object->tMapWidthShift, c.shift) << c.extent;
    EXPECT_EQ(bsp.object->tMapHeight, 38) << c.extent;
  }
}

// A polygon-list stream in memory.
struct ListStream {
  char* data = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&data, &size);
  ~ListStream() {
    if (f) std::fclose(f);
    std::free(data);
  }
  std::vector<uint8_t> bytes() {
    std::fflush(f);
    return std::vector<uint8_t>(data, data + size);
  }
};

double doubleAt(const std::vector<uint8_t>& b, size_t at) {
  double d;
  std::memcpy(&d, b.data() + at, 8);
  return d;
}

TEST(SceneBuilder, BoxWritesSixRecordsAndChainsOutwardFacesToTheBack) {
  auto effect = scenes::emptyEffect(1);
  ListStream list;
  effect->box(list.f, 0, 1, 0, 2, 0, 3);
  std::vector<uint8_t> bytes = list.bytes();
  ASSERT_EQ(bytes.size(), 6u * 101);
  for (int r = 0; r < 6; r++) {
    EXPECT_EQ(bytes[r * 101], 1);
    EXPECT_EQ(bytes[r * 101 + 1], 4);
    EXPECT_EQ(bytes[r * 101 + 2] | bytes[r * 101 + 3] | bytes[r * 101 + 4], 0);
  }
  // The first record is face c, d, b, a: corner c is (x2, y1, z1).
  EXPECT_EQ(doubleAt(bytes, 5), 1.0);
  EXPECT_EQ(doubleAt(bytes, 13), 0.0);
  EXPECT_EQ(doubleAt(bytes, 21), 0.0);
  EXPECT_EQ(effect->bsp.vert.length, 8);
  const double normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, 1, 0}};
  const Polygon* node = effect->bsp.object;
  for (int i = 0; i < 6; i++) {
    ASSERT_NE(node, nullptr) << i;
    EXPECT_EQ(node->front, nullptr) << i;
    EXPECT_EQ(node->vert.length, 4) << i;
    expectVector(node->pos.v[0], normals[i][0], normals[i][1], normals[i][2]);
    node = node->back;
  }
  EXPECT_EQ(node, nullptr);
}

TEST(SceneBuilder, BoxFacesUseKludge0AndConeFacesKludge1) {
  // Box faces of side 0.01 (twice their area 2e-4, squared 4e-8) pass only the test of kludge 0.
  auto box = scenes::emptyEffect(1);
  box->box(nullptr, 0, 0.01, 0, 0.01, 0, 0.01);
  int faces = 0;
  for (const Polygon* n = box->bsp.object; n; n = n->back) faces++;
  EXPECT_EQ(faces, 6);
  // A cone of radius 0.01 and height 0.01: the pentagon (twice its area 4.8e-4) and the triangles (about
  // 1.5e-4) pass only the test of kludge 0, so with kludge 1 nothing is inserted; the list has all six.
  auto cone = scenes::emptyEffect(1);
  ListStream list;
  cone->cone(list.f, Vector(0, 0, 0), Vector(0, 0, 0.01), 0.01);
  EXPECT_EQ(cone->bsp.object, nullptr);
  EXPECT_EQ(cone->bsp.vert.length, 0);
  EXPECT_EQ(list.bytes().size(), 125u + 5 * 77);
}

TEST(SceneBuilder, ConeWritesAPentagonThenFiveTriangles) {
  auto effect = scenes::emptyEffect(1);
  ListStream list;
  effect->cone(list.f, Vector(0, 0, 0), Vector(0, 0, 1), 0.5);
  std::vector<uint8_t> bytes = list.bytes();
  ASSERT_EQ(bytes.size(), 125u + 5 * 77);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 5);
  for (int t = 0; t < 5; t++) {
    EXPECT_EQ(bytes[125 + t * 77], 1);
    EXPECT_EQ(bytes[125 + t * 77 + 1], 3);
    EXPECT_EQ(doubleAt(bytes, 125 + t * 77 + 5 + 16), 0.0);  // the apex at base comes first
  }
  // Ring point 1 lies at the angle 2 * 0.6283184, a hair short of 72 degrees.
  EXPECT_EQ(doubleAt(bytes, 5 + 24), 0.5 * std::cos(2 * 0.6283184));
  // The ring comes first, then the apex; the sides' cuts through one another may add near copies.
  ASSERT_GE(effect->bsp.vert.length, 6);
  EXPECT_EQ(effect->bsp.vert[5], Vector(0, 0, 0));
  // The pentagon faces up, every side faces away from the axis and down.
  const Polygon* root = effect->bsp.object;
  ASSERT_NE(root, nullptr);
  expectVector(root->pos.v[0], 0, 0, 1);
  int sides = 0;
  std::vector<const Polygon*> open = {root->front, root->back};
  while (!open.empty()) {
    const Polygon* n = open.back();
    open.pop_back();
    if (!n) continue;
    Vector centre;
    for (const Vector& c : corners(effect->bsp, n)) centre += c;
    centre = centre / n->vert.length;
    EXPECT_GT(n->pos.v[0][0] * centre[0] + n->pos.v[0][1] * centre[1], 0);
    EXPECT_LT(n->pos.v[0][2], 0);
    sides++;
    open.push_back(n->front);
    open.push_back(n->back);
  }
  EXPECT_EQ(sides, 5);
}

}  // namespace
