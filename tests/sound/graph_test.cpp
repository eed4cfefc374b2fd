// Buffer chains, the pull protocol, source lists and mixing of the sound object family.
#include <gtest/gtest.h>

#include <vector>

#include "sound/sound.h"

namespace {

// A source whose block for tick t holds t * 10 + i at value i, and which counts its computations.
class CountingSource : public SoundSource {
 public:
  int evaluations = 0;
  int pendingTick = 0;  // the tick the next computation stands for, set by the test's fetch
  short fill = 0;       // when non-zero, every value of the block
  // GetData calls this only for a tick it has to compute, so the counter tells computing from
  // serving. The values repeat every 7: for tick 3 value 0 is 30, value 6 is 36 and value 7 is 30
  // again.
  void EvalData() override {
    evaluations++;
    EXPECT_EQ(Buffers->TickNo, -1);  // the head is free while it is computed
    int values = BlockValues(Stereo);
    for (int i = 0; i < values; i++) Buffers->Data[i] = fill ? fill : short(pendingTick * 10 + i % 7);
  }
  // EvalData is not told the tick, so it has to be noted before GetData runs. When GetData serves
  // a block it already holds, the note goes unused.
  short* Fetch(int tick) {
    pendingTick = tick;
    return GetData(tick);
  }
};

// Lists the stamps from the head on, so the newest block comes first; -1 marks a free node.
std::vector<int> Stamps(BufferChain* chain) {
  std::vector<int> stamps;
  for (BufferChain* node = chain; node; node = node->Next) stamps.push_back(node->TickNo);
  return stamps;
}

// Objects made here are ended with Done, which the tests call in place of delete.
template <typename T>
T* Make(const char* name, const char* server, char stereo) {
  T* object = new T;
  object->Init(name, server, stereo);
  return object;
}

// TickNo and DefaultNoBuffers are globals shared by all the tests. The tick starts at 0 for each,
// and the chain length is put back afterwards because one test shortens it to 4 while others rely
// on 128.
class SoundGraph : public ::testing::Test {
 protected:
  void SetUp() override {
    savedBuffers = DefaultNoBuffers;
    TickNo = 0;
  }
  void TearDown() override { DefaultNoBuffers = savedBuffers; }
  int savedBuffers = 0;
};

TEST_F(SoundGraph, ChainOf128StereoNodesIsSilentAndUnstamped) {
  BufferChain chain(128, 1);
  int nodes = 0;
  for (BufferChain* node = &chain; node; node = node->Next, nodes++) {
    EXPECT_EQ(node->TickNo, -1);
    EXPECT_EQ(node->Stereo, 1);
    for (int i = 0; i < 2048; i++) ASSERT_EQ(node->Data[i], 0);
  }
  EXPECT_EQ(nodes, 128);
}

// A count of zero or less is raised to one node, since the head is the chain object itself.
TEST_F(SoundGraph, ChainBelowOneNodeHasTheHeadAlone) {
  for (int n : {0, -5, 1}) {
    BufferChain chain(n, 0);
    EXPECT_EQ(chain.Next, nullptr) << n;
    EXPECT_EQ(chain.TickNo, -1);
  }
}

// An index below zero gives the head's block, while one past the last node gives null, so callers
// have to check the result.
TEST_F(SoundGraph, GetBufferWalksTheChainAndGivesNullPastItsEnd) {
  BufferChain chain(3, 0);
  EXPECT_EQ(chain.GetBuffer(0), chain.Data);
  EXPECT_EQ(chain.GetBuffer(-4), chain.Data);
  EXPECT_EQ(chain.GetBuffer(2), chain.Next->Next->Data);
  EXPECT_EQ(chain.GetBuffer(3), nullptr);
  EXPECT_EQ(chain.GetBuffer(1000), nullptr);
}

// The nodes stay where they are; stamps and block pointers move one node down, and the last block
// comes round to the head. Here 9, 8, 7, -1, -1 becomes -1, 9, 8, 7, -1, and the head gets the
// fifth node's block to fill next. No samples are copied, so a pointer handed out earlier still
// finds its data.
TEST_F(SoundGraph, RecycleMovesTheNewestBackAndFreesTheOldestForTheHead) {
  BufferChain chain(5, 0);
  int stamps[3] = {9, 8, 7};
  BufferChain* node = &chain;
  for (int s : stamps) {
    node->TickNo = s;
    node = node->Next;
  }
  std::vector<short*> blocks;
  for (BufferChain* n = &chain; n; n = n->Next) blocks.push_back(n->Data);

  chain.Recycle();
  EXPECT_EQ(Stamps(&chain), (std::vector<int>{-1, 9, 8, 7, -1}));
  EXPECT_EQ(chain.Data, blocks[4]);
  EXPECT_EQ(chain.Next->Data, blocks[0]);
  EXPECT_EQ(chain.Next->Next->Data, blocks[1]);
  EXPECT_EQ(chain.Next->Next->Next->Next->Data, blocks[3]);
}

// With one node there is nowhere to move the block, so it is only marked free and the next
// computation overwrites it. With two nodes the blocks trade places.
TEST_F(SoundGraph, RecycleOnOneOrTwoNodes) {
  BufferChain one(1, 0);
  one.TickNo = 4;
  short* block = one.Data;
  one.Recycle();
  EXPECT_EQ(one.TickNo, -1);
  EXPECT_EQ(one.Data, block);
  EXPECT_EQ(one.Next, nullptr);

  BufferChain two(2, 0);
  two.TickNo = 6;
  short* head = two.Data;
  short* tail = two.Next->Data;
  two.Recycle();
  EXPECT_EQ(Stamps(&two), (std::vector<int>{-1, 6}));
  EXPECT_EQ(two.Data, tail);
  EXPECT_EQ(two.Next->Data, head);
}

TEST_F(SoundGraph, InitCopiesNamesAndBuildsTheDefaultChain) {
  char name[] = "modfile";
  auto* source = Make<SoundSource>(name, "quon", 1);
  name[0] = 'X';
  EXPECT_STREQ(source->Name, "modfile");
  EXPECT_STREQ(source->Server, "quon");
  EXPECT_EQ(source->TickAdjust, 0);
  EXPECT_EQ(Stamps(source->Buffers).size(), 128u);
  source->Done();
}

TEST_F(SoundGraph, ATickIsComputedOnceAndServedAgain) {
  auto* source = Make<CountingSource>("s", "quon", 1);
  short* first = source->Fetch(3);
  short* again = source->Fetch(3);
  EXPECT_EQ(first, again);
  EXPECT_EQ(source->evaluations, 1);
  EXPECT_EQ(first[0], 30);
  EXPECT_EQ(source->Buffers->TickNo, 3);
  source->Done();
}

// The chain holds 5, 2, 1, 0. Tick 4 is older than the head, so nothing is computed and the search
// stops at the first stamp not above 4, which is 2, whose first value is 20. Computing tick 4 now
// would break the falling order of the stamps.
TEST_F(SoundGraph, AnOlderTickGetsTheNewestBlockAtOrBeforeIt) {
  auto* source = Make<CountingSource>("s", "quon", 0);
  for (int t : {0, 1, 2, 5}) source->Fetch(t);
  EXPECT_EQ(source->evaluations, 4);
  EXPECT_EQ(source->Fetch(4)[0], 20);
  EXPECT_EQ(source->Fetch(2)[0], 20);
  EXPECT_EQ(source->Fetch(0)[0], 0);
  EXPECT_EQ(source->evaluations, 4);
  EXPECT_EQ(Stamps(source->Buffers)[0], 5);
  source->Done();
}

// The free mark -1 equals the tick asked for, so the head matches and its zeroed block is served
// without a computation.
TEST_F(SoundGraph, AFreshSourceServesTickMinusOneFromItsSilentHead) {
  auto* source = Make<CountingSource>("s", "quon", 1);
  short* block = source->GetData(-1);
  EXPECT_EQ(block, source->Buffers->Data);
  EXPECT_EQ(block[100], 0);
  EXPECT_EQ(source->evaluations, 0);
  source->Done();
}

// After tick 1 the stamps are 1, -1, -1, -1, and tick 0 finds a free node because -1 is not above
// 0. Ticks 10 to 13 then fill all four nodes, so tick 9 finds no stamp at or below it and gets
// null. The five computations are tick 1 and those four.
TEST_F(SoundGraph, ATickOlderThanEveryBlockHeldGetsNoBlock) {
  DefaultNoBuffers = 4;
  auto* source = Make<CountingSource>("s", "quon", 0);
  source->Fetch(1);
  EXPECT_EQ(source->Fetch(0)[5], 0);  // a free node still serves an old tick with silence
  for (int t = 10; t < 14; t++) source->Fetch(t);
  EXPECT_EQ(Stamps(source->Buffers), (std::vector<int>{13, 12, 11, 10}));
  EXPECT_EQ(source->Fetch(9), nullptr);
  EXPECT_EQ(source->evaluations, 5);
  source->Done();
}

// Ticks 0 to 127 fill the 128 nodes exactly. Tick 128 takes the oldest block for its own samples,
// so a pointer from GetData may be read only until 128 newer ticks have been computed.
TEST_F(SoundGraph, ABlockSurvives127NewerTicks) {
  auto* source = Make<CountingSource>("s", "quon", 0);
  short* block = source->Fetch(0);
  for (int t = 1; t <= 127; t++) source->Fetch(t);
  EXPECT_EQ(source->Fetch(0), block);
  EXPECT_EQ(block[0], 0 * 10);
  source->Fetch(128);
  EXPECT_EQ(source->Fetch(0), nullptr);
  source->Done();
}

TEST_F(SoundGraph, ARemoteSourceYieldsNullAndIsNeverComputed) {
  auto* remote = Make<CountingSource>("far", "elsewhere", 1);
  EXPECT_EQ(remote->GetData(0), nullptr);
  EXPECT_EQ(remote->evaluations, 0);

  auto* speaker = Make<Speaker>("quon", "speaker", 1);
  // Old samples in the speaker's block show that EvalData clears it even when its only source
  // yields null.
  for (int i = 0; i < 2048; i++) speaker->Buffers->Data[i] = 77;
  ASSERT_TRUE(speaker->AddSource(remote));
  speaker->EvalData(0);
  for (int i = 0; i < 2048; i++) ASSERT_EQ(speaker->Buffers->Data[i], 0);
  EXPECT_EQ(remote->evaluations, 0);
  remote->Done();
  speaker->Done();
}

TEST_F(SoundGraph, AddSourceRefusesNullAndAFourthSource) {
  auto* speaker = Make<Speaker>("quon", "speaker", 1);
  auto* filter = Make<SoundFilter>("f", "quon", 1);
  auto* source = Make<SoundSource>("s", "quon", 1);
  for (SoundData* list : {static_cast<SoundData*>(speaker), static_cast<SoundData*>(filter)}) {
    // The two classes are called through their own pointers; the common base pointer only tells
    // which list is meant.
    auto add = [&](SoundSource* s) {
      return list == speaker ? speaker->AddSource(s) : filter->AddSource(s);
    };
    // A refused source leaves the list as it was: after one null, three accepted and one refused,
    // the count is 3.
    EXPECT_FALSE(add(nullptr));
    EXPECT_TRUE(add(source));
    EXPECT_TRUE(add(source));  // the same source may be listed twice
    EXPECT_TRUE(add(source));
    EXPECT_FALSE(add(source));
  }
  EXPECT_EQ(speaker->NoSources, 3);
  EXPECT_EQ(filter->NoSources, 3);
  source->Done();
  filter->Done();
  speaker->Done();
}

// A mono source's blocks are half the size of a stereo list's, and the other way round: mixing them
// would read past the smaller one.
TEST_F(SoundGraph, AddSourceRefusesASourceOfTheOtherStereoSetting) {
  for (char stereo : {1, 0}) {
    SCOPED_TRACE(int(stereo));
    auto* speaker = Make<Speaker>("quon", "speaker", stereo);
    auto* filter = Make<SoundFilter>("f", "quon", stereo);
    auto* other = Make<CountingSource>("o", "quon", stereo ? 0 : 1);
    auto* same = Make<CountingSource>("s", "quon", char(stereo ? 2 : 0));  // any non-zero flag is stereo
    EXPECT_FALSE(speaker->AddSource(other));
    EXPECT_FALSE(filter->AddSource(other));
    EXPECT_EQ(speaker->NoSources, 0);
    EXPECT_EQ(filter->NoSources, 0);
    EXPECT_TRUE(speaker->AddSource(same));
    EXPECT_TRUE(filter->AddSource(same));
    EXPECT_FALSE(speaker->AddSource(other));
    EXPECT_FALSE(filter->AddSource(other));
    EXPECT_EQ(speaker->NoSources, 1);
    EXPECT_EQ(filter->NoSources, 1);
    EXPECT_EQ(speaker->Sources[0], same);
    // The speaker asks for tick 0 and the filter for the global tick, which SetUp left at 0, so
    // both read the same block. Each lists the source once, so each sum is 3. A refused source
    // that had slipped into a list would show in its evaluation count.
    same->fill = 3;
    speaker->EvalData(0);
    filter->GetData(0);
    EXPECT_EQ(other->evaluations, 0);
    for (int i = 0; i < BlockValues(stereo); i++) {
      ASSERT_EQ(speaker->Buffers->Data[i], 3) << i;
      ASSERT_EQ(filter->Buffers->Data[i], 3) << i;
    }
    other->Done();
    same->Done();
    filter->Done();
    speaker->Done();
  }
}

// Removal keeps the list dense without keeping its order: s0, s1, s2 becomes s2, s1. Code that
// holds an index into Sources cannot rely on it after a removal. Removing does not end the source,
// so each one still gets its own Done.
TEST_F(SoundGraph, RemoveSourceMovesTheLastIntoTheGap) {
  auto* speaker = Make<Speaker>("quon", "speaker", 1);
  SoundSource* s[3];
  for (auto*& source : s) source = Make<SoundSource>("s", "quon", 1);
  for (auto* source : s) speaker->AddSource(source);

  speaker->RemoveSource(s[0]);
  EXPECT_EQ(speaker->NoSources, 2);
  EXPECT_EQ(speaker->Sources[0], s[2]);
  EXPECT_EQ(speaker->Sources[1], s[1]);

  speaker->RemoveSource(s[0]);  // no longer listed: nothing changes
  EXPECT_EQ(speaker->NoSources, 2);

  speaker->RemoveSource(s[1]);
  speaker->RemoveSource(s[2]);
  EXPECT_EQ(speaker->NoSources, 0);
  for (auto* source : s) source->Done();
  speaker->Done();
}

TEST_F(SoundGraph, SpeakerMixesWithWrapAroundAndNeverRecycles) {
  auto* speaker = Make<Speaker>("quon", "speaker", 1);
  for (int i = 0; i < 2048; i++) speaker->Buffers->Data[i] = 5;
  speaker->EvalData(0);
  for (int i = 0; i < 2048; i++) ASSERT_EQ(speaker->Buffers->Data[i], 0);

  auto* a = Make<CountingSource>("a", "quon", 1);
  auto* b = Make<CountingSource>("b", "quon", 1);
  a->fill = 30000;
  b->fill = 30000;
  speaker->AddSource(a);
  speaker->AddSource(b);
  short* head = speaker->Buffers->Data;
  // Both sources give 30000, and 60000 wraps in 16 bits to 60000 - 65536 = -5536. Getting the same
  // value after three rounds shows that each mix starts afresh instead of adding to the last. The
  // speaker fills its head in place and leaves it unstamped, so the block pointer taken before
  // stays valid.
  for (int t = 0; t < 3; t++) speaker->EvalData(t);
  EXPECT_EQ(speaker->Buffers->Data, head);
  EXPECT_EQ(Stamps(speaker->Buffers)[0], -1);
  EXPECT_EQ(Stamps(speaker->Buffers)[1], -1);
  for (int i = 0; i < 2048; i++) ASSERT_EQ(head[i], -5536);
  EXPECT_EQ(a->evaluations, 3);
  a->Done();
  b->Done();
  speaker->Done();
}

// The first source yields null, so the mix cannot depend on the first slot to set the block. The
// second source alone gives 4 * 10 + 0 = 40 and 4 * 10 + 6 = 46.
TEST_F(SoundGraph, SpeakerAddsLaterSourcesOverASilentRemoteFirst) {
  auto* speaker = Make<Speaker>("quon", "speaker", 1);
  auto* remote = Make<CountingSource>("r", "elsewhere", 1);
  auto* local = Make<CountingSource>("l", "quon", 1);
  speaker->AddSource(remote);
  speaker->AddSource(local);
  local->pendingTick = 4;
  speaker->EvalData(4);
  EXPECT_EQ(speaker->Buffers->Data[0], 40);
  EXPECT_EQ(speaker->Buffers->Data[6], 46);
  remote->Done();
  local->Done();
  speaker->Done();
}

TEST_F(SoundGraph, FilterIsASourceThatSumsItsSourcesForTheGlobalTick) {
  auto* filter = Make<SoundFilter>("f", "quon", 0);
  auto* a = Make<CountingSource>("a", "quon", 0);
  auto* b = Make<CountingSource>("b", "quon", 0);
  filter->AddSource(a);
  filter->AddSource(b);
  TickNo = 7;
  a->pendingTick = 7;
  b->pendingTick = 7;
  // The filter stamps its own block with the tick it was asked for, 9, but mixes blocks of tick 7.
  // Value 1 of each source is 7 * 10 + 1 = 71, so the sum is 142.
  short* block = filter->GetData(9);  // the sources are asked for the global tick, not 9
  EXPECT_EQ(block[1], 2 * 71);
  EXPECT_EQ(a->Buffers->TickNo, 7);
  EXPECT_EQ(filter->Buffers->TickNo, 9);

  filter->RemoveSource(a);
  filter->RemoveSource(b);
  // A new tick is needed here, as tick 9 would be served again from the block already mixed.
  EXPECT_EQ(filter->GetData(10)[1], 0);
  a->Done();
  b->Done();
  filter->Done();
}

TEST_F(SoundGraph, PlainSourceComputesSilence) {
  for (char stereo : {1, 0}) {
    SCOPED_TRACE(int(stereo));
    auto* source = Make<SoundSource>("s", "quon", stereo);
    // Stale samples in every block, so that whichever block a tick reuses has to be cleared.
    int values = BlockValues(stereo);
    for (BufferChain* node = source->Buffers; node; node = node->Next)
      for (int i = 0; i < values; i++) node->Data[i] = short(i + 1);
    // Each new tick recycles the chain and takes another block from its end, so three ticks meet
    // three different stale blocks.
    for (int t = 0; t < 3; t++) {
      short* block = source->GetData(t);
      for (int i = 0; i < values; i++) ASSERT_EQ(block[i], 0) << "tick " << t << " value " << i;
    }
    source->Done();
  }
}

// The server name has no effect on the result, even when it is not the local one.
TEST_F(SoundGraph, GetTickNoIsTheLocalTick) {
  TickNo = 42;
  EXPECT_EQ(GetTickNo("anything"), 42);
  EXPECT_EQ(GetTickNo(LocalServer), 42);
}

TEST(Round, RoundsHalfUp) {
  struct Case { float in; int out; };
  for (Case c : {Case{2.5f, 3}, {2.4f, 2}, {-2.5f, -2}, {-2.6f, -3}, {0.0f, 0}, {-0.5f, 0}, {7.0f, 7},
                 {0.49999f, 0}})
    EXPECT_EQ(Round(c.in), c.out) << c.in;
}

}  // namespace
