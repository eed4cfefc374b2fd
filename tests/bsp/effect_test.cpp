// The scene effect: clear colours, the camera's choice and flight, the 2x2 average, the tint of scene 0,
// the ray test, and a golden frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "bsp/bsp.h"
#include "platform/pc.h"
#include "tests/bsp/scene_bytes.h"
#include "tests/bsp/scene_make.h"
#include "tests/support/scripted_rand.h"

namespace {

class Effect : public ::testing::Test {
 protected:
  void SetUp() override { fpu_mask_all_exceptions(); }

  // An effect read from the 5-byte empty scene.
  static BspEffect* emptyEffect(int which) {
    MemFile in(Bytes().i32(0).u8(0));
    return new BspEffect(which, in.f);
  }
};

TEST_F(Effect, SceneWithoutTreeShowsOnlyItsClearColour) {
  for (int which : {0, 1}) {
    BspEffect* e = emptyEffect(which);
    std::fill(buffer, buffer + kScreenPixels, 0x1234);
    e->exec(1.0, 1);
    pixel expected = which == 0 ? 0xFF18 : 0xFFFF;
    int wrong = 0;
    for (int k = 0; k < kScreenPixels; k++) wrong += buffer[k] != expected;
    EXPECT_EQ(wrong, 0) << "scene " << which;
    delete e;
  }
}

TEST_F(Effect, CameraStandsStillOnResetAndFlies0_8UnitsPerSecond) {
  BspEffect* e = emptyEffect(1);
  std::srand(99);
  e->exec(10.0, 1);
  Vector start = e->eye.offset, forward = e->eye.v[0];
  EXPECT_NEAR(forward.length(), 1, 1e-12);
  e->exec(10.5, 0);
  Vector moved = e->eye.offset - start;
  EXPECT_NEAR(moved.length(), 0.4, 1e-12);
  EXPECT_NEAR(moved.dot(forward), 0.4, 1e-12);
  EXPECT_EQ(e->lastT, 10.5);
  delete e;
}

// Draws R1 to R8 of one camera try, each a different value so that two swapped draws show, and the
// camera they give, worked out by hand:
// theta = 0.25 x 2 x 3.141592 = 1.570796, 3.267949e-7 short of pi/2: fwd = (1 - 5.3e-14, 3.267949e-7,
// -0.5 x 0.1), of length sqrt(1.0025) = 1.00124922, so v[0] = (0.99875234, 3.263872e-7, -0.04993762).
// up = (0.125 / 4, 0.375 / 4, 1) = (0.03125, 0.09375, 1); fwd x up = (3.267949e-7 + 0.05 x 0.09375,
// -0.05 x 0.03125 - 1, 0.09375 - 3.267949e-7 x 0.03125) = (0.00468783, -1.0015625, 0.09374999), of
// length 1.00595153, so v[2] = (0.00466009, -0.99563694, 0.09319534); v[1] = v[2] x v[0]
// = (0.04971971, 0.09331177, 0.99439472).
// J = (0.625 / 8, 0.875 / 8, 0.75 / 16) = (0.078125, 0.109375, 0.046875); offset = -6 (v[0] + J)
// + (0, 0, 0.5 - 0.1875) = -6 (1.07687734, 0.10937533, -0.00306262) + (0, 0, 0.3125)
// = (-6.46126403, -0.65625196, 0.33087570).
const std::vector<int> kTryDraws = {drawOf(0.25),  drawOf(0.5),   drawOf(0.125), drawOf(0.375),
                                    drawOf(0.625), drawOf(0.875), drawOf(0.75),  drawOf(0.1875)};
const Vector kTryForward(0.9987523388777913, 3.263871673318e-7, -0.04993761694389223);
const Vector kTryUp(0.04971970562603403, 0.09331177279288643, 0.9943947223968504);
const Vector kTryRight(0.004660092123763320, -0.9956369383757024, 0.09319533509385450);
const Vector kTryOffset(-6.461264033266748, -0.6562519583230040, 0.3308757016633534);

void expectNear(const Vector& got, const Vector& want, const char* what) {
  for (int k = 0; k < 3; k++)
    EXPECT_NEAR(got.v[k], want.v[k], 1e-12) << what << " component " << k << " of (" << got.v[0] << ", "
                                            << got.v[1] << ", " << got.v[2] << ")";
}

void expectTryCamera(const Transform& eye) {
  expectNear(eye.v[0], kTryForward, "forward v[0]");
  expectNear(eye.v[1], kTryUp, "up v[1]");
  expectNear(eye.v[2], kTryRight, "right v[2]");
  expectNear(eye.offset, kTryOffset, "offset");
}

std::vector<int> repeated(const std::vector<int>& draws, int times) {
  std::vector<int> out;
  for (int k = 0; k < times; k++) out.insert(out.end(), draws.begin(), draws.end());
  return out;
}

TEST_F(Effect, CameraFromEightRandomValuesAboutSixUnitsOut) {
  BspEffect* e = emptyEffect(0);
  RandScript script(kTryDraws);
  e->exec(0, 1);
  EXPECT_EQ(script.used(), 8u) << "a scene without a tree takes the first try of eight draws";
  expectTryCamera(e->eye);
  delete e;
}

// A closed room around the origin, walls facing inward: every forward view is blocked.
void closedRoom(BSPObject& bsp) {
  const double s = 50;
  std::vector<std::vector<Vector>> faces = {
      {Vector(s, s, s), Vector(s, s, -s), Vector(s, -s, -s), Vector(s, -s, s)},
      {Vector(-s, -s, s), Vector(-s, -s, -s), Vector(-s, s, -s), Vector(-s, s, s)},
      {Vector(-s, s, s), Vector(-s, s, -s), Vector(s, s, -s), Vector(s, s, s)},
      {Vector(s, -s, s), Vector(s, -s, -s), Vector(-s, -s, -s), Vector(-s, -s, s)},
      {Vector(-s, -s, s), Vector(-s, s, s), Vector(s, s, s), Vector(s, -s, s)},
      {Vector(-s, s, -s), Vector(-s, -s, -s), Vector(s, -s, -s), Vector(s, s, -s)},
  };
  std::vector<Vector> normals = {Vector(-1, 0, 0), Vector(1, 0, 0), Vector(0, -1, 0),
                                 Vector(0, 1, 0),  Vector(0, 0, -1), Vector(0, 0, 1)};
  // Inside the room is every wall's front side: each wall lies in front of the ones before.
  Polygon** place = &bsp.object;
  for (size_t k = 0; k < faces.size(); k++) {
    *place = makeBare(bsp, faces[k], normals[k], faces[k][0]);
    place = &(*place)->front;
  }
}

TEST_F(Effect, BlockedViewsAreRetriedUpToTheBoundKeepingTheLast) {
  // In a closed room every view is blocked: 1000 tries are drawn and the 1000th stands. Tries 1 to 999
  // and the 1001st each draw a camera of their own, so that keeping another one shows.
  BspEffect* e = emptyEffect(1);
  closedRoom(e->bsp);
  std::vector<int> draws = repeated(std::vector<int>(8, drawOf(0.5)), 999);
  draws.insert(draws.end(), kTryDraws.begin(), kTryDraws.end());
  std::vector<int> after = repeated(std::vector<int>(8, drawOf(0.0625)), 1);
  draws.insert(draws.end(), after.begin(), after.end());
  RandScript script(draws);
  e->exec(0, 1);
  EXPECT_EQ(script.used(), 8000u) << "1000 tries of eight draws";
  expectTryCamera(e->eye);
  delete e;
}

TEST_F(Effect, BlockedFirstViewIsRetriedAndTheFirstClearOneStands) {
  // A wall square at x = 0, |y| and |z| up to 1, facing -x. The first try looks along +x from
  // (-6.46, -0.66, 0.33) and meets the wall about 6.47 units out at (0, -0.66, 0.008): blocked. The
  // second, R1 = 0 and the rest 0.5, looks along fwd = (0, 1, -0.05), parallel to the wall's plane from
  // x = -6 x 0.5 / 8 = -0.375 on its front side: clear. Its v[0] = (0, 0.99875234, -0.04993762) and
  // offset = -6 (v[0] + (0.0625, 0.0625, 0.03125)) + (0, 0, 0.5 - 0.5) = (-0.375, -6.36751403, 0.11212570).
  BspEffect* e = emptyEffect(1);
  e->bsp.object = makeBare(e->bsp, {Vector(0, 1, 1), Vector(0, 1, -1), Vector(0, -1, -1), Vector(0, -1, 1)},
                           Vector(-1, 0, 0), Vector(0, 0, 0));
  std::vector<int> draws = kTryDraws;
  draws.push_back(drawOf(0));
  draws.insert(draws.end(), 7, drawOf(0.5));
  RandScript script(draws);
  e->exec(0, 1);
  EXPECT_EQ(script.used(), 16u) << "two tries of eight draws";
  expectNear(e->eye.v[0], Vector(0, 0.9987523388777913, -0.04993761694389223), "forward v[0]");
  expectNear(e->eye.offset, Vector(-0.375, -6.367514033266748, 0.1121257016633534), "offset");
  delete e;
}

TEST_F(Effect, TwoByTwoAverage) {
  struct Case {
    pixel a, b, c, d, out;
  };
  const std::vector<Case> cases = {
      {0xFFFF, 0, 0, 0xFFFF, 0xFFFF},  // a diagonal pattern is copied
      {0xFFFF, 0xFFFF, 0, 0, 0x7BEF},
      {0xF800, 0, 0, 0, 0x3800},
      {0, 0, 0, 0xFFFF, 0x39E7},
      {0x1234, 0x1234, 0x1234, 0x1234, 0x1234},
  };
  static pixel big[kBigPixels];
  static pixel small[kScreenPixels];
  for (size_t k = 0; k < cases.size(); k++) {
    int q = int(k) * 7 + 3, r = int(k) * 11 + 5;
    big[1280 * r + 2 * q] = cases[k].a;
    big[1280 * r + 2 * q + 1] = cases[k].b;
    big[1280 * r + 640 + 2 * q] = cases[k].c;
    big[1280 * r + 640 + 2 * q + 1] = cases[k].d;
  }
  average2x2(big, small);
  for (size_t k = 0; k < cases.size(); k++) {
    int q = int(k) * 7 + 3, r = int(k) * 11 + 5;
    EXPECT_EQ(small[320 * r + q], cases[k].out) << "case " << k;
  }
}

// The average as plainly stated: both masks summed over the four pixels, unless the diagonals agree.
pixel referenceAverage(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  if (a == d && b == c) return pixel(a);
  uint32_t redBlue = ((a & 0xF81F) + (b & 0xF81F) + (c & 0xF81F) + (d & 0xF81F)) & 0x3E07C;
  uint32_t green = ((a & 0x07E0) + (b & 0x07E0) + (c & 0x07E0) + (d & 0x07E0)) & 0x1F80;
  return pixel((redBlue | green) >> 2);
}

TEST_F(Effect, TwoByTwoAverageMatchesThePlainFormulaEverywhere) {
  static pixel big[kBigPixels];
  static pixel small[kScreenPixels];
  std::srand(17);
  // Random pixels, and a third of the blocks with agreeing diagonals.
  for (int k = 0; k < kBigPixels; k++) big[k] = pixel(std::rand());
  for (int k = 0; k < kScreenPixels; k += 3) {
    int r = k / 320, q = k % 320;
    big[1280 * r + 640 + 2 * q + 1] = big[1280 * r + 2 * q];
    big[1280 * r + 640 + 2 * q] = big[1280 * r + 2 * q + 1];
  }
  average2x2(big, small);
  int wrong = 0;
  for (int r = 0; r < 200; r++)
    for (int q = 0; q < 320; q++) {
      const pixel* p = big + 1280 * r + 2 * q;
      wrong += small[320 * r + q] != referenceAverage(p[0], p[1], p[640], p[641]);
    }
  EXPECT_EQ(wrong, 0);
}

// A one-node scene record: a horizontal polygon at height z whose texture is `width` x 1 of stride 8,
// texel x with green `greens[x]` and junk red and blue.
Bytes flatScene(double z, const std::vector<int>& greens) {
  Bytes b = squareVertices();
  b.u8(1).vec(0, 0, 1).vec(1, 0, 0).vec(0, 1, 0).vec(0, 0, z);
  b.i32(int32_t(greens.size())).i32(3).i32(1).i32(4);
  for (const CornerSpec& c : squareCorners()) b.i32(c.id).f64(c.texX).f64(c.texY);
  for (int g : greens) b.u16(uint16_t(0xA815 | (g << 5)));
  return b.u8(0).u8(0);
}

TEST_F(Effect, TintAtHeightMinusOneGivesTheListedColours) {
  // At height -1 the band term is 0 and the stripe factor exactly 1.
  MemFile in(flatScene(-1, {63, 60, 32, 10, 0}));
  BspEffect e(0, in.f);
  const pixel* t = e.bsp.object->tMap;
  EXPECT_EQ(t[0], 0xF718);
  EXPECT_EQ(t[1], 0xEEB7);
  EXPECT_EQ(t[2], 0x7B8C);
  EXPECT_EQ(t[3], 0x2103);
  EXPECT_EQ(t[4], 0);
  // The row tails (green 0 after reading) are tinted too: to 0.
  EXPECT_EQ(t[5], 0);
}

TEST_F(Effect, TintKeepsGreensJustBelowTheirNominalSteps) {
  MemFile in(flatScene(-1, {10, 20, 30, 40, 50, 60}));
  BspEffect e(0, in.f);
  const int expected[] = {8, 17, 26, 35, 44, 53};
  for (int k = 0; k < 6; k++) EXPECT_EQ((e.bsp.object->tMap[k] >> 5) & 63, expected[k]) << k;
}

// A node in a wall facing -y, rows running up: the centre of texel row y lies at height z0 + (y + 0.5) / 30.
// Six rows of two texels, green 63 and green 40 (junk red and blue), stride 8.
Bytes wallNode(double z0) {
  Bytes n;
  n.vec(0, -1, 0).vec(1, 0, 0).vec(0, 0, 1).vec(0, 0, z0);
  n.i32(2).i32(3).i32(6).i32(4);
  for (const CornerSpec& c : squareCorners()) n.i32(c.id).f64(c.texX).f64(c.texY);
  for (int y = 0; y < 6; y++) n.u16(uint16_t(0xA815 | (63 << 5))).u16(uint16_t(0x5000 | (40 << 5)));
  return n;
}

TEST_F(Effect, TintBandsEveryTexelByTheHeightOfItsCentreInEverySubtree) {
  // A root with a front and a back leaf, each a wall starting at another height. The expected colours
  // are worked out from z = z0 + (y + 0.5) / 30, w = (z + 1) + sin(3 (z + 1)), F = 0.75 + 0.25 |cos(10 w)|
  // and bright = G / 63 * F: for the root's row 0, z + 1 = 1/60, w = 0.066646, F = 0.94650, and green 63
  // gives red trunc(31 * 0.94650) = 29, green trunc(56.7 * 0.94650) = 53, blue trunc(24.8 * 0.94650) = 23.
  struct Node {
    double z0;
    pixel rows[6][2];
  };
  const Node nodes[3] = {
      {-1.0, {{0xEEB7, 0x944E}, {0xD615, 0x83CD}, {0xF718, 0x9C6F}, {0xC593, 0x7B8C}, {0xF6F8, 0x9C6F}, {0xE697, 0x942E}}},
      {0.2, {{0xDE35, 0x8BED}, {0xF6D8, 0x9C4F}, {0xF718, 0x9C6F}, {0xF6F8, 0x9C6F}, {0xEEB7, 0x944E}, {0xE676, 0x8C0E}}},
      {-0.55, {{0xD5F4, 0x83CD}, {0xEEB7, 0x942E}, {0xF6F8, 0x9C6F}, {0xF718, 0x9C6F}, {0xF718, 0x9C6F}, {0xF718, 0x9C6F}}},
  };
  Bytes b = squareVertices();
  b.u8(1).append(wallNode(nodes[0].z0));
  b.u8(1).append(wallNode(nodes[1].z0)).u8(0).u8(0);  // front leaf
  b.u8(1).append(wallNode(nodes[2].z0)).u8(0).u8(0);  // back leaf
  MemFile in(b);
  BspEffect e(0, in.f);
  const Polygon* tree[3] = {e.bsp.object, e.bsp.object->front, e.bsp.object->back};
  const char* names[3] = {"root", "front leaf", "back leaf"};
  for (int k = 0; k < 3; k++)
    for (int y = 0; y < 6; y++)
      for (int x = 0; x < 2; x++)
        EXPECT_EQ(tree[k]->tMap[(y << 3) + x], nodes[k].rows[y][x])
            << names[k] << " row " << y << " column " << x << " (height " << nodes[k].z0 + (y + 0.5) / 30 << ")";
}

TEST_F(Effect, TintCoversTheWholeRowStride) {
  BSPObject bsp;
  Polygon* p = makePolygon(bsp, {Vector(0, 0, -1), Vector(0.01, 0, -1), Vector(0.01, 0.01, -1)}, Vector(0, 0, 1),
                           plain(63 << 5));
  p->tMapWidth = 5;
  p->tMapWidthShift = 3;
  p->tMapHeight = 1;
  p->pos.v[1] = Vector(1, 0, 0);
  p->pos.v[2] = Vector(0, 1, 0);
  bsp.object = p;
  p->tint(bsp);
  for (int x = 0; x < 8; x++) EXPECT_EQ(p->tMap[x], 0xF718) << x;
  EXPECT_EQ(p->tMap[8], 63 << 5);  // the next row is not part of the texture
}

TEST_F(Effect, TintOfAFrameThatIsNotANumberGivesBlack) {
  // The reader takes any frame; at an infinite height sin and cos give no number, and each channel's
  // conversion gives the integer indefinite value 0x80000000, as on the x87: every texel comes out 0.
  for (double z : {HUGE_VAL, std::nan("")}) {
    MemFile in(flatScene(z, {63, 40}));
    BspEffect e(0, in.f);
    for (int x = 0; x < 8; x++) EXPECT_EQ(e.bsp.object->tMap[x], 0) << "height " << z << ", texel " << x;
  }
}

TEST_F(Effect, SceneOneKeepsItsColours) {
  MemFile in(flatScene(-1, {63, 60}));
  BspEffect e(1, in.f);
  EXPECT_EQ((e.bsp.object->tMap[0] >> 5) & 63, 63);
  EXPECT_EQ((e.bsp.object->tMap[1] >> 5) & 63, 60);
}

// The ray test on the unit square in z = 0 facing +z.
class RayTest : public Effect {
 protected:
  BSPObject bsp;
  Polygon* square = nullptr;

