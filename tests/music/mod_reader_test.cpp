// mod_reader_test.cpp: the MOD reader on small files written by the tests: header, signatures and
// channels, samples and loops, cells and command translation, refusals and damaged files.
#include <gtest/gtest.h>

#include "tests/music/fixtures.h"
#include "tests/support/files.h"

using namespace fixtures;

namespace {

// Runs the bytes of a built file through the MOD reader. Tests assert ok before they look into the
// tables of m, because a refused module has null tables.
struct Loaded : ReadModule {
  explicit Loaded(const Bytes& file) : ReadModule(file, Format::Mod) {}
};

// A refused load must leave no half-built module behind: counts of zero and null tables, whatever
// stage the reader had reached.
void ExpectEmpty(const MOD* m) {
  EXPECT_EQ(m->NoSamples, 0);
  EXPECT_EQ(m->NoPatterns, 0);
  EXPECT_EQ(m->NoSequences, 0);
  EXPECT_EQ(m->NoChannels, 0);
  EXPECT_EQ(m->Samples, nullptr);
  EXPECT_EQ(m->Patterns, nullptr);
  EXPECT_EQ(m->Channels, nullptr);
}

}  // namespace

TEST(ModReader, OnlySongOrdersCountForPatternsAndPatternsStartAt1084) {
  ModFile f;
  f.Orders[0] = 0;
  f.Orders[1] = 1;
  f.Orders[2] = 0;
  // This order lies past the song length of 3, so it must not count: the highest order in the song
  // is 1, which gives two patterns, where counting the 5 would give six.
  f.Orders[3] = 5;
  f.SongLength = 3;
  f.PatternCount = 2;
  f.SetCell(0, 0, 0, 0, 856, 0xF, 3);  // the first cell of the file, at offset 1084
  f.SetCell(1, 63, 3, 0, 0, 0xF, 9);   // the last cell of pattern 1
  Bytes b = f.Build();
  // The offset is 20 bytes of title, 31 headers of 30 bytes, 2 bytes for song length and restart,
  // 128 orders and 4 of signature. The parameter is the last of a cell's 4 bytes.
  ASSERT_EQ(b[1084 + 3], 3);
  Loaded l(b);
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.m->NoSignature, 0);
  EXPECT_STREQ(l.m->Signature, "M.K.");
  EXPECT_EQ(l.m->NoSamples, 31);
  EXPECT_EQ(l.m->NoSequences, 3);
  EXPECT_EQ(l.m->NoPatterns, 2);
  ASSERT_EQ(l.m->NoChannels, 4);
  const int pans[] = {0, 1, 1, 0};
  for (int c = 0; c < 4; c++) {
    EXPECT_EQ(l.m->Channels[c].No, c);
    EXPECT_EQ(l.m->Channels[c].Pan, pans[c]);
  }
  // Period 856 is entry 60 of the period table, and a pitch is the entry less 24.
  EXPECT_EQ(l.Cell(0, 0, 0).Pitch, 36);
  EXPECT_EQ(l.Cell(0, 0, 0).EffectType, Set_Speed);
  EXPECT_EQ(l.Cell(0, 0, 0).EffectData, 3);
  EXPECT_EQ(l.Cell(1, 63, 3).EffectData, 9);
  // The speed commands in the cells act only in play; after loading, the start values are still
  // the defaults.
  EXPECT_EQ(l.m->InitialSpeed, 6);
  EXPECT_EQ(l.m->InitialTempo, 125);
  EXPECT_EQ(l.m->PostTable[1025], 128);
}

