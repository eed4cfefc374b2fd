// s3m_reader_test.cpp: the S3M reader on small files written by the tests: channel layout and sides,
// notes, instruments, samples and loops, sample formats, command translation, and hostile files.
#include <gtest/gtest.h>

#include "tests/music/fixtures.h"

using namespace fixtures;

namespace {

struct Loaded : ReadModule {
  explicit Loaded(const Bytes& file) : ReadModule(file, Format::S3m) {}
};

// The default byte 128 is the zero level of unsigned samples, which format 2 turns into silence:
// 128 - 128 = 0.
S3MInstrument Instrument(size_t bytes, uint8_t value = 128) {
  S3MInstrument in;
  in.Data = Bytes(bytes, value);
  return in;
}

// Writes Head, then Tail at offset TailAt, with a hole between them that reads as zeros and takes no
// room on the disk.
std::string WriteWithHole(const TempDir& dir, const std::string& name, const Bytes& head, size_t tailAt,
                          const Bytes& tail) {
  const std::string path = dir.Path(name);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(head.data(), 1, head.size(), f);
  // Seeking past the end does not lengthen the file; the write after it does, so tail must hold at
  // least one byte. A tailAt inside head would make tail overwrite it.
  fseeko(f, off_t(tailAt), SEEK_SET);
  std::fwrite(tail.data(), 1, tail.size(), f);
  std::fclose(f);
  return path;
}

// Instruments are compared by address, so the expected cell must point into the Samples of the
// same loaded module.
bool SameCell(const Note& a, const Note& b) {
  return a.Instrument == b.Instrument && a.Pitch == b.Pitch && a.EffectType == b.EffectType &&
         a.EffectData == b.EffectData && a.Volume == b.Volume;
}

}  // namespace

TEST(S3MReader, HeaderFields) {
  S3MFile f;
  f.Speed = 6;
  f.Tempo = 125;
  f.Orders = {0, 254, 1, 255};
  f.Patterns.resize(2);
  Loaded l(f.Build());
  ASSERT_TRUE(l.ok);
  EXPECT_STREQ(l.m->Signature, "SCRM");
  EXPECT_STREQ(l.m->SongName, "test song");
  EXPECT_EQ(l.m->InitialSpeed, 6);
  EXPECT_EQ(l.m->InitialTempo, 125);
  EXPECT_EQ(l.m->NoSequences, 4);
  EXPECT_EQ(l.m->SequenceTable[1], 254);
  EXPECT_EQ(l.m->SequenceTable[3], 255);
  EXPECT_EQ(l.m->NoPatterns, 2);
  EXPECT_EQ(l.m->PostTable[1025], 128);  // 4 channels

  // Speed and tempo are unsigned bytes.
  f.Speed = 0xFF;
  // Read as signed bytes, 0xFF and 0x80 would come out as -1 and -128.
  f.Tempo = 0x80;
  Loaded high(f.Build());
  ASSERT_TRUE(high.ok);
  EXPECT_EQ(high.m->InitialSpeed, 255);
  EXPECT_EQ(high.m->InitialTempo, 128);
}

