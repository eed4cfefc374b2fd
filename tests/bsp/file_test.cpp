// Scene records: reading, writing back, the texture stream, and malformed records.
#include <gtest/gtest.h>

#include <string>

#include "bsp/bsp.h"
#include "platform/pc.h"
#include "tests/bsp/scene_bytes.h"

namespace {

// Builds scene records in memory byte by byte, feeds them to the reader through a MemFile, and
// checks the resulting tree and the stream position left behind. The round-trip tests pass what
// was loaded to save and compare the output with the expected bytes, which holds reader and writer
// to one layout. Later tests drive malformed records through the BspEffect constructor in a child
// process, which must exit with code 1 and a matching message. Those records come from a table of
// cases, many of them a valid one-polygon record cut short or given one bad field.
class SceneFile : public ::testing::Test {
 protected:
  void SetUp() override { fpu_mask_all_exceptions(); }
};

// A BSPObject pointer picks the overload of save that writes the vertex list before the tree; a
// Polygon pointer picks the one that writes a subtree alone.
std::vector<uint8_t> saved(BSPObject& obj) {
  return written([&](FILE* f) { save(&obj, f); });
}

TEST_F(SceneFile, EmptySceneIsFiveBytesBothWays) {
  Bytes bytes;
  bytes.i32(0).u8(0);
  MemFile in(bytes);
  BSPObject obj;
  load(&obj, in.f);
  EXPECT_EQ(obj.vert.length, 0);
  EXPECT_EQ(obj.transformedVert.length, 0);
  EXPECT_EQ(obj.object, nullptr);
  EXPECT_EQ(in.position(), 5);
  EXPECT_EQ(saved(obj), bytes.b);
}

TEST_F(SceneFile, OnePolygonSceneReadsAndWritesTheSameBytes) {
  Bytes bytes = squareVertices();
  // The node has a picture 3 texels wide, a stride of 1 << 3 = 8 and 2 rows; the two zero tags
  // behind it are its empty front and back.
  bytes.u8(1).append(nodeFields(3, 3, 2, squareCorners())).u8(0).u8(0);
  MemFile in(bytes);
  BSPObject obj;
  load(&obj, in.f);
  ASSERT_EQ(obj.vert.length, 4);
  EXPECT_EQ(obj.transformedVert.length, 4);
  EXPECT_EQ(obj.vert[2].v[0], 1);
  EXPECT_EQ(obj.vert[2].v[1], 1);
  Polygon* p = obj.object;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->front, nullptr);
  EXPECT_EQ(p->back, nullptr);
  EXPECT_EQ(p->pos.v[0].v[2], 1);
  EXPECT_EQ(p->pos.v[1].v[0], 1);
  EXPECT_EQ(p->pos.v[2].v[1], 1);
  EXPECT_EQ(p->tMapWidth, 3);
  EXPECT_EQ(p->tMapWidthShift, 3);
  EXPECT_EQ(p->tMapHeight, 2);
  ASSERT_EQ(p->vert.length, 4);
  EXPECT_EQ(p->vert.allocLength, 4);
  EXPECT_EQ(p->vert[1].id, 1);
  EXPECT_EQ(p->vert[1].texX, 34);
  EXPECT_EQ(p->vert[1].texY, 4);
  // Rows lie a stride apart, not a width apart: row 1, column 2 is index 8 + 2 = 10, and its texel
  // is 0x100 + 16 + 2 = 0x112.
  EXPECT_EQ(p->tMap[8 + 2], 0x100 + 16 + 2);
  // The reader must stop right behind the last tag, because a following record starts there.
  EXPECT_EQ(in.position(), long(bytes.size()));
  EXPECT_EQ(saved(obj), bytes.b);
}

TEST_F(SceneFile, AnyNonZeroTagIsANodeAndIsWrittenAsOne) {
  Bytes tagged = squareVertices(), expected = squareVertices();
  // The value 7 is not kept in the tree, so the saved bytes differ from the input in this one tag.
  tagged.u8(7).append(nodeFields(1, 3, 1, squareCorners())).u8(0).u8(0);
  expected.u8(1).append(nodeFields(1, 3, 1, squareCorners())).u8(0).u8(0);
  MemFile in(tagged);
  BSPObject obj;
  load(&obj, in.f);
  ASSERT_NE(obj.object, nullptr);
  EXPECT_EQ(saved(obj), expected.b);
}