TEST(ModReader, SignaturesChooseChannelsAndSides) {
  const struct {
    const char* sig;
    int channels;
  } cases[] = {{"FLT4", 4}, {"6CHN", 6}, {"8CHN", 8}, {"FLT8", 8}};
  for (auto c : cases) {
    ModFile f;
    f.SignatureText = c.sig;
    f.Channels = c.channels;
    f.PatternCount = 2;
    f.SongLength = 2;
    f.Orders[1] = 1;
    // A speed naming each cell's place in the file, in a few rows of both patterns.
    const int rows[][2] = {{0, 0}, {0, 1}, {0, 63}, {1, 0}, {1, 62}};
    // The parameters stay within 1 to 24: 1 to 8 for even rows of pattern 0, 9 to 16 for its odd
    // rows, 17 to 24 for pattern 1. An odd row of pattern 1 would reach 32 on channel 7, which is
    // a tempo and not a speed, so only even rows are used there.
    for (auto [p, r] : rows)
      for (int ch = 0; ch < c.channels; ch++) f.SetCell(p, r, ch, 0, 0, 0xF, 1 + ch + 8 * (r % 2) + 16 * p);
    Loaded l(f.Build());
    ASSERT_TRUE(l.ok) << c.sig;
    ASSERT_EQ(l.m->NoChannels, c.channels) << c.sig;
    const int pans[] = {0, 1, 1, 0, 0, 1, 1, 0};
    for (int ch = 0; ch < c.channels; ch++) EXPECT_EQ(l.m->Channels[ch].Pan, pans[ch]) << c.sig << " " << ch;
    for (auto [p, r] : rows)
      for (int ch = 0; ch < c.channels; ch++) {
        EXPECT_EQ(l.Cell(p, r, ch).EffectType, Set_Speed) << c.sig << " pattern " << p << " row " << r << " channel " << ch;
        EXPECT_EQ(l.Cell(p, r, ch).EffectData, 1 + ch + 8 * (r % 2) + 16 * p)
            << c.sig << " pattern " << p << " row " << r << " channel " << ch;
      }
    // Cells that were never set must stay empty; a wrong row or pattern stride could bring a
    // neighbour's speed here.
    EXPECT_EQ(l.Cell(0, 2, c.channels - 1).EffectType, None) << c.sig;
    EXPECT_EQ(l.Cell(1, 63, c.channels - 1).EffectType, None) << c.sig;
  }
}

TEST(ModReader, FileWithoutSignatureHas15SamplesAndPlausibilityTests) {
  ModFile f;
  f.SignatureText = "";
  f.Samples.resize(15);
  f.SongLength = 1;
  f.SetCell(0, 0, 1, 15, 428, 0, 0);
  f.Samples[14].LengthWords = 2;
  f.Samples[14].Data = {1, 2, 3, 4};
  Bytes b = f.Build();
  // The header is 20 + 15 x 30 + 2 + 128 = 600 bytes with no signature after it, then come 64 rows
  // of 4 cells of 4 bytes, then the sample.
  ASSERT_EQ(b.size(), 600u + 1024 + 4);
  {
    Loaded l(b);
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.m->NoSignature, 1);
    EXPECT_EQ(l.m->NoSamples, 15);
    EXPECT_EQ(l.m->NoChannels, 4);
    EXPECT_EQ(l.Cell(0, 0, 1).Instrument, &l.m->Samples[14]);
    EXPECT_EQ(l.Cell(0, 0, 1).Pitch, 48);  // period 428 is entry 72
    ASSERT_EQ(l.m->Samples[14].Length, 4);
    EXPECT_EQ(l.m->Samples[14].Data[3], 4);
  }
  // Each refused copy changes one field of the file that has just loaded, so nothing else can be
  // the cause. A volume of 64 is the highest that passes.
  ModFile loud = f;
  loud.Samples[3].Volume = 65;
  Loaded refusedVolume(loud.Build());
  EXPECT_FALSE(refusedVolume.ok);
  ExpectEmpty(refusedVolume.m);

  ModFile empty = f;
  empty.SongLength = 0;
  Loaded refusedLength(empty.Build());
  EXPECT_FALSE(refusedLength.ok);
  ExpectEmpty(refusedLength.m);
}

TEST(ModReader, FilesWithASignatureSkipThePlausibilityTests) {
  ModFile f;
  f.SongLength = 0;
  f.Samples[3].Volume = 65;
  f.Samples[30].Volume = 255;
  f.SetCell(0, 4, 2, 31, 428, 0, 0);
  Loaded l(f.Build());
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.m->NoSamples, 31);
  EXPECT_EQ(l.m->NoSequences, 0);
  // With no orders in the song, the count still comes to one pattern, and its cells are read.
  EXPECT_EQ(l.m->NoPatterns, 1);
  // The 64 is no sign of clamping: SampleHeaders expects the same value for stored volumes of 32
  // and 0.
  EXPECT_EQ(l.m->Samples[3].Volume, 64);
  EXPECT_EQ(l.m->Samples[30].Volume, 64);
  EXPECT_EQ(l.Cell(0, 4, 2).Instrument, &l.m->Samples[30]);
}

