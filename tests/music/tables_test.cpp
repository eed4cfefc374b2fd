// tables_test.cpp: the player's constant and computed tables, the output table, and how Load finds a
// file and chooses its reader.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/music/fixtures.h"

using namespace fixtures;

TEST(PeriodTable, OctavesOfTwelveFromTheBaseValues) {
  EXPECT_EQ(PeriodTable[0], 27392);
  EXPECT_EQ(PeriodTable[48], 1712);
  EXPECT_EQ(PeriodTable[60], 856);
  EXPECT_EQ(PeriodTable[36], 3424);
  EXPECT_EQ(PeriodTable[129], 15);
  EXPECT_EQ(PeriodTable[130], 15);
  EXPECT_EQ(PeriodTable[131], 14);
  const int base[12] = {1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906};
  for (int i = 0; i < 132; i++) EXPECT_EQ(PeriodTable[i], (base[i % 12] * 16) >> (i / 12)) << i;
}

TEST(PeriodToNote, SmallestIndexNotAbove) {
  // 1711 falls between entry 48 (1712) and entry 49 (1616), so it gives 49, the first entry that
  // is not above it. Period 0 is a case of its own: it gives note 0, although by the rule it would
  // land at the top end like 5 does.
  const std::pair<int, int> cases[] = {{0, 0}, {1712, 48}, {1711, 49}, {856, 60}, {30000, 0}, {14, 131}};
  for (auto [period, note] : cases) EXPECT_EQ(PERIOD_TO_NOTE(period), note) << period;
  // Below the shortest period there is no entry: the highest note is taken, never an index past the table.
  EXPECT_EQ(PERIOD_TO_NOTE(5), 131);
  EXPECT_EQ(PERIOD_TO_NOTE(-40), 131);
}

TEST(FinetuneToC4Speed, NibbleRatesAndDefault) {
  // The last row holds values outside 0 to 15. They get the default rate and are not masked to
  // four bits: 31 masked would be 15 and give 8280.
  const std::pair<int, int> cases[] = {
      {0, 8363},  {1, 8413},  {2, 8463},  {3, 8529},  {4, 8581},  {5, 8651},   {6, 8723},    {7, 8757},
      {8, 7895},  {9, 7941},  {10, 7985}, {11, 8046}, {12, 8107}, {13, 8169},  {14, 8232},   {15, 8280},
      {16, 8363}, {-1, 8363}, {31, 8363}, {255, 8363}, {-16, 8363}};
  for (auto [nibble, rate] : cases) EXPECT_EQ(FINETUNE_TO_C4SPEED(nibble), rate) << nibble;
}

TEST(SineWave, NegativeHalfFirst) {
  EXPECT_EQ(MODSineWave[0], 0);
  EXPECT_EQ(MODSineWave[1], -24);
  EXPECT_EQ(MODSineWave[16], -255);
  EXPECT_EQ(MODSineWave[32], 0);
  EXPECT_EQ(MODSineWave[48], 255);
  EXPECT_EQ(MODSineWave[63], 24);
  // The cast truncates toward zero: at i = 1 the product is about -24.99 and the entry is -24.
  for (int i = 0; i < 64; i++) EXPECT_EQ(MODSineWave[i], int(255 * std::sin(M_PI * (i - 32) / 32))) << i;
}

TEST(VolumeTable, ScaledAndTruncatedTowardZero) {
  InitVolTable();
  EXPECT_EQ(VolumeTable[64][0], -128);
  EXPECT_EQ(VolumeTable[64][255], 127);
  // An entry is (j - 128) * volume / 64 with C++ division. For [1][127] that is -1 / 64 = 0, and
  // for [32][125] it is -96 / 64 = -1; an arithmetic right shift would give -1 and -2 instead.
  EXPECT_EQ(VolumeTable[1][0], -2);
  EXPECT_EQ(VolumeTable[1][127], 0);
  EXPECT_EQ(VolumeTable[63][0], -126);
  EXPECT_EQ(VolumeTable[32][128 - 3], -1);
  EXPECT_EQ(VolumeTable[32][128 + 3], 1);
  for (int j = 0; j < 256; j++) EXPECT_EQ(VolumeTable[0][j], 0);
}