TEST_F(SceneFile, RowTailsAreNeitherReadNorWrittenAndStartAsZero) {
  Bytes bytes = squareVertices();
  Bytes node = nodeFields(5, 3, 2, squareCorners());
  bytes.u8(1).append(node).u8(0).u8(0);
  // Texels take 2 * 5 * 2 = 20 bytes behind the 4 corners.
  EXPECT_EQ(node.size(), 96 + 16 + 4 * 20 + 20u);
  MemFile in(bytes);
  BSPObject obj;
  load(&obj, in.f);
  Polygon* p = obj.object;
  ASSERT_NE(p, nullptr);
  // Row 1, column 4 is index 12 and holds 0x114; columns 5 to 7 have no bytes in the record and
  // must be 0.
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 8; x++)
      EXPECT_EQ(p->tMap[8 * y + x], x < 5 ? 0x100 + 16 * y + x : 0) << "texel " << x << ", " << y;
  p->tMap[5] = 0xBEEF;  // a tail is not part of the picture
  // A writer that copied whole strides would let 0xBEEF through and make the record longer.
  EXPECT_EQ(saved(obj), bytes.b);
}

TEST_F(SceneFile, TwoScenesInTurnLeaveTheStreamAtTheWaterState) {
  Bytes bytes;
  bytes.i32(0).u8(0);
  size_t scene1 = bytes.size();
  bytes.append(squareVertices()).u8(1).append(nodeFields(2, 3, 2, squareCorners()));
  // The three zeros close, in order, the front node's front, the front node's back and the root's
  // back.
  bytes.u8(1).append(nodeFields(1, 3, 1, squareCorners())).u8(0).u8(0).u8(0);
  size_t water = bytes.size();
  bytes.u16(0x1234).u16(0x5678);
  MemFile in(bytes);
  BSPObject first, second;
  load(&first, in.f);
  EXPECT_EQ(in.position(), long(scene1));
  load(&second, in.f);
  EXPECT_EQ(in.position(), long(water));
  ASSERT_NE(second.object, nullptr);
  ASSERT_NE(second.object->front, nullptr);
  EXPECT_EQ(second.object->back, nullptr);
  int16_t next[2];
  // Reads on from the same FILE, so a load that took one byte too many or too few would spoil
  // these values.
  ASSERT_EQ(std::fread(next, 2, 2, in.f), 2u);
  EXPECT_EQ(next[0], 0x1234);
  EXPECT_EQ(next[1], 0x5678);
}

TEST_F(SceneFile, SubtreeOnItsOwnRoundTrips) {
  Bytes bytes;
  // No vertex list comes first, so the corner ids are read here without a scene to look them up
  // in.
  bytes.u8(1).append(nodeFields(2, 3, 1, squareCorners())).u8(0).u8(1).append(nodeFields(1, 3, 1, squareCorners()));
  bytes.u8(0).u8(0);
  MemFile in(bytes);
  Polygon* root = nullptr;
  load(&root, in.f);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->front, nullptr);
  ASSERT_NE(root->back, nullptr);
  EXPECT_EQ(written([&](FILE* f) { save(root, f); }), bytes.b);
  // No BSPObject holds this tree, so the test has to delete it.
  delete root;
  // The cast chooses the Polygon overload, as a bare nullptr would fit the scene overload as well.
  // An empty subtree is a single 0 tag.
  EXPECT_EQ(written([](FILE* f) { save(static_cast<Polygon*>(nullptr), f); }), std::vector<uint8_t>{0});
}

TEST_F(SceneFile, TextureStreamFillsFrontLeafThenBackLeafThenRoot) {
  // Root 2 rows of 2, front leaf 1 row of 3, back leaf 1 row of 1; all stride 8.
  Bytes bytes = squareVertices();
  bytes.u8(1).append(nodeFields(2, 3, 2, squareCorners()));
  bytes.u8(1).append(nodeFields(3, 3, 1, squareCorners())).u8(0).u8(0);
  bytes.u8(1).append(nodeFields(1, 3, 1, squareCorners())).u8(0).u8(0);
  MemFile in(bytes);
  BSPObject obj;
  load(&obj, in.f);
  Bytes stream;
  // The pictures need 3 + 1 + 4 = 8 values: the front leaf takes 1 to 3, the back leaf 4 and the
  // root 5 to 8.
  for (uint16_t v = 1; v <= 8; v++) stream.u16(v);
  MemFile textures(stream);
  obj.object->loadTextures(textures.f);
  Polygon* root = obj.object;
  EXPECT_EQ(root->front->tMap[0], 1);
  EXPECT_EQ(root->front->tMap[2], 3);
  EXPECT_EQ(root->back->tMap[0], 4);
  EXPECT_EQ(root->tMap[0], 5);
  EXPECT_EQ(root->tMap[1], 6);
  EXPECT_EQ(root->tMap[8], 7);
  EXPECT_EQ(root->tMap[9], 8);
  EXPECT_EQ(root->tMap[2], 0);  // tails untouched
  EXPECT_EQ(textures.position(), 16);
}