TEST(ModReader, StartValuesReplaceWhatTheObjectHeld) {
  TempDir dir;
  FreshModule fresh;
  MOD* m = fresh.m;
  m->InitialSpeed = 31;
  m->InitialTempo = 7;
  ASSERT_TRUE(m->LoadMOD(dir.Write("a.mod", ModFile().Build()).c_str()));
  EXPECT_EQ(m->InitialSpeed, 6);
  EXPECT_EQ(m->InitialTempo, 125);
}

TEST(ModReader, SampleHeaders) {
  ModFile f;
  // Only the low four bits of the finetune count, as a signed number: 0x1F is -1. The header
  // counts in words, so the loop covers bytes 512 to 1536, and the length is cut to the loop end
  // because nothing after it is ever played.
  f.Samples[0] = {.LengthWords = 0x1000, .Finetune = 0x1F, .Volume = 32, .LoopStartWords = 0x100,
                  .LoopLengthWords = 0x200, .Data = Bytes(8192, 7)};
  // Finetune 8 is -8, the lowest. A loop length of one word means no loop, so this sample keeps
  // its full 8192 bytes.
  f.Samples[1] = {.LengthWords = 0x1000, .Finetune = 0x08, .Volume = 0, .LoopStartWords = 0x100,
                  .LoopLengthWords = 1, .Data = Bytes(8192, 9)};
  // The shortest loop: two words.
  f.Samples[2] = {.LengthWords = 0x10, .LoopStartWords = 3, .LoopLengthWords = 2, .Data = Bytes(32, 4)};
  Loaded l(f.Build());
  ASSERT_TRUE(l.ok);
  const Sample& a = l.m->Samples[0];
  EXPECT_EQ(a.C4Speed, 8280);
  EXPECT_EQ(a.Volume, 64);
  EXPECT_EQ(a.Length, 1536);
  EXPECT_EQ(a.RepeatPoint, 512);
  EXPECT_EQ(a.RepeatLength, 1024);
  EXPECT_EQ(a.No, 0);
  const Sample& b = l.m->Samples[1];
  EXPECT_EQ(b.C4Speed, 7895);
  EXPECT_EQ(b.Volume, 64);
  EXPECT_EQ(b.Length, 8192);
  EXPECT_EQ(b.RepeatLength, 0);
  EXPECT_EQ(b.Data[0], 9);  // read after the first sample's full 8192 stored bytes
  const Sample& c = l.m->Samples[2];
  // The loop starts at byte 6 and is 4 bytes long, so the length is 10 of the 32 stored bytes.
  EXPECT_EQ(c.Length, 10);
  EXPECT_EQ(c.RepeatPoint, 6);
  EXPECT_EQ(c.RepeatLength, 4);
  EXPECT_EQ(c.Data[0], 4);
  EXPECT_EQ(l.m->Samples[3].Data, nullptr);
}

TEST(ModReader, CellsAndPeriods) {
  ModFile f;
  // Raw bytes show how the fields are split. The sample number takes the high half of byte 0 and
  // of byte 2: 0x10 + 2 = 18, so index 17. The period is 0x358 = 856. Command 0xC with 0x20
  // becomes the cell's volume of 32 and leaves no effect.
  f.Cell(0, 0, 0) = {0x13, 0x58, 0x2C, 0x20};
  // Where two entries lie within 1 of a period the lower index wins, even over an exact match: 30 is
  // within 1 of entry 117 (31) and equal to entry 118 (30); 16 is within 1 of entries 127 to 129 (17, 16,
  // 15). Entry 131 (14) is the only one within 1 of 13, and none is within 1 of 12.
  const struct {
    int period;
    short pitch;
  } periods[] = {{855, 36},      {857, 36},      {858, -1},      {1, -1},        {10, -1},      {0, -1},
                 {30, 117 - 24}, {22, 122 - 24}, {17, 126 - 24}, {16, 127 - 24}, {15, 128 - 24}, {14, 129 - 24},
                 {13, 131 - 24}, {12, -1},       {3425, 36 - 24}, {4095, -1}};
  // Row 0 holds the raw cell above, so the periods start at row 2; the reading loop below must
  // start at the same row.
  int row = 2;
  for (auto c : periods) f.SetCell(0, row++, 0, 0, c.period, 0, 0);
  Loaded l(f.Build());
  ASSERT_TRUE(l.ok);
  const Note& n = l.Cell(0, 0, 0);
  EXPECT_EQ(n.Instrument, &l.m->Samples[17]);
  EXPECT_EQ(n.Pitch, 36);
  EXPECT_EQ(n.Volume, 32);
  EXPECT_EQ(n.EffectType, None);
  row = 2;
  for (auto c : periods) EXPECT_EQ(l.Cell(0, row++, 0).Pitch, c.pitch) << c.period;
  // A cell with a period alone: 255 stands for no volume given, and sample number 0 gives a null
  // instrument.
  EXPECT_EQ(l.Cell(0, 2, 0).Volume, 255);
  EXPECT_EQ(l.Cell(0, 2, 0).Instrument, nullptr);
}