TEST(S3MReader, ChannelSettingsGiveCompactChannelsAndSides) {
  S3MFile f;
  // A packet lists row, file channel, note, instrument, volume, command and info; -1 as note or
  // volume means none. The volumes 10 to 13 show which file channel a loaded cell came from.
  f.Patterns[0] = {{0, 0, -1, 0, 10}, {0, 1, -1, 0, 11}, {0, 2, -1, 0, 12}, {0, 3, -1, 0, 13}};
  {
    Loaded l(f.Build());  // settings 0, 8, 1, 9, then 255
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.m->NoChannels, 4);
    const int pans[] = {0, 1, 0, 1};
    for (int c = 0; c < 4; c++) {
      EXPECT_EQ(l.m->Channels[c].No, c);
      EXPECT_EQ(l.m->Channels[c].Pan, pans[c]);
      EXPECT_EQ(l.Cell(0, 0, c).Volume, 10 + c);
    }
  }
  f.ChannelSettings.fill(255);
  f.ChannelSettings[1] = 3;
  f.ChannelSettings[3] = 12;
  f.ChannelSettings[5] = 100;
  {
    Loaded l(f.Build());
    ASSERT_TRUE(l.ok);
    ASSERT_EQ(l.m->NoChannels, 3);
    EXPECT_EQ(l.m->Channels[0].Pan, 0);
    EXPECT_EQ(l.m->Channels[1].Pan, 1);
    EXPECT_EQ(l.m->Channels[2].Pan, 12);  // enabled, but on no side
    EXPECT_EQ(l.Cell(0, 0, 0).Volume, 11);  // file channel 1
    EXPECT_EQ(l.Cell(0, 0, 1).Volume, 13);  // file channel 3; channels 0 and 2 were dropped
    EXPECT_EQ(l.Cell(0, 0, 2).Volume, 255);
  }
}

// Packets vary in length, up to 6 bytes, so a dropped one must still be walked over in full. One
// byte too few or too many would make the reader take a data byte for the start of the next packet
// and spoil the cells of channels 1 and 3.
TEST(S3MReader, PacketsOfDisabledChannelsAreReadAndDropped) {
  S3MFile f;
  f.ChannelSettings.fill(255);
  f.ChannelSettings[0] = 128;  // bit 7: disabled
  f.ChannelSettings[1] = 3;
  f.ChannelSettings[3] = 12;
  f.ChannelSettings[4] = 200;
  f.Instruments = {Instrument(4), Instrument(4)};
  // Packets of the disabled file channels 0, 2 and 4 with every kind of byte, before, between and after
  // those of the enabled channels 1 and 3; each row's packets in this order.
  f.Patterns[0] = {
      {0, 0, 0x40, 1, 20, 1, 5},    {0, 1, -1, 0, 11},
      {1, 2, 0x31, 2, -1, 20, 150}, {1, 3, 0x52, 1, -1, 4, 0x0F},
      {2, 1, 0x40, 2},              {2, 4, 0x41, 1, 30, 19, 0xC3}, {2, 3, 255, 0, 40},
      {3, 0, -1, 0, -1, 1, 9},      {3, 4, 0x30, 2},               {3, 2, -1, 0, 50},
  };
  Loaded l(f.Build());
  ASSERT_TRUE(l.ok);
  ASSERT_EQ(l.m->NoChannels, 2);
  EXPECT_EQ(l.m->Channels[0].Pan, 0);
  EXPECT_EQ(l.m->Channels[1].Pan, 1);
  // Every expected cell starts empty and four are then changed, so a value leaking from a dropped
  // packet shows up in whatever row it lands.
  const Note empty = {nullptr, -1, None, 0, 255};
  Note expected[64][2];
  for (auto& row : expected) row[0] = row[1] = empty;
  expected[0][0].Volume = 11;
  // Note 0x52 is octave 5, semitone 2, so the pitch is 62. Instrument numbers start at 1, so
  // instrument 1 is Samples[0], and file channel 3 has become channel 1.
  expected[1][1] = {&l.m->Samples[0], 5 * 12 + 2, Volume_Slide, 0x0F, 255};
  expected[2][0] = {&l.m->Samples[1], 48, None, 0, 255};
  expected[2][1].Volume = 40;
  for (int r = 0; r < 64; r++)
    for (int c = 0; c < 2; c++)
      EXPECT_TRUE(SameCell(l.Cell(0, r, c), expected[r][c]))
          << "row " << r << " channel " << c << ": pitch " << l.Cell(0, r, c).Pitch << " volume "
          << int(l.Cell(0, r, c).Volume) << " effect " << int(l.Cell(0, r, c).EffectType) << " "
          << l.Cell(0, r, c).EffectData;
}