  void SetUp() override {
    Effect::SetUp();
    square = makePolygon(bsp, {Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0)}, Vector(0, 0, 1),
                         plain(0));
    square->pos.offset = Vector(0, 0, 0);
    bsp.object = square;
  }

  int ray(Vector origin, Vector direction) { return square->doesRayIntersect(bsp, origin, direction); }

  std::vector<Polygon*> spare;  // subtrees made by a test, unlinked and deleted at its end

  void TearDown() override {
    square->front = square->back = nullptr;
    for (Polygon* p : spare) delete p;
  }

  // A large square in the plane through `at` with normal n, corners counter-clockwise seen from its front.
  Polygon* screen(Vector at, Vector n) {
    Vector a = std::fabs(n.v[2]) > 0.5 ? Vector(1, 0, 0) : Vector(0, 0, 1);
    Vector u = a * 100, w = n.cross(a) * 100;
    spare.push_back(makeBare(bsp, {at - u - w, at + u - w, at + u + w, at - u + w}, n, at));
    return spare.back();
  }

  // A square of side 0.1 at `at` in a horizontal plane facing +z.
  Polygon* small(Vector at) {
    Vector u(0.1, 0, 0), w(0, 0.1, 0);
    spare.push_back(makeBare(bsp, {at, at + u, at + u + w, at + w}, Vector(0, 0, 1), at));
    return spare.back();
  }