TEST(ModReader, CommandTranslation) {
  // Slides are scaled by 4, so 0x10 becomes 64. Vibrato packs speed and depth: 0x23 gives 2 x 4096
  // + 3 x 4. Fine slides are the amount times 16384, so 3 gives 49152. Fine volume slides put an F
  // in the other half of the byte. Extended commands without a translation keep 0xE0 plus their
  // number as the type. Parameters of command 0xF below 0x20 set the speed, from there on the
  // tempo.
  const struct {
    int command, parameter;
    int type, data;
  } cases[] = {
      {0x0, 0x00, None, 0},           {0x0, 0x37, Arpeggio, 0x37},     {0x1, 0x10, Porta_Up, 64},
      {0x2, 0x03, Porta_Down, 12},    {0x3, 0xFF, Porta_Note, 1020},   {0x4, 0x23, Vibrato, 2 * 4096 + 12},
      {0x5, 0x12, Porta_Volume_Slide, 0x12}, {0x6, 0x40, Vibrato_Volume_Slide, 0x40},
      {0x7, 0x34, Tremolo, 0x34},     {0x8, 0x80, None, 0x80},         {0x9, 0x02, Sample_Offset, 2},
      {0xA, 0x0F, Volume_Slide, 0x0F}, {0xB, 0x05, Pattern_Jump, 5},   {0xD, 0x16, Pattern_Break, 0x16},
      {0xE, 0x13, Porta_Up, 49152},   {0xE, 0x21, Porta_Down, 16384},  {0xE, 0x31, Glissando, 1},
      {0xE, 0x42, Vibrato_Waveform, 2}, {0xE, 0x55, Finetune, 5},     {0xE, 0x62, Pattern_Loop, 2},
      {0xE, 0x71, Tremolo_Waveform, 1}, {0xE, 0x93, Retrig, 3},       {0xE, 0xA3, Volume_Slide, 0x3F},
      {0xE, 0xB3, Volume_Slide, 0xF3}, {0xE, 0xC2, Note_Cut, 2},      {0xE, 0xD4, Note_Delay, 4},
      {0xE, 0xE3, Pattern_Delay, 3},  {0xE, 0x05, 0xE0, 5},            {0xE, 0x85, 0xE8, 5},
      {0xE, 0xF5, 0xEF, 5},           {0xF, 0x1F, Set_Speed, 31},      {0xF, 0x20, Set_Tempo, 32},
  };
  ModFile f;
  int row = 0;
  // One row for each case, so the table must not outgrow the 64 rows of a pattern.
  for (auto c : cases) f.SetCell(0, row++, 1, 0, 0, c.command, c.parameter);
  Loaded l(f.Build());
  ASSERT_TRUE(l.ok);
  row = 0;
  for (auto c : cases) {
    const Note& n = l.Cell(0, row++, 1);
    EXPECT_EQ(int(n.EffectType), c.type) << std::hex << c.command << " " << c.parameter;
    EXPECT_EQ(n.EffectData, c.data) << std::hex << c.command << " " << c.parameter;
    // None of these commands sets a volume; command 0xC, which does, is covered in
    // CellsAndPeriods.
    EXPECT_EQ(n.Volume, 255);
  }
}