TEST_F(SceneFile, CheckingReaderReportsWithoutExitingAndLeavesAnEmptyScene) {
  Bytes bytes = squareVertices();
  bytes.u8(1).append(nodeFields(2, 3, 2, squareCorners())).u8(1);  // the front node is cut off
  MemFile in(bytes);
  BSPObject obj;
  char why[256];
  // Four vertices and node 1 are already read when the data ends, so the checks below show that a
  // partial scene is dropped.
  EXPECT_FALSE(readScene(&obj, in.f, "test scene", why, sizeof(why)));
  EXPECT_STREQ(why, "test scene: the file ends inside a polygon's frame (node 2)");
  EXPECT_EQ(obj.vert.length, 0);
  EXPECT_EQ(obj.transformedVert.length, 0);
  EXPECT_EQ(obj.object, nullptr);
}

// ---------------------------------------------------------------------------------------------------
// Malformed records end the show through error() with a message naming the scene.

struct Malformed {
  // Becomes part of the test's name, so it must be unique in the table and made of letters, digits
  // or underscores.
  const char* name;
  Bytes bytes;
  const char* message;  // regular expression for the error stream
};

// Without the closing tags the node is the last thing in the record, so a cut can be counted from
// the node's own end.
Bytes withNode(const Bytes& node, bool closeSubtrees = true) {
  Bytes b = squareVertices();
  b.u8(1).append(node);
  if (closeSubtrees) b.u8(0).u8(0);
  return b;
}

// Takes its own copy, so one full record can serve several cases. drop must not exceed the size,
// or the unsigned subtraction wraps.
Bytes truncated(Bytes b, size_t drop) {
  b.b.resize(b.b.size() - drop);
  return b;
}