TEST(S3MReader, NotesAndInstruments) {
  S3MFile f;
  f.Instruments = {Instrument(4), Instrument(4), Instrument(4)};
  // The high nibble of a note is the octave and the low one the semitone: 0x4B gives 4 * 12 + 11 =
  // 59. 254 becomes -2, while 255 becomes -1, the same as a cell without a note. Instrument 0
  // gives nullptr, and so does a number above the count.
  f.Patterns[0] = {{0, 0, 0x40, 3}, {1, 0, 0x4B, 0}, {2, 0, 254, 4}, {3, 0, 255, 1}, {4, 0, 0xAF, 2}};
  Loaded l(f.Build());
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.Cell(0, 0, 0).Pitch, 48);
  EXPECT_EQ(l.Cell(0, 0, 0).Instrument, &l.m->Samples[2]);
  EXPECT_EQ(l.Cell(0, 1, 0).Pitch, 59);
  EXPECT_EQ(l.Cell(0, 1, 0).Instrument, nullptr);
  EXPECT_EQ(l.Cell(0, 2, 0).Pitch, -2);
  EXPECT_EQ(l.Cell(0, 2, 0).Instrument, nullptr);  // one above the instrument count
  EXPECT_EQ(l.Cell(0, 3, 0).Pitch, -1);
  EXPECT_EQ(l.Cell(0, 4, 0).Pitch, 10 * 12 + 15);  // kept; the engine refuses to start it
  EXPECT_EQ(l.Cell(0, 5, 0).Pitch, -1);
  EXPECT_EQ(l.Cell(0, 5, 0).EffectType, None);
  EXPECT_EQ(l.Cell(0, 5, 0).Volume, 255);
}

TEST(S3MReader, SamplesLoopsAndFormats) {
  S3MFile f;
  S3MInstrument looping = Instrument(5000, 0x80);
  looping.Flags = 1;
  looping.LoopStart = 100;
  // LoopEnd is a position, not a length. Data behind it is dropped, so Length falls from 5000 to
  // 3000, and RepeatLength also holds the end, 3000, rather than the loop's own 2900 samples.
  looping.LoopEnd = 3000;
  looping.Volume = 50;
  looping.C4Speed = 22050;
  S3MInstrument shortLoop = looping;
  // 101 - 100 leaves one sample, too short for a loop: both repeat fields become 0, yet Length is
  // still cut to 101. Two samples, as in shortestLoop, are enough.
  shortLoop.LoopEnd = 101;
  S3MInstrument shortestLoop = looping;
  shortestLoop.LoopEnd = 102;
  S3MInstrument plain = Instrument(3);
  // Format 2 subtracts 128 from each byte, which gives 0, 127 and -128 here.
  plain.Data = {0x80, 0xFF, 0x00};
  plain.LoopStart = 1;
  plain.LoopEnd = 3;  // the loop flag is clear
  f.Instruments = {looping, shortLoop, plain, shortestLoop};
  {
    Loaded l(f.Build());
    ASSERT_TRUE(l.ok);
    const Sample& a = l.m->Samples[0];
    EXPECT_EQ(a.Length, 3000);
    EXPECT_EQ(a.RepeatPoint, 100);
    EXPECT_EQ(a.RepeatLength, 3000);
    EXPECT_EQ(a.Volume, 50);
    EXPECT_EQ(a.C4Speed, 22050);
    EXPECT_EQ(a.No, 0);
    const Sample& b = l.m->Samples[1];
    EXPECT_EQ(b.Length, 101);
    EXPECT_EQ(b.RepeatLength, 0);
    EXPECT_EQ(b.RepeatPoint, 0);
    const Sample& c = l.m->Samples[2];
    EXPECT_EQ(c.RepeatLength, 0);
    ASSERT_EQ(c.Length, 3);
    EXPECT_EQ(c.Data[0], 0);
    EXPECT_EQ(c.Data[1], 127);
    EXPECT_EQ(c.Data[2], -128);
    const Sample& d = l.m->Samples[3];
    EXPECT_EQ(d.Length, 102);
    EXPECT_EQ(d.RepeatPoint, 100);
    EXPECT_EQ(d.RepeatLength, 102);
  }
  // Any format but 2 keeps the bytes.
  for (unsigned format : {0u, 1u, 3u, 0x102u}) {
    // 0x102 has 2 as its low byte, so it shows that the whole format word is compared.
    f.Format = format;
    Loaded l(f.Build());
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(static_cast<uint8_t>(l.m->Samples[2].Data[0]), 0x80) << format;
    EXPECT_EQ(static_cast<uint8_t>(l.m->Samples[2].Data[1]), 0xFF) << format;
  }
}