namespace {
// Builds the table for one channel count and output width. OutputBits is shared by the whole
// program, so it is put back before returning, and the 2048 entries are copied out so that the
// result outlives the module.
std::vector<short> PostTableFor(int channels, int bits) {
  const int saved = OutputBits;
  OutputBits = bits;
  FreshModule fresh;
  MOD* m = fresh.m;
  m->NoChannels = short(channels);
  m->BuildPostTable();
  std::vector<short> t(m->PostTable, m->PostTable + 2048);
  OutputBits = saved;
  return t;
}
}  // namespace

// Index 1024 is silence, and an entry is (i - 1024) * 65536 / Range, clamped to 16 bits. With four
// channels Range is 512, or 128 a step: 1279 gives 255 * 128 = 32640, while 1280 would give 32768
// and is held at 32767.
TEST(PostTable, GainAndSaturationByChannelCount) {
  auto t4 = PostTableFor(4, 16);
  for (int i = 0; i <= 768; i++) ASSERT_EQ(t4[i], -32768) << i;
  EXPECT_EQ(t4[769], (-255 * 65536) / 512);
  EXPECT_EQ(t4[1024], 0);
  EXPECT_EQ(t4[1025], 128);
  EXPECT_EQ(t4[1279], 32640);
  for (int i = 1280; i < 2048; i++) ASSERT_EQ(t4[i], 32767) << i;

  // Range is 780 here, so saturation starts 390 steps from the centre, at index 1414.
  auto t6 = PostTableFor(6, 16);
  EXPECT_EQ(t6[633], -32768);
  EXPECT_EQ(t6[635], (-389 * 65536) / 780);
  EXPECT_EQ(t6[1025], 84);
  EXPECT_NE(t6[1413], 32767);
  EXPECT_EQ(t6[1414], 32767);

  auto t8 = PostTableFor(8, 16);
  EXPECT_EQ(t8[511], -32768);
  EXPECT_EQ(t8[1025], 64);
  EXPECT_EQ(t8[1536], 32767);

  // At 32 a step the whole table fits: index 0 is exactly -32768 and the last entry is 1023 * 32,
  // short of the upper limit.
  auto t16 = PostTableFor(16, 16);
  EXPECT_EQ(t16[0], -32768);
  EXPECT_EQ(t16[2047], 32736);

  auto t4s = PostTableFor(4, 8);  // MasterVol 88, Range 372
  EXPECT_EQ(t4s[837], -32768);
  EXPECT_EQ(t4s[838], (-186 * 65536) / 372);
  EXPECT_EQ(t4s[1209], (185 * 65536) / 372);
  EXPECT_EQ(t4s[1210], 32767);
}

TEST(PostTable, FewerThanTwoChannelsGetTheTableOfTwo) {
  auto t2 = PostTableFor(2, 16);
  EXPECT_EQ(PostTableFor(1, 16), t2);
  EXPECT_EQ(PostTableFor(0, 16), t2);
  EXPECT_EQ(t2[1025], 256);
}

// ---- Load: finding the file and choosing the reader ----

namespace {
Bytes MinimalS3M() {
  S3MFile f;
  f.Instruments.push_back({});
  f.Instruments[0].Data = Bytes(16, 128);
  return f.Build();
}
// LengthWords counts 16-bit words, so 8 must go with 16 bytes of data.
Bytes MinimalMod() {
  ModFile f;
  f.SetCell(0, 0, 0, 1, 428, 0, 0);
  f.Samples[0].LengthWords = 8;
  f.Samples[0].Data = Bytes(16, 0);
  return f.Build();
}
}  // namespace

TEST(Load, NameWithoutDotTriesModThenS3m) {
  TempDir dir;
  // Only the second candidate exists at first, so a failed try at ".mod" must not end the search.
  // Signature then tells which of the two files was read.
  dir.Write("brask.s3m", MinimalS3M());
  FreshModule a;
  EXPECT_TRUE(a.m->Load(dir.Path("brask").c_str()));
  EXPECT_STREQ(a.m->Signature, "SCRM");

  // With both present, ".mod" comes first.
  dir.Write("brask.mod", MinimalMod());
  FreshModule b;
  EXPECT_TRUE(b.m->Load(dir.Path("brask").c_str()));
  EXPECT_STREQ(b.m->Signature, "M.K.");

  FreshModule c;
  EXPECT_FALSE(c.m->Load(dir.Path("other").c_str()));
}