  // A node that must not be visited: in the plane z = -0.5, which the rays of these tests cross, with a
  // corner list that has a length but no storage, so that visiting it ends the process.
  Polygon* trap() {
    Polygon* t = screen(Vector(0, 0, -0.5), Vector(0, 0, 1));
    std::free(t->vert.data);
    t->vert.data = nullptr;
    return t;
  }
};

TEST_F(RayTest, UnitSquareWithoutSubtrees) {
  EXPECT_EQ(ray(Vector(0.5, 0.5, 1), Vector(0, 0, -1)), 1);
  EXPECT_EQ(ray(Vector(0.5, 0, 1), Vector(0, 0, -1)), 1);  // exactly on the first edge
  EXPECT_EQ(ray(Vector(2, 0.5, 1), Vector(0, 0, -1)), 0);
  EXPECT_EQ(ray(Vector(-0.5, 0.5, 1), Vector(0, 0, -1)), 0);  // outside the closing edge alone
  EXPECT_EQ(ray(Vector(0.5, 0.5, 1), Vector(0, 0, 1)), 0);
  EXPECT_EQ(ray(Vector(0.5, 0.5, 1), Vector(1, 0, 0)), 0);
  EXPECT_EQ(ray(Vector(0.5, 0.5, 0), Vector(0, 0, -1)), 0);  // starts in the plane
}

