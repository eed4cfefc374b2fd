// The renderer: projection, clipping to the view pyramid, depth slices and the back-to-front walk.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "bsp/bsp.h"
#include "platform/pc.h"
#include "tests/bsp/scene_make.h"

namespace {

TempVertex corner(double depth, double up, double right, double texX = 0, double texY = 0) {
  TempVertex t;
  t.pos = Vector(depth, up, right);
  t.x = t.y = 0;
  t.texX = texX;
  t.texY = texY;
  return t;
}

void fill(Array<TempVertex>& list, const std::vector<TempVertex>& corners) {
  list.setLength(0);
  for (const TempVertex& t : corners) list.append(t);
}

class Renderer : public ::testing::Test {
 protected:
  void SetUp() override { fpu_mask_all_exceptions(); }
};

TEST_F(Renderer, PlaneClipBridgeIsReprojectedWithItsTextureCoordinates) {
  Array<TempVertex> source, dest;
  fill(source, {corner(1, 0, 0, 0), corner(1, 0, 3, 30)});
  clipToPlaneThroughZero(dest, Vector(1, 0, -1), source);
  ASSERT_EQ(dest.length, 3);
  const TempVertex& bridge = dest[0];
  EXPECT_DOUBLE_EQ(bridge.pos.v[0], 1);
  EXPECT_DOUBLE_EQ(bridge.pos.v[1], 0);
  EXPECT_DOUBLE_EQ(bridge.pos.v[2], 1);
  EXPECT_DOUBLE_EQ(bridge.texX, 10);
  EXPECT_DOUBLE_EQ(bridge.x, 640);
  EXPECT_DOUBLE_EQ(bridge.y, 200);
  EXPECT_DOUBLE_EQ(dest[1].pos.v[2], 0);  // the inside corner, in its place
  EXPECT_DOUBLE_EQ(dest[2].pos.v[2], 1);  // the bridge back out
}

TEST_F(Renderer, CornerOnAPlaneIsOutsideAndComesBackAsBridges) {
  Array<TempVertex> source, dest;
  // Triangle whose corner 1 lies on the right plane (right = depth): both neighbours are inside.
  fill(source, {corner(2, 0, 0), corner(2, 1, 2), corner(2, -1, 0)});
  clipToPlaneThroughZero(dest, Vector(1, 0, -1), source);
  ASSERT_EQ(dest.length, 4);
  EXPECT_DOUBLE_EQ(dest[0].pos.v[1], -1);
  EXPECT_DOUBLE_EQ(dest[1].pos.v[1], 0);
  for (int k : {2, 3}) {
    EXPECT_DOUBLE_EQ(dest[k].pos.v[1], 1) << k;
    EXPECT_DOUBLE_EQ(dest[k].pos.v[2], 2) << k;
    EXPECT_DOUBLE_EQ(dest[k].x, 640) << k;
  }
  // Between two outside corners it is dropped.
  fill(source, {corner(2, 0, 3), corner(2, 1, 2), corner(2, -1, 3)});
  clipToPlaneThroughZero(dest, Vector(1, 0, -1), source);
  EXPECT_EQ(dest.length, 0);
  // As the last corner, where the walk starts, it is outside too: after an outside first corner it comes
  // back once, as the bridge from the inside corner before it.
  fill(source, {corner(2, 0, 3), corner(2, -1, 0), corner(2, 1, 2)});
  clipToPlaneThroughZero(dest, Vector(1, 0, -1), source);
  ASSERT_EQ(dest.length, 3);
  EXPECT_DOUBLE_EQ(dest[0].pos.v[1], -1.0 / 3);  // bridge from corner 0 to corner 1, on the plane
  EXPECT_DOUBLE_EQ(dest[0].pos.v[2], 2);
  EXPECT_DOUBLE_EQ(dest[1].pos.v[1], -1);
  EXPECT_DOUBLE_EQ(dest[2].pos.v[1], 1);
  EXPECT_DOUBLE_EQ(dest[2].x, 640);
  // After an inside first corner it comes first, as a bridge, re-projected.
  fill(source, {corner(2, -1, 0), corner(2, 0, 0), corner(2, 1, 2)});
  clipToPlaneThroughZero(dest, Vector(1, 0, -1), source);
  ASSERT_EQ(dest.length, 4);
  EXPECT_DOUBLE_EQ(dest[0].pos.v[1], 1);
  EXPECT_DOUBLE_EQ(dest[0].x, 640);
  EXPECT_DOUBLE_EQ(dest[1].pos.v[1], -1);
}

TEST_F(Renderer, DepthCutBridgeGoesToBothPartsAndProjects) {
  Array<TempVertex> source, nearPart, farPart;
  fill(source, {corner(1, 0, 0, 0), corner(5, 0, 0, 40)});
  clipAlongX(nearPart, farPart, 2, source);
  // Near part: bridge, the near corner, bridge; far part: the far corner, bridge, bridge.
  ASSERT_EQ(nearPart.length, 3);
  ASSERT_EQ(farPart.length, 3);
  EXPECT_DOUBLE_EQ(nearPart[1].pos.v[0], 1);
  EXPECT_DOUBLE_EQ(farPart[0].pos.v[0], 5);
  for (const TempVertex* b : {&nearPart[0], &nearPart[2], &farPart[1], &farPart[2]}) {
    EXPECT_DOUBLE_EQ(b->pos.v[0], 2);
    EXPECT_DOUBLE_EQ(b->texX, 10);
  }
  // Projection of a bridge: (depth 2, up 0.5, right -1) lands on (160, 120).
  fill(source, {corner(1, 0.25, -0.5), corner(3, 0.75, -1.5)});
  clipAlongX(nearPart, farPart, 2, source);
  EXPECT_DOUBLE_EQ(nearPart[0].pos.v[1], 0.5);
  EXPECT_DOUBLE_EQ(nearPart[0].x, 160);
  EXPECT_DOUBLE_EQ(nearPart[0].y, 120);
}

// Depth ranges of the slices that sliceByDepth hands on, in order.
std::vector<std::pair<double, double>> slices(const std::vector<TempVertex>& polygon) {
  Array<TempVertex> a, b, c;
  fill(a, polygon);
  std::vector<std::pair<double, double>> out;
  sliceByDepth(a, b, c, [&](Array<TempVertex>& s) {
    double lo = s[0].pos.v[0], hi = lo;
    for (int k = 1; k < s.length; k++) {
      lo = std::min(lo, s[k].pos.v[0]);
      hi = std::max(hi, s[k].pos.v[0]);
    }
    out.push_back({lo, hi});
  });
  return out;
}

// A floor-like quad between two depths, wide enough to stay a polygon in every slice.
std::vector<TempVertex> quad(double nearDepth, double farDepth) {
  return {corner(nearDepth, -1, -1), corner(nearDepth, -1, 1), corner(farDepth, -1, 1), corner(farDepth, -1, -1)};
}

TEST_F(Renderer, PolygonFromDepth2To10IsCutInto14SlicesFarthestFirst) {
  auto s = slices(quad(2, 10));
  ASSERT_EQ(s.size(), 14u);
  EXPECT_DOUBLE_EQ(s[0].second, 10);
  EXPECT_NEAR(s[0].first, 1 / (0.03 * 4), 1e-12);
  for (int k = 1; k < 13; k++) {
    EXPECT_NEAR(s[k].first, 1 / (0.03 * (k + 4)), 1e-12) << k;
    EXPECT_NEAR(s[k].second, 1 / (0.03 * (k + 3)), 1e-12) << k;
  }
  EXPECT_DOUBLE_EQ(s[13].first, 2);
  EXPECT_NEAR(s[13].second, 1 / (0.03 * 16), 1e-12);
}

TEST_F(Renderer, SingleSliceCases) {
  // All corners between 1/0.06 and 1/0.03: drawn whole after the loop.
  auto whole = slices(quad(17, 33));
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_DOUBLE_EQ(whole[0].first, 17);
  EXPECT_DOUBLE_EQ(whole[0].second, 33);
  // Farthest corner beyond 1/0.03: one slice however near the nearest corner is.
  auto far = slices(quad(0.5, 40));
  ASSERT_EQ(far.size(), 1u);
  EXPECT_DOUBLE_EQ(far[0].first, 0.5);
  EXPECT_DOUBLE_EQ(far[0].second, 40);
}

TEST_F(Renderer, PolygonWithin0_00001OfTheEyeVanishes) {
  EXPECT_TRUE(slices(quad(0.00001, 3)).empty());
  EXPECT_FALSE(slices(quad(0.0000101, 0.0000102)).empty());
}

// The walk order: a root R behind the eye (never drawn itself) with a front wall F at depth 4 and a back
// wall B at depth 6, both covering the screen centre; the later one drawn shows there.
class WalkOrder : public Renderer {
 protected:
  BSPObject bsp;
  static constexpr pixel kFront = 0x1111, kBack = 0x2222, kRoot = 0x3333;