TEST(Load, NameWithDotIsNeverExtended) {
  TempDir dir;
  dir.Write("song.s3m", MinimalS3M());
  dir.Write("song.x.mod", MinimalMod());
  dir.Write("song.x.s3m", MinimalS3M());
  FreshModule a;
  // Both extended names exist, so a true result here could only come from adding an extension.
  EXPECT_FALSE(a.m->Load(dir.Path("song.x").c_str()));
  dir.Write("song", MinimalS3M());
  dir.Write("missing.s3m.mod", MinimalMod());
  dir.Write("missing.s3m.s3m", MinimalS3M());
  EXPECT_FALSE(a.m->Load(dir.Path("missing.s3m").c_str()));
  EXPECT_EQ(a.m->NoChannels, 0);
}

TEST(Load, OnlyTheBytesAtOffset44ChooseS3M) {
  TempDir dir;
  FreshModule a;
  EXPECT_TRUE(a.m->Load(dir.Write("disguised.mod", MinimalS3M()).c_str()));
  EXPECT_STREQ(a.m->Signature, "SCRM");
  EXPECT_EQ(a.m->NoChannels, 4);

  // A file shorter than 48 bytes goes to the MOD reader, which sets the MOD start speed before it refuses.
  FreshModule b;
  // 99 differs from the MOD start speed, so finding 6 afterwards shows that the MOD reader ran,
  // despite the ".s3m" name.
  b.m->InitialSpeed = 99;
  EXPECT_FALSE(b.m->Load(dir.Write("short.s3m", Bytes(40, 'S')).c_str()));
  EXPECT_EQ(b.m->InitialSpeed, 6);
}

TEST(Load, LongNamesStillGetTheirExtension) {
  TempDir dir;
  // With its extension the name has 194 characters, still within the usual limit of 255 for one
  // file name.
  const std::string stem(190, 'n');
  dir.Write(stem + ".s3m", MinimalS3M());
  FreshModule a;
  EXPECT_TRUE(a.m->Load(dir.Path(stem).c_str()));
}

TEST(Load, MissingFilePlaysNothing) {
  MOD* m = new MOD;
  m->InitLoad("modfile", "quon", 1, "/nonexistent/brask.s3m");
  EXPECT_EQ(m->NoSequences, 0);
  EXPECT_EQ(m->NoChannels, 0);
  EXPECT_FALSE(m->Play());
  for (int tick = 0; tick < 3; tick++) {
    // Even after Play has refused, GetData must hand out a full block of 1024 stereo pairs, all
    // zero.
    short* block = m->GetData(tick);
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 2048; i++) ASSERT_EQ(block[i], 0);
  }
  m->Done();
}

// ---- Init ----

TEST(Init, MonoRequestStillGetsStereoBlocks) {
  FreshModule mono(0);
  MOD* m = mono.m;
  EXPECT_NE(m->Stereo, 0);
  // This has to be an ASSERT: the test must stop before EvalData writes 2048 values into a block
  // half that size.
  ASSERT_NE(m->Buffers->Stereo, 0) << "blocks of 1024 values, which EvalData overruns";
  m->EvalData();
  for (int i = 0; i < 2048; i++) ASSERT_EQ(m->Buffers->Data[i], 0) << i;
}

TEST(Init, ModuleThatDidNotLoadHasDefinedStartValues) {
  MOD* m = new MOD;
  // Leftovers in the object's storage, as memory from new may hold: Init must replace what Play reads.
  m->InitialSpeed = 0x5A5A5A5A;
  m->InitialTempo = -7;
  m->Init("modfile", "quon", 1);
  EXPECT_FALSE(m->Load("/nonexistent/brask.s3m"));
  EXPECT_EQ(m->InitialSpeed, 6);
  EXPECT_EQ(m->InitialTempo, 125);
  EXPECT_FALSE(m->Play());
  EXPECT_EQ(m->MODSpeed, 6);
  m->Done();
}