TEST_F(RayTest, MissVisitsFrontThenBack) {
  Polygon* below = screen(Vector(0, 0, -0.5), Vector(0, 0, 1));
  square->back = below;
  EXPECT_EQ(ray(Vector(2, 0.5, 1), Vector(0, 0, -1)), 1);  // found in the back subtree
  square->back = nullptr;
  square->front = below;
  EXPECT_EQ(ray(Vector(2, 0.5, 1), Vector(0, 0, -1)), 1);  // and in the front subtree
  // A front subtree that the ray crosses but misses, then the back subtree.
  square->front = small(Vector(5, 5, -0.25));
  EXPECT_EQ(ray(Vector(2, 0.5, 1), Vector(0, 0, -1)), 0);
  square->back = below;
  EXPECT_EQ(ray(Vector(2, 0.5, 1), Vector(0, 0, -1)), 1);
  // The order: once the front subtree has given 1, the back subtree is not visited.
  square->front = below;
  square->back = trap();
  EXPECT_EXIT(std::exit(ray(Vector(2, 0.5, 1), Vector(0, 0, -1)) == 1 ? 0 : 2), ::testing::ExitedWithCode(0), "")
      << "the back subtree was visited before or after a hit in the front subtree";
  // A hit on the node itself visits neither subtree.
  square->front = trap();
  EXPECT_EXIT(std::exit(ray(Vector(0.5, 0.5, 1), Vector(0, 0, -1)) == 1 ? 0 : 2), ::testing::ExitedWithCode(0), "")
      << "a subtree was visited after a hit on the node";
}