std::vector<Malformed> malformedScenes() {
  Bytes full = withNode(nodeFields(2, 3, 2, squareCorners()));
  std::vector<Malformed> cases;
  cases.push_back({"Empty", Bytes(), "scene 0: the file ends inside the vertex count\n"});
  cases.push_back({"ShortCount", Bytes().u8(1).u8(0), "scene 0: the file ends inside the vertex count"});
  cases.push_back({"ShortVertices", truncated(squareVertices(), 1), "scene 0: the file ends inside the vertex list\n"});
  cases.push_back({"NoTag", squareVertices(), "scene 0: the file ends where a subtree tag is expected"});
  cases.push_back({"NoBackTag", truncated(full, 1), "scene 0: the file ends where a subtree tag is expected \\(after node 1\\)"});
  // The node takes 96 + 16 + 80 + 8 = 200 bytes; dropping 150 leaves 50, inside the 96-byte frame.
  cases.push_back({"ShortFrame", truncated(withNode(nodeFields(2, 3, 2, squareCorners()), false), 150),
                   "scene 0: the file ends inside a polygon's frame \\(node 1\\)"});
  // Drops the 2 tags, the 8 bytes of texels and 9 of the last corner's 20 bytes.
  cases.push_back({"ShortCorner", truncated(full, 2 + 8 + 9), "scene 0: the file ends inside a polygon's corners"});
  cases.push_back({"ShortTexelRow", truncated(full, 2 + 1), "scene 0: the file ends inside a polygon's picture"});
  cases.push_back({"NegativeVertexCount", Bytes().i32(-1), "scene 0: negative vertex count -1"});
  // No vertices follow the count, so this message appears only if the limit is checked before the
  // list is read.
  cases.push_back({"HugeVertexCount", Bytes().i32(kMaxSceneVertices + 1), "scene 0: 1048577 vertices, more than 1048576"});
  Bytes negativeCorners = nodeFields(0, 3, 0, {});
  int32_t minusThree = -3;
  // The corner count is the fourth integer behind the 96-byte frame, after width, shift and
  // height, hence offset 96 + 12.
  std::memcpy(negativeCorners.b.data() + 96 + 12, &minusThree, 4);
  cases.push_back({"NegativeCornerCount", withNode(negativeCorners), "scene 0: node 1 has a negative corner count -3"});
  cases.push_back({"NegativeWidth", withNode(nodeFields(-1, 3, 1, squareCorners())), "scene 0: node 1 has a negative texture size"});
  cases.push_back({"NegativeShift", withNode(nodeFields(0, -1, 1, squareCorners())), "scene 0: node 1 has a negative texture size"});
  cases.push_back({"NegativeHeight", withNode(nodeFields(0, 3, -2, squareCorners())), "scene 0: node 1 has a negative texture size"});
  cases.push_back({"WiderThanStride", withNode(nodeFields(9, 3, 1, squareCorners())),
                   "scene 0: node 1 has a picture 9 texels wide in a row stride of 8"});
  cases.push_back({"HugeStride", withNode(nodeFields(0, 31, 1, squareCorners())), "scene 0: node 1 has a texture stride of 2\\^31"});
  // Width 0 keeps the record free of texel bytes; the size is refused from stride and height
  // alone, 32768 * 1024 texels.
  cases.push_back({"HugeTexture", withNode(nodeFields(0, 15, 1 << 10, squareCorners())),
                   "scene 0: node 1 has a texture of 1024 rows of 32768 texels, too large"});
  // With four vertices the valid ids are 0 to 3, so 4 is the first one out of range.
  cases.push_back({"CornerBeyondVertices", withNode(nodeFields(1, 3, 1, {{0, 4, 4}, {4, 5, 4}, {2, 5, 5}})),
                   "scene 0: corner 1 of node 1 names vertex 4 of 4"});
  cases.push_back({"NegativeCornerId", withNode(nodeFields(1, 3, 1, {{0, 4, 4}, {1, 5, 4}, {-1, 5, 5}})),
                   "scene 0: corner 2 of node 1 names vertex -1 of 4"});
  Bytes deep = squareVertices();
  // The bound is inclusive, which nests one node more than the limit; empty pictures keep the
  // record small.
  for (int k = 0; k <= kMaxTreeDepth; k++) deep.u8(1).append(nodeFields(0, 3, 0, squareCorners()));
  cases.push_back({"TooDeep", deep, "scene 0: the tree is deeper than 10000 nodes"});
  return cases;
}

// Found by GoogleTest through the argument's namespace, so it has to stay beside Malformed; it
// prints the case name for a parameter.
void PrintTo(const Malformed& m, std::ostream* os) { *os << m.name; }

class MalformedScene : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedScene, EndsTheShowWithItsMessage) {
  // This fixture does not derive from SceneFile, so the call made in that SetUp is repeated here.
  fpu_mask_all_exceptions();
  const Malformed& m = GetParam();
  // The block runs in a child process, so the exit does not end the test run. The message is a
  // regular expression, which is why the table escapes parentheses and the caret.
  EXPECT_EXIT(
      {
        MemFile in(m.bytes);
        BspEffect effect(0, in.f);
      },
      ::testing::ExitedWithCode(1), std::string("^Oops: zelvo.dat ") + m.message);
}

INSTANTIATE_TEST_SUITE_P(Scenes, MalformedScene, ::testing::ValuesIn(malformedScenes()),
                         [](const ::testing::TestParamInfo<Malformed>& info) { return std::string(info.param.name); });

TEST(MalformedSceneOne, MessageNamesSceneOne) {
  EXPECT_EXIT(
      {
        MemFile in(Bytes().i32(-5));
        BspEffect effect(1, in.f);
      },
      ::testing::ExitedWithCode(1), "^Oops: zelvo.dat scene 1: negative vertex count -5\n");
}

TEST(MalformedTextureStream, EndsTheProgram) {
  Polygon p;
  p.tMapWidth = 2;
  p.tMapWidthShift = 3;
  p.tMapHeight = 2;
  // Two rows of stride 8 need 16 texels. The stream below holds 3 values where the pictures need 2
  // * 2 = 4, so it ends inside the second row.
  p.tMap = newTexture(16);
  EXPECT_EXIT(
      {
        MemFile in(Bytes().u16(1).u16(2).u16(3));
        p.loadTextures(in.f);
      },
      ::testing::ExitedWithCode(1), "^Oops: texture stream: ends before every picture is read\n");
}

}  // namespace