TEST(S3MReader, DataPositionTakesBits16To23FromByte13) {
  S3MFile f;
  f.Format = 1;
  S3MInstrument far;
  far.Length = 8;
  far.DataParagraph = 0x10A001;  // byte 13 0x10, bytes 14 and 15 0xA001: offset 0x10A0010, beyond 16 MiB
  f.Instruments = {far};
  const Bytes data = {1, 2, 3, 4, 5, 6, 7, 8};
  TempDir dir;
  const std::string path = WriteWithHole(dir, "far.s3m", f.Build(), 0x10A0010, data);
  FreshModule fresh;
  MOD* m = fresh.m;
  ASSERT_TRUE(m->LoadS3M(path.c_str()));
  ASSERT_EQ(m->Samples[0].Length, 8);
  for (int i = 0; i < 8; i++) EXPECT_EQ(m->Samples[0].Data[i], data[i]) << i;
}

TEST(S3MReader, CommandTranslation) {
  // Portamento is stored times 4: 0x23 is 35 and becomes 140. With a high nibble of F or E the low
  // nibble counts 16384 or 4096 instead. Vibrato keeps its speed times 4096 and its depth times 4,
  // so 0x23 gives 8192 + 12 = 8204; command 21 leaves the depth unscaled and gives 8195.
  const struct {
    int command, info;
    // For command 19 the high nibble picks the effect and the low nibble becomes the data: 0xC3 is
    // Note_Cut with 3. A high nibble with no effect gives None but keeps the low nibble. Commands
    // 13, 14 and 16 pass through under their own numbers.
    int type, data;
  } cases[] = {
      {1, 3, Set_Speed, 3},          {2, 4, Pattern_Jump, 4},       {3, 0x16, Pattern_Break, 0x16},
      {4, 0x0F, Volume_Slide, 0x0F}, {5, 0x23, Porta_Down, 140},    {6, 0x23, Porta_Up, 140},
      {5, 0xF3, Porta_Down, 3 * 16384}, {6, 0xE3, Porta_Up, 3 * 4096}, {7, 0x23, Porta_Note, 140},
      {8, 0x23, Vibrato, 8204},      {9, 0x23, Tremor, 0x23},       {10, 0x47, Arpeggio, 0x47},
      {11, 0x20, Vibrato_Volume_Slide, 0x20}, {12, 0x02, Porta_Volume_Slide, 2}, {13, 5, 13, 5},
      {14, 5, 14, 5},                {15, 2, Sample_Offset, 2},     {16, 5, 16, 5},
      {17, 0x23, Retrig, 0x23},      {18, 0x23, Tremolo, 0x23},     {19, 0x11, Glissando, 1},
      {19, 0x23, Finetune, 3},       {19, 0x32, Vibrato_Waveform, 2}, {19, 0x41, Tremolo_Waveform, 1},
      {19, 0xB2, Pattern_Loop, 2},   {19, 0xC3, Note_Cut, 3},       {19, 0xD2, Note_Delay, 2},
      {19, 0xE3, Pattern_Delay, 3},  {19, 0x01, None, 1},           {19, 0x81, None, 1},
      {19, 0xF1, None, 1},           {20, 150, Set_Tempo, 150},     {21, 0x23, Vibrato, 8195},
      {22, 40, Global_Volume, 40},   {23, 1, None, 1},              {26, 3, None, 3},
      {28, 9, None, 9},              {200, 9, None, 9},
  };
  S3MFile f;
  f.Patterns.resize(1);
  int row = 0;
  // Each case takes a row of its own, so the table can hold at most 64 cases, and the check below
  // must walk it in the same order.
  for (auto c : cases) f.Patterns[0].push_back({row++, 2, -1, 0, -1, c.command, c.info});
  Loaded l(f.Build());
  ASSERT_TRUE(l.ok);
  row = 0;
  for (auto c : cases) {
    const Note& n = l.Cell(0, row++, 2);
    EXPECT_EQ(int(n.EffectType), c.type) << c.command << " " << std::hex << c.info;
    EXPECT_EQ(n.EffectData, c.data) << c.command << " " << std::hex << c.info;
  }
}