TEST_F(RayTest, TolerancesOnTheRayParameterTheParallelPlaneAndTheOriginsDistance) {
  Polygon* above = screen(Vector(0, 0, 2), Vector(0, 0, -1));  // met by a ray going up
  Polygon* below = screen(Vector(0, 0, -2), Vector(0, 0, 1));  // met by a ray going down
  struct Case {
    double originZ;
    Vector direction;
    Polygon *front, *back;
    int expected;
    const char* what;
  };
  const Case cases[] = {
      {2e-5, Vector(0, 0, -1), nullptr, nullptr, 1, "s = 2e-5 is ahead"},
      {0.5e-5, Vector(0, 0, -1), nullptr, nullptr, 0, "s = 0.5e-5 is not"},
      {2e-5, Vector(0, 0, -4), nullptr, nullptr, 0, "s counts lengths of the direction: 0.5e-5"},
      {2e-5, Vector(0.05, 0, -4e-6), nullptr, nullptr, 0, "|denom| 4e-6: parallel, although s = 5 would hit"},
      {2e-5, Vector(0.05, 0, -2e-5), nullptr, nullptr, 1, "|denom| 2e-5: crossed at s = 1"},
      {2e-5, Vector(0, 0, 1), nullptr, above, 0, "2e-5 in front: the back subtree is not asked"},
      {0.5e-5, Vector(0, 0, 1), nullptr, above, 1, "0.5e-5 in front: in the plane, both are asked"},
      {-2e-5, Vector(0, 0, -1), below, nullptr, 0, "2e-5 behind: the front subtree is not asked"},
      {-0.5e-5, Vector(0, 0, -1), below, nullptr, 1, "0.5e-5 behind: in the plane, both are asked"},
  };
  for (const Case& c : cases) {
    square->front = c.front;
    square->back = c.back;
    EXPECT_EQ(ray(Vector(0.5, 0.5, c.originZ), c.direction), c.expected) << c.what;
  }
}