  // The root's plane: normal `normal` through `point`.
  pixel centreAfterDrawing(Vector normal, Vector point) {
    Polygon* root = makePolygon(bsp, {Vector(-10, 1, 1), Vector(-10, 1, -1), Vector(-10, -1, -1)}, normal, plain(kRoot));
    root->pos.offset = point;
    root->front = wallFacingOrigin(bsp, 4, 1, kFront);
    root->back = wallFacingOrigin(bsp, 6, 1, kBack);
    bsp.object = root;
    std::fill(bigBuffer, bigBuffer + kBigPixels, 0);
    Transform eye = eyeAt(Vector(0, 0, 0), Vector(1, 0, 0));
    bsp.draw(eye);
    return bigBuffer[200 * kBigWidth + 320];
  }
};

TEST_F(WalkOrder, EyeInFrontOfTheRootDrawsBackThenFront) {
  EXPECT_EQ(centreAfterDrawing(Vector(0, 0, 1), Vector(0, 0, -1)), kFront);
}

TEST_F(WalkOrder, EyeInTheRootsPlaneDrawsFrontThenBack) {
  EXPECT_EQ(centreAfterDrawing(Vector(0, 0, 1), Vector(0, 0, 0)), kBack);
}

TEST_F(WalkOrder, RootSeenFromBehindDrawsFrontThenBack) {
  EXPECT_EQ(centreAfterDrawing(Vector(0, 0, 1), Vector(0, 0, 1)), kBack);
}

TEST_F(Renderer, DrawTransformsEveryVertexAndSkipsWhatIsOutOfView) {
  BSPObject bsp;
  Polygon* behind = wallFacingOrigin(bsp, -3, 1, 0x4444);
  behind->pos.v[0] = Vector(1, 0, 0);  // faces the eye from behind it
  behind->pos.offset = Vector(-3, 0, 0);
  behind->front = wallFacingOrigin(bsp, 4, 1, 0x5555);
  behind->front->front = makePolygon(bsp, {Vector(5, 20, 1), Vector(5, 20, -1), Vector(5, 18, -1), Vector(5, 18, 1)},
                                     Vector(-1, 0, 0), plain(0x6666));  // beside the view
  bsp.object = behind;
  std::fill(bigBuffer, bigBuffer + kBigPixels, 0);
  Transform eye = eyeAt(Vector(0, 0, 0), Vector(1, 0, 0));
  bsp.draw(eye);
  for (int i = 0; i < bsp.vert.length; i++) {
    Vector local = eye.toLocal(bsp.vert[i]);
    EXPECT_EQ(bsp.transformedVert[i], local) << i;
  }
  int counts[3] = {0, 0, 0};
  for (int k = 0; k < kBigPixels; k++) {
    if (bigBuffer[k] == 0x4444) counts[0]++;
    if (bigBuffer[k] == 0x5555) counts[1]++;
    if (bigBuffer[k] == 0x6666) counts[2]++;
  }
  EXPECT_EQ(counts[0], 0);
  EXPECT_GT(counts[1], 0);
  EXPECT_EQ(counts[2], 0);
}

TEST_F(Renderer, DegenerateDepthsAndValuesDoNotStopTheDrawing) {
  // A corner at the eye (0 / 0 on projection), corners behind it, and vertices that are not numbers or
  // infinite: none of them reaches the rasteriser, and the polygon beside them is still drawn.
  const double inf = HUGE_VAL, nan = std::nan("");
  BSPObject bsp;
  Polygon* atEye = makePolygon(bsp, {Vector(0, 0, 0), Vector(4, 1, -1), Vector(4, -1, -1)}, Vector(0, 0, 1), plain(1));
  Polygon* behind = wallFacingOrigin(bsp, -0.5, 2, 2);
  behind->pos.v[0] = Vector(1, 0, 0);
  behind->pos.offset = Vector(-0.5, 0, 0);
  Polygon* odd = wallFacingOrigin(bsp, 4, 1, 3);
  bsp.vert[odd->vert[0].id] = Vector(nan, 1, 1);
  bsp.vert[odd->vert[2].id] = Vector(inf, -inf, -1);
  Polygon* wall = wallFacingOrigin(bsp, 6, 1, 0x7777);
  atEye->front = behind;
  behind->front = odd;
  odd->front = wall;
  bsp.object = atEye;
  std::fill(bigBuffer, bigBuffer + kBigPixels, 0);
  Transform eye = eyeAt(Vector(0, 0, 0), Vector(1, 0, 0));
  bsp.draw(eye);
  EXPECT_EQ(bigBuffer[200 * kBigWidth + 320], 0x7777);
  for (int k = 0; k < kBigPixels; k++) {
    if (bigBuffer[k] == 0 || bigBuffer[k] == 0x7777 || bigBuffer[k] == 1 || bigBuffer[k] == 3) continue;
    ADD_FAILURE() << "pixel " << k << " is " << bigBuffer[k];
    break;
  }
}

TEST_F(Renderer, WallAtDepth4CoversTheProjectedSquare) {
  // Half-size 1 at depth 4: 80 pixels either side of the centre.
  BSPObject bsp;
  bsp.object = wallFacingOrigin(bsp, 4, 1, 0x7777);
  std::fill(bigBuffer, bigBuffer + kBigPixels, 0);
  Transform eye = eyeAt(Vector(0, 0, 0), Vector(1, 0, 0));
  bsp.draw(eye);
  EXPECT_EQ(bigBuffer[121 * kBigWidth + 240], 0x7777);
  EXPECT_EQ(bigBuffer[280 * kBigWidth + 399], 0x7777);
  EXPECT_EQ(bigBuffer[120 * kBigWidth + 300], 0);
  EXPECT_EQ(bigBuffer[281 * kBigWidth + 300], 0);
  EXPECT_EQ(bigBuffer[200 * kBigWidth + 239], 0);
  EXPECT_EQ(bigBuffer[200 * kBigWidth + 400], 0);
}

TEST_F(Renderer, AWallBeyondEveryEdgeIsClippedToTheWholeScreen) {
  // Half-size 10 at depth 1: the view pyramid cuts it on all four sides. With the eye at the origin
  // looking along +x, column c samples world y = (320 - (c + 2047/2048)) / 320 and row r world
  // z = (200 - r) / 320; the wall's texel coordinates are texX = 304 - 30 z and texY = 304 - 30 y
  // (4 texels of margin from the corner at y = z = 10).
  BSPObject bsp;
  bsp.object = makePolygon(bsp, {Vector(1, 10, 10), Vector(1, 10, -10), Vector(1, -10, -10), Vector(1, -10, 10)},
                           Vector(-1, 0, 0), [](int x, int y) { return pixel(x + 608 * y); });
  std::fill(bigBuffer, bigBuffer + kBigPixels, 0);
  Transform eye = eyeAt(Vector(0, 0, 0), Vector(1, 0, 0));
  bsp.draw(eye);
  int unwritten = 0;
  for (int k = kBigWidth; k < kBigPixels; k++) unwritten += bigBuffer[k] == 0;
  EXPECT_EQ(unwritten, 0);
  auto texel = [](int col, int row) { return pixel(col + 608 * row); };
  EXPECT_EQ(bigBuffer[2 * kBigWidth + 2], texel(285, 274));  // texX 285.44, texY 274.28
  EXPECT_EQ(bigBuffer[2 * kBigWidth + 636], texel(285, 333));  // texY 333.72
  EXPECT_EQ(bigBuffer[397 * kBigWidth + 2], texel(322, 274));  // texX 322.47
  EXPECT_EQ(bigBuffer[397 * kBigWidth + 636], texel(322, 333));

  // A wall on the left and a floor, both reaching from behind the eye to depth 10: the left and the bottom
  // plane keep their parts from depth 2 and 1.6 on, and they are drawn; without those planes the other
  // three would leave them a corner at the eye, and they would vanish.
  BSPObject side, floor;
  side.object = makePolygon(side, {Vector(-5, 2, 1), Vector(-5, 2, -1), Vector(10, 2, -1), Vector(10, 2, 1)},
                            Vector(0, -1, 0), plain(0x1111));
  floor.object = makePolygon(floor, {Vector(-5, 2, -1), Vector(-5, -2, -1), Vector(10, -2, -1), Vector(10, 2, -1)},
                             Vector(0, 0, 1), plain(0x2222));
  std::fill(bigBuffer, bigBuffer + kBigPixels, 0);
  side.draw(eye);
  EXPECT_EQ(bigBuffer[200 * kBigWidth + 100], 0x1111);  // right -2 at depth 2.9
  floor.draw(eye);
  EXPECT_EQ(bigBuffer[390 * kBigWidth + 320], 0x2222);  // up -1 at depth 1.68
}

}  // namespace