TEST(S3MReader, EmptyPatternPointerAndEmptyInstrumentPointer) {
  S3MFile f;
  f.Instruments = {Instrument(10)};
  f.Patterns = {{{0, 0, 0x40, 1}}, {{0, 0, 0x40, 1}}};
  // -1 keeps the pointer the builder works out, while 0 is written as it stands. Both patterns
  // hold a note, so the empty cells of pattern 1 come from its pointer.
  f.PatternParagraph = {-1, 0};
  Bytes b = f.Build();
  Loaded l(b);
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.Cell(0, 0, 0).Pitch, 48);
  for (int r = 0; r < 64; r++)
    for (int c = 0; c < 4; c++) EXPECT_EQ(l.Cell(1, r, c).Pitch, -1);

  // An instrument pointer of 0 is an empty sample, not the file header read as one.
  Put16le(b, 96 + 1, 0);
  Loaded z(b);
  ASSERT_TRUE(z.ok);
  EXPECT_EQ(z.m->Samples[0].Length, 0);
  EXPECT_EQ(z.m->Samples[0].Data, nullptr);
}

TEST(S3MReader, CountsBeyondTheTablesAreRefused) {
  const struct {
    int orders, instruments, patterns;
  } cases[] = {{257, 1, 1}, {2, 100, 1}, {2, 1, 257}};
  for (auto c : cases) {
    S3MFile f;
    f.Instruments = {Instrument(4)};
    f.OrderCountOverride = c.orders;
    f.InstrumentCountOverride = c.instruments;
    f.PatternCountOverride = c.patterns;
    Bytes b = f.Build();
    // The padding gives the enlarged tables room in the file, so the refusal is due to the count
    // and not to a short file.
    b.resize(b.size() + 70000);
    Loaded l(b);
    EXPECT_FALSE(l.ok);
    EXPECT_EQ(l.m->NoChannels, 0);
    EXPECT_EQ(l.m->NoSamples, 0);
    EXPECT_FALSE(l.m->Play());
  }
  S3MFile most;
  most.Instruments = std::vector<S3MInstrument>(99, Instrument(2));
  most.Orders = Bytes(256, 0);
  Loaded l(most.Build());
  EXPECT_TRUE(l.ok);
}