TEST_F(RayTest, RayThatDoesNotCrossThePlaneVisitsOnlyTheOriginsSide) {
  Polygon* above = screen(Vector(0, 0, 2), Vector(0, 0, -1));
  Polygon* side = screen(Vector(3, 0, 0), Vector(-1, 0, 0));
  square->back = above;
  EXPECT_EQ(ray(Vector(0.5, 0.5, 1), Vector(0, 0, 1)), 0);
  square->back = nullptr;
  square->front = above;
  EXPECT_EQ(ray(Vector(0.5, 0.5, 1), Vector(0, 0, 1)), 1);
  square->front = nullptr;
  square->back = side;
  EXPECT_EQ(ray(Vector(0.5, 0.5, 1), Vector(1, 0, 0)), 0);
  square->back = nullptr;
  square->front = side;
  EXPECT_EQ(ray(Vector(0.5, 0.5, 1), Vector(1, 0, 0)), 1);
  // From the back side only the back subtree is asked.
  square->front = nullptr;
  square->back = screen(Vector(0, 0, -2), Vector(0, 0, 1));
  EXPECT_EQ(ray(Vector(0.5, 0.5, -1), Vector(0, 0, -1)), 1);
}

TEST_F(Effect, DeepestTreeTheReaderTakesIsTintedSearchedDrawnAndFreed) {
  // A chain of front children as deep as the reader allows: every walk over it recurses that deep.
  Bytes bytes = squareVertices();
  Bytes node = nodeFields(1, 3, 1, {{0, 4, 4}, {1, 5, 4}, {2, 5, 5}});
  for (int k = 0; k < kMaxTreeDepth; k++) bytes.u8(1).append(node);
  // The last node's empty front, then the empty back of every node from the last up to the root.
  for (int k = 0; k <= kMaxTreeDepth; k++) bytes.u8(0);
  MemFile in(bytes);
  BspEffect* e = new BspEffect(0, in.f);
  int depth = 0;
  for (Polygon* p = e->bsp.object; p; p = p->front) depth++;
  EXPECT_EQ(depth, kMaxTreeDepth);
  e->exec(0, 1);
  e->exec(0.5, 0);
  delete e;
}