TEST(ModReader, SampleNumberBeyondTheTableQuits) {
  TempDir dir;
  ModFile f;
  f.SignatureText = "";
  f.Samples.resize(15);
  f.SetCell(0, 5, 2, 16, 428, 0, 0);
  const std::string song = dir.Write("bad.mod", f.Build());
  const std::string out = dir.Path("stdout.txt");
  EXPECT_EXIT(
      {
        std::freopen(out.c_str(), "w", stdout);
        FreshModule fresh;
        fresh.m->LoadMOD(song.c_str());
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(readText(out), "Error - invalid MOD file.\n\n");
}

TEST(ModReader, SampleNumberBeyondTheTableRefusedWhenTheHandlerReturns) {
  ModFile f;
  // Sample 31 is the last valid number and 32 the first invalid one, so the refusal comes after a
  // good cell has been read.
  f.SetCell(0, 0, 0, 31, 428, 0, 0);
  f.SetCell(0, 1, 0, 32, 428, 0, 0);
  // The handler is a global shared by all tests. It is put back right after the load, before any
  // check.
  void (*saved)() = MODInvalidFile;
  MODInvalidFile = [] {};
  Loaded l(f.Build());
  MODInvalidFile = saved;
  EXPECT_FALSE(l.ok);
  ExpectEmpty(l.m);
}

TEST(ModReader, SongLengthAbove128IsLimited) {
  ModFile f;
  f.SongLength = 200;
  // The last of the 128 orders names the highest pattern, so the count of 3 shows that the whole
  // table was searched and no more.
  f.Orders[127] = 2;
  f.PatternCount = 3;
  Loaded l(f.Build());
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.m->NoSequences, 128);
  EXPECT_EQ(l.m->NoPatterns, 3);
}

TEST(ModReader, LoopsAreClampedToTheSampleData) {
  ModFile f;
  // Loop end beyond the data: cut back to the data.
  f.Samples[0] = {.LengthWords = 100, .LoopStartWords = 50, .LoopLengthWords = 100, .Data = Bytes(200, 1)};
  // Loop start beyond the data: no loop.
  f.Samples[1] = {.LengthWords = 100, .LoopStartWords = 150, .LoopLengthWords = 10, .Data = Bytes(200, 2)};
  Loaded l(f.Build());
  ASSERT_TRUE(l.ok);
  // In bytes the loop would run from 100 to 300, but the data ends at 200, which leaves a length
  // of 100.
  EXPECT_EQ(l.m->Samples[0].RepeatPoint, 100);
  EXPECT_EQ(l.m->Samples[0].RepeatLength, 100);
  EXPECT_EQ(l.m->Samples[0].Length, 200);
  // The start at byte 300 is outside the 200 bytes, so the sample plays once at its full length.
  EXPECT_EQ(l.m->Samples[1].RepeatLength, 0);
  EXPECT_EQ(l.m->Samples[1].Length, 200);
}

TEST(ModReader, FileLargerThanAnyModuleIsRefusedUnread) {
  // The largest module the reader holds: an 8-channel file whose orders name pattern 255 and whose 31
  // samples are as long as a header can say, 1084 + 256 x 64 x 8 x 4 + 31 x 65535 x 2 = 4,588,542 bytes.
  ModFile f;
  f.SignatureText = "8CHN";
  f.Channels = 8;
  f.Orders[0] = 255;
  f.PatternCount = 256;
  f.SetCell(255, 63, 7, 31, 428, 0xC, 33);
  for (ModSample& s : f.Samples) s = {.LengthWords = 0xFFFF, .LoopLengthWords = 1, .Data = Bytes(0x1FFFE, 9)};
  Bytes largest = f.Build();
  ASSERT_EQ(largest.size(), 4588542u);
  Loaded whole(largest);
  ASSERT_TRUE(whole.ok);
  EXPECT_EQ(whole.m->NoPatterns, 256);
  EXPECT_EQ(whole.Cell(255, 63, 7).Volume, 33);
  EXPECT_EQ(whole.m->Samples[30].Length, 0x1FFFE);
  EXPECT_EQ(whole.m->Samples[30].Data[0x1FFFD], 9);

  // One byte more is no module: refused, and nothing of it is kept.
  largest.push_back(0);
  Loaded longer(largest);
  EXPECT_FALSE(longer.ok);
  ExpectEmpty(longer.m);

  // A file of 1 GiB (a hole on the disk) through Load, as the show names its music: refused the same way.
  TempDir dir;
  const std::string path = dir.Write("huge.mod", Bytes(1084, 0));
  ASSERT_EQ(truncate(path.c_str(), off_t(1) << 30), 0);
  FreshModule huge;
  EXPECT_FALSE(huge.m->Load(path.c_str()));
  ExpectEmpty(huge.m);
  EXPECT_FALSE(huge.m->Play());
}

TEST(ModReader, DamagedFiles) {
  // Ending before the end of the order table: refused.
  ModFile f;
  f.SetCell(0, 0, 0, 1, 428, 0xC, 40);
  f.Samples[0] = {.LengthWords = 1000, .LoopStartWords = 900, .LoopLengthWords = 100, .Data = Bytes(2000, 5)};
  Bytes whole = f.Build();
  // The orders of this file take up bytes 952 to 1079, so 1000 bytes end among them, before the
  // signature at 1080.
  Loaded cut(Bytes(whole.begin(), whole.begin() + 1000));
  EXPECT_FALSE(cut.ok);
  ExpectEmpty(cut.m);
  // Only a 15-sample file can end there (the signature lies beyond the order table): one that passes
  // every other test and lacks only the last order byte is refused, and one that ends with it is read.
  ModFile plain;
  plain.SignatureText = "";
  plain.Samples.resize(15);
  plain.SongLength = 2;
  plain.Orders[1] = 1;
  // Order 127 is past the song length and adds no pattern; its value of 3 only makes the last byte
  // of the table recognizable.
  plain.Orders[127] = 3;
  Bytes plainWhole = plain.Build();
  ASSERT_EQ(plainWhole[599], 3);
  Loaded plainCut(Bytes(plainWhole.begin(), plainWhole.begin() + 599));
  EXPECT_FALSE(plainCut.ok);
  ExpectEmpty(plainCut.m);
  Loaded plainOrdersOnly(Bytes(plainWhole.begin(), plainWhole.begin() + 600));
  ASSERT_TRUE(plainOrdersOnly.ok);
  // Both patterns exist although the file holds none of their bytes, and their cells are empty
  // down to the last one.
  EXPECT_EQ(plainOrdersOnly.m->NoPatterns, 2);
  EXPECT_EQ(plainOrdersOnly.m->SequenceTable[127], 3);
  EXPECT_EQ(plainOrdersOnly.Cell(1, 63, 3).Pitch, -1);

  // Ending inside the patterns: the missing cells are empty, the missing samples silent and empty.
  Loaded inPatterns(Bytes(whole.begin(), whole.begin() + 1084 + 16));
  ASSERT_TRUE(inPatterns.ok);
  // The 16 bytes after the header are exactly row 0 of the four channels, so this cell is read and
  // row 1 is already missing.
  EXPECT_EQ(inPatterns.Cell(0, 0, 0).Volume, 40);
  EXPECT_EQ(inPatterns.Cell(0, 1, 0).Instrument, nullptr);
  EXPECT_EQ(inPatterns.Cell(0, 63, 3).Pitch, -1);
  EXPECT_EQ(inPatterns.m->Samples[0].Length, 0);
  EXPECT_EQ(inPatterns.m->Samples[0].Data, nullptr);

  // Ending inside the sample data: the sample is cut to what is there, and so is its loop.
  Loaded inData(Bytes(whole.begin(), whole.begin() + 1084 + 1024 + 1850));
  ASSERT_TRUE(inData.ok);
  EXPECT_EQ(inData.m->Samples[0].Length, 1850);
  // The loop starts at byte 1800 of 2000. With 1850 bytes left it still starts inside the data, so
  // it is shortened to 50 bytes and not dropped.
  EXPECT_EQ(inData.m->Samples[0].RepeatPoint, 1800);
  EXPECT_EQ(inData.m->Samples[0].RepeatLength, 50);
  EXPECT_EQ(inData.m->Samples[0].Data[1849], 5);
}

TEST(ModReader, UnopenableFileIsFalse) {
  FreshModule fresh;
  EXPECT_FALSE(fresh.m->LoadMOD("/nonexistent/x.mod"));
  ExpectEmpty(fresh.m);
}