TEST(S3MReader, PointersAndLengthsBeyondTheFile) {
  S3MFile f;
  S3MInstrument huge = Instrument(100, 200);
  // As a signed 32-bit number this is -16, which a signed comparison with the space left would let
  // through.
  huge.Length = 0xFFFFFFF0;  // far more than the file holds
  huge.Flags = 1;
  huge.LoopStart = 10;
  huge.LoopEnd = 0xFFFFFF00;
  S3MInstrument away = Instrument(10);
  away.DataParagraph = 0xFFFFFF;  // data position far beyond the end
  f.Instruments = {huge, away};
  f.Patterns = {{{0, 0, 0x40, 1}}, {}};
  f.PatternParagraph = {-1, 0xFFFF};
  Loaded l(f.Build());
  ASSERT_TRUE(l.ok);
  const Sample& a = l.m->Samples[0];
  // The sample is cut to the bytes left in the file, not to the 100 of Data, since the reader
  // cannot tell where the sample's own bytes end.
  EXPECT_GE(a.Length, 100);
  EXPECT_LE(size_t(a.Length), f.Build().size());
  EXPECT_EQ(a.RepeatLength, a.Length);  // the loop is cut to the data
  EXPECT_EQ(a.RepeatPoint, 10);
  EXPECT_EQ(static_cast<uint8_t>(a.Data[0]), 200 - 128);
  EXPECT_EQ(l.m->Samples[1].Length, 0);
  EXPECT_EQ(l.m->Samples[1].Data, nullptr);
  EXPECT_EQ(l.Cell(1, 0, 0).Pitch, -1);
}

TEST(S3MReader, RowsWhoseEndNeverComes) {
  S3MFile f;
  f.Patterns = {{}};
  Bytes b = f.Build();
  // Replace the pattern by packets that run to the end of the file without any row end.
  const size_t patternAt = size_t(b[96 + 1] | b[96 + 2] << 8) * 16;
  // With no instruments, the pattern pointer comes right after the single order, at 97, and counts
  // units of 16 bytes. The two bytes kept are the pattern's length field; packets start behind it.
  b.resize(patternAt + 2);
  for (int i = 0; i < 3000; i++) {
    b.push_back(0x40 | 1);  // file channel 1, a volume byte follows
    // The volume tells which packet was read last: 2999 & 63 is 55. Its zeros must be consumed as
    // volume bytes, not taken for row ends.
    b.push_back(uint8_t(i & 63));
  }
  Loaded l(b);
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.Cell(0, 0, 1).Volume, 2999 & 63);  // the last packet of the unending first row
  EXPECT_EQ(l.Cell(0, 1, 1).Volume, 255);

  // The walk ends where the fullest pattern ends: 2 length bytes and 64 rows of a 6-byte packet for
  // each of 32 channels and the row's end, 12354 bytes. Packet k lies at 2 + 2k, so the last whole one
  // is packet 6175.
  for (int i = 3000; i < 10000; i++) {
    b.push_back(0x40 | 1);
    b.push_back(uint8_t(i & 63));
  }
  b.push_back(0);
  Loaded longer(b);
  ASSERT_TRUE(longer.ok);
  // 6175 & 63 is 31. A walk without the limit would reach packet 9999 and leave 9999 & 63 = 15
  // here.
  EXPECT_EQ(longer.Cell(0, 0, 1).Volume, 6175 & 63);
  for (int r = 1; r < 64; r++) EXPECT_EQ(longer.Cell(0, r, 1).Volume, 255) << r;
}

TEST(S3MReader, FullestPatternIsReadWhole) {
  S3MFile f;
  for (int c = 0; c < 32; c++) f.ChannelSettings[c] = uint8_t(c % 16);
  f.Instruments = {Instrument(4)};
  for (int r = 0; r < 64; r++)
    for (int c = 0; c < 32; c++) f.Patterns[0].push_back({r, c, 0x40, 1, r, 1, (r + c) & 0xFF});
  // A row takes 32 * 6 + 1 = 193 bytes, so the pattern has 2 + 64 * 193 = 12354. With any other
  // size the test would no longer meet the limit of the walk exactly.
  ASSERT_EQ(S3MFile::PackPattern(f.Patterns[0]).size(), 12354u);
  Loaded l(f.Build());
  ASSERT_TRUE(l.ok);
  ASSERT_EQ(l.m->NoChannels, 32);
  for (int r : {0, 62, 63})
    for (int c : {0, 30, 31}) {
      EXPECT_EQ(l.Cell(0, r, c).Volume, r) << r << " " << c;
      EXPECT_EQ(l.Cell(0, r, c).EffectType, Set_Speed) << r << " " << c;
      EXPECT_EQ(l.Cell(0, r, c).EffectData, (r + c) & 0xFF) << r << " " << c;
    }
}