// A small scene of textured walls and a floor, seen from a fixed camera.
TEST_F(Effect, GoldenFrame) {
  BspEffect* e = emptyEffect(0);
  BSPObject& bsp = e->bsp;
  auto checker = [](pixel a, pixel b) {
    return [a, b](int x, int y) { return ((x / 6 + y / 6) & 1) ? a : b; };
  };
  Polygon* floor = makePolygon(bsp, {Vector(-3, -3, -1), Vector(3, -3, -1), Vector(3, 3, -1), Vector(-3, 3, -1)},
                               Vector(0, 0, 1), checker(0x8410, 0xC618));
  Polygon* wall = makePolygon(bsp, {Vector(2, 1, 1), Vector(2, 1, -1), Vector(2, -1, -1), Vector(2, -1, 1)},
                              Vector(-1, 0, 0), checker(0xF800, 0x07E0));
  Polygon* post = makePolygon(bsp, {Vector(1, 0.8, 0.5), Vector(1, 0.8, -1), Vector(1, 0.4, -1), Vector(1, 0.4, 0.5)},
                              Vector(-1, 0, 0), checker(0x001F, 0xFFE0));
  floor->front = wall;
  wall->front = post;
  bsp.object = floor;
  e->eye = eyeAt(Vector(-3, 0.3, 0.2), Vector(1, -0.1, -0.15));
  e->lastT = 2;
  e->exec(2, 0);
  uint64_t hash = 1469598103934665603ull;
  int background = 0;
  for (int k = 0; k < kScreenPixels; k++) {
    hash = (hash ^ buffer[k]) * 1099511628211ull;
    background += buffer[k] == 0xFF18;
  }
  EXPECT_GT(background, 0);
  EXPECT_LT(background, kScreenPixels * 3 / 4);
  EXPECT_EQ(hash, 9784855058522518806ull);
  delete e;
}

}  // namespace