TEST(S3MReader, FileLargerThanAnyModuleIsRefused) {
  // The furthest a module reaches is the end of the longest sample the player keeps, placed at the last
  // paragraph a 24-bit data position names; this file is one byte longer.
  const size_t furthest = size_t(0xFFFFFF) * 16 + MaxSampleLength;
  S3MFile f;
  f.Instruments = {Instrument(4)};
  TempDir dir;
  const std::string path = WriteWithHole(dir, "huge.s3m", f.Build(), furthest, {0});
  FreshModule fresh;
  MOD* m = fresh.m;
  EXPECT_FALSE(m->LoadS3M(path.c_str()));
  EXPECT_FALSE(m->Load(path.c_str()));
  EXPECT_EQ(m->NoChannels, 0);
  EXPECT_EQ(m->NoSamples, 0);
  EXPECT_EQ(m->Patterns, nullptr);
  EXPECT_FALSE(m->Play());
}

TEST(S3MReader, TruncatedHeaderStillYieldsASafeModule) {
  S3MFile f;
  f.Instruments = {Instrument(64)};
  Bytes whole = f.Build();
  for (size_t size : {size_t(48), size_t(97), size_t(100), whole.size() - 30}) {
    // The cuts fall right behind the signature (48), after the header and its one order (97), in
    // the middle of the pattern pointer (100), and 30 bytes before the end.
    Loaded l(Bytes(whole.begin(), whole.begin() + size));
    ASSERT_TRUE(l.ok) << size;
    for (int i = 0; i < l.m->NoSamples; i++) EXPECT_LE(l.m->Samples[i].Length, int(size)) << size;
    l.m->Play();
    l.m->EvalData();
  }
}

TEST(S3MReader, FewerThanTwoChannels) {
  S3MFile f;
  f.ChannelSettings.fill(255);
  f.ChannelSettings[7] = 4;
  Loaded one(f.Build());
  ASSERT_TRUE(one.ok);
  EXPECT_EQ(one.m->NoChannels, 1);
  EXPECT_EQ(one.m->PostTable[1025], 256);  // the table of 2 channels
  f.ChannelSettings.fill(255);
  Loaded none(f.Build());
  ASSERT_TRUE(none.ok);
  EXPECT_EQ(none.m->NoChannels, 0);
  // A file with no enabled channel still loads, so Play and EvalData have to cope with an empty
  // channel list.
  none.m->Play();
  none.m->EvalData();
}

TEST(S3MReader, RefusesWithoutSignature) {
  S3MFile f;
  Bytes b = f.Build();
  b[44] = 'X';
  Loaded l(b);
  EXPECT_FALSE(l.ok);
  EXPECT_EQ(l.m->NoChannels, 0);
}

TEST(S3MReader, LoadedValuesReplaceWhatTheObjectHeld) {
  S3MFile f;
  f.Speed = 6;
  f.Tempo = 125;
  TempDir dir;
  FreshModule fresh;
  MOD* m = fresh.m;
  m->InitialSpeed = 31;
  m->InitialTempo = 7;
  ASSERT_TRUE(m->LoadS3M(dir.Write("a.s3m", f.Build()).c_str()));
  EXPECT_EQ(m->InitialSpeed, 6);
  EXPECT_EQ(m->InitialTempo, 125);
  // Loading again releases the first module's arrays.
  ASSERT_TRUE(m->LoadS3M(dir.Write("b.s3m", f.Build()).c_str()));
}
