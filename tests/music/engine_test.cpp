// engine_test.cpp: the playback engine: timing, row starts inside blocks, song position (breaks, jumps,
// loops, delays, the end of the song), note counting, and the values it must survive.
#include <gtest/gtest.h>

#include "tests/music/fixtures.h"

using namespace fixtures;

namespace {

// A module of one looping sample of constant value, so that any sounding channel is visible.
struct Song : Model {
  Song(int channels, int patterns, int speed = 6) : Model(channels, 1, patterns) {
    SetSample(0, std::vector<int8_t>(64, 100), 0);
    m->InitialSpeed = speed;
  }
  void NoteAt(int p, int r, int c, short pitch = 48) {
    Cell(p, r, c).Instrument = &m->Samples[0];
    Cell(p, r, c).Pitch = pitch;
  }
  void Effect(int p, int r, int c, EffectEnum e, int data) {
    Cell(p, r, c).EffectType = e;
    Cell(p, r, c).EffectData = data;
  }
  // The rows played, in order, for `rows` row starts. Rows must be longer than a block (speed 2 or
  // more at 125), so that a block holds at most one row start; the row that starts is known from the
  // position the row start leaves behind.
  std::vector<std::pair<int, int>> PlayedRows(int rows) {
    std::vector<std::pair<int, int>> played = {{m->SequencePos, m->RowPos}};
    while (int(played.size()) <= rows && m->Playing) {
      m->EvalData();
      if (m->RowByte <= 2048 && m->Playing) played.push_back({m->SequencePos, m->RowPos});
    }
    played.pop_back();  // the position after the last row start counted
    return played;
  }
};

}  // namespace

TEST(Engine, TimingAt125BpmAndSpeed6) {
  Song s(4, 1);
  s.NoteAt(0, 1, 0);
  ASSERT_TRUE(s.m->Play());
  EXPECT_EQ(s.m->BytesATick, 1764);
  EXPECT_EQ(s.m->BytesARow, 10584);
  EXPECT_EQ(s.m->RowByte, s.m->BytesARow);
  // Row 0 is empty; row 1 starts at value 10584 of the song, value 344 of the sixth block.
  for (int b = 0; b < 5; b++) {
    EXPECT_TRUE(AllZero(s.Block())) << b;
    EXPECT_EQ(s.m->RowPos, 1);
    EXPECT_EQ(s.m->Channels[0].NoteFlag.load(), 0);
  }
  std::vector<short> sixth = s.Block();
  for (int i = 0; i < 345; i++) ASSERT_EQ(sixth[i], 0) << i;
  EXPECT_NE(sixth[345], 0);  // channel 0 feeds the odd values
  EXPECT_EQ(sixth[346], 0);
  EXPECT_EQ(s.m->RowPos, 2);
  EXPECT_EQ(s.m->Channels[0].NoteFlag.load(), 1);
}

TEST(Engine, TempoSetsTheTickLength) {
  // Tempos beyond 110250 would give ticks of no length: they are held to 110250, a tick of one frame.
  const std::pair<int, int> cases[] = {{150, 1470}, {144, 1530},    {125, 1764},    {255, 864}, {1, 220500},
                                       {110250, 2}, {110251, 2}, {1 << 30, 2}};
  for (auto [tempo, bytes] : cases) {
    Song s(4, 1);
    s.Effect(0, 0, 2, Set_Tempo, tempo);
    s.NoteAt(0, 0, 0);
    s.m->Play();
    s.Block();
    EXPECT_EQ(s.m->BytesATick, bytes) << tempo;
    EXPECT_EQ(s.m->BytesARow, bytes * 6) << tempo;
    s.Block();
  }
}

TEST(Engine, SetSpeedSetsTheRowLengthFromItsRow) {
  Song s(4, 1);
  s.Effect(0, 0, 1, Set_Speed, 3);
  s.NoteAt(0, 1, 0);
  s.NoteAt(0, 2, 2);
  ASSERT_TRUE(s.m->Play());
  std::vector<short> v;
  for (int b = 0; b < 6; b++) {
    std::vector<short> block = s.Block();
    v.insert(v.end(), block.begin(), block.end());
  }
  EXPECT_EQ(s.m->MODSpeed, 3);
  EXPECT_EQ(s.m->BytesARow, 3 * 1764);
  // Row 1 starts at value 5292, row 2 at 10584; byte 100 at volume 64 comes out as 128 x 100.
  for (int i = 0; i < 5293; i++) ASSERT_EQ(v[i], 0) << i;
  EXPECT_EQ(v[5293], 12800);
  for (int i = 5294; i < 10584; i += 2) ASSERT_EQ(v[i], 0) << i;
  EXPECT_EQ(v[10584], 12800);  // channel 2 feeds the even values
}

TEST(Engine, GlobalVolumeScalesEveryChannelFromItsRow) {
  const std::pair<int, int> cases[] = {{32, 6400}, {48, 9600}, {64, 12800}, {100, 12800}, {0, 0}};
  for (auto [volume, value] : cases) {
    Song s(4, 1);
    s.Effect(0, 0, 1, Global_Volume, volume);
    s.NoteAt(0, 0, 0);
    s.m->Play();
    std::vector<short> v = s.Block();
    EXPECT_EQ(s.m->GlobalVolume, volume > 64 ? 64 : volume);
    EXPECT_EQ(v[1], value) << volume;
    EXPECT_EQ(v[2047], value) << volume;
  }
}

TEST(Engine, ZeroSpeedTempoAndDelayAreIgnored) {
  const EffectEnum effects[] = {Set_Speed, Set_Tempo, Pattern_Delay};
  for (EffectEnum e : effects) {
    Song s(4, 1);
    s.Effect(0, 0, 1, e, 0);
    s.m->Play();
    s.Block();
    EXPECT_EQ(s.m->MODSpeed, 6) << e;
    EXPECT_EQ(s.m->BytesATick, 1764) << e;
    EXPECT_EQ(s.m->BytesARow, 10584) << e;
    EXPECT_EQ(s.m->PatternDelay, 0) << e;
  }
  // A file speed of 0 starts at 6 ticks a row.
  Song zero(4, 1, 0);
  ASSERT_TRUE(zero.m->Play());
  EXPECT_EQ(zero.m->BytesARow, 10584);
}

TEST(Engine, PatternBreakGoesToDecimalRowOfTheNextOrder) {
  const std::pair<int, int> cases[] = {{0x16, 16}, {0x64, 0}, {0x63, 63}, {0x00, 0}};
  for (auto [data, row] : cases) {
    Song s(4, 2, 2);
    s.Effect(0, 1, 3, Pattern_Break, data);
    s.m->Play();
    auto played = s.PlayedRows(3);
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(played[1], std::make_pair(0, 1));
    EXPECT_EQ(played[2], std::make_pair(1, row)) << std::hex << data;
  }
}

TEST(Engine, JumpWithABreakGoesToThatRowOfThatOrder) {
  for (int jumpChannel : {0, 1}) {
    Song s(4, 3, 2);
    s.Effect(0, 1, jumpChannel, Pattern_Jump, 2);
    s.Effect(0, 1, 1 - jumpChannel, Pattern_Break, 0x05);
    s.m->Play();
    auto played = s.PlayedRows(4);
    ASSERT_EQ(played.size(), 4u);
    EXPECT_EQ(played[2], std::make_pair(2, 5)) << jumpChannel;
    EXPECT_EQ(played[3], std::make_pair(2, 6)) << jumpChannel;
  }
}

TEST(Engine, BreakOrJumpToTheEndWithARowRestartsTheSong) {
  // A break on the last order entry to row 10: the song goes on at row 10 of the first entry.
  Song b(4, 2, 2);
  b.Effect(0, 0, 0, Pattern_Break, 0);
  b.Effect(1, 0, 0, Pattern_Break, 0x10);
  b.m->Play();
  const std::vector<std::pair<int, int>> broke = {{0, 0}, {1, 0}, {0, 10}, {0, 11}};
  EXPECT_EQ(b.PlayedRows(4), broke);
  EXPECT_EQ(b.m->MODStopping, 0);

  // A jump to the end marker with a break to row 7.
  Song j(4, 1, 2);
  j.m->NoSequences = 3;
  const uint8_t orders[] = {0, 0, 255};
  std::memcpy(j.m->SequenceTable, orders, 3);
  j.Effect(0, 0, 0, Pattern_Jump, 2);
  j.Effect(0, 0, 1, Pattern_Break, 0x07);
  j.m->Play();
  const std::vector<std::pair<int, int>> jumped = {{0, 0}, {0, 7}, {0, 8}};
  EXPECT_EQ(j.PlayedRows(3), jumped);
  EXPECT_EQ(j.m->MODStopping, 0);
}

TEST(Engine, PatternLoopPlaysRowsThreeTimes) {
  Song s(4, 1, 2);
  s.Effect(0, 4, 1, Pattern_Loop, 0);
  s.Effect(0, 7, 1, Pattern_Loop, 2);
  s.m->Play();
  std::vector<int> rows;
  for (auto [order, row] : s.PlayedRows(18)) rows.push_back(row);
  const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(rows, expected);
}

TEST(Engine, PatternDelayLengthensOneRow) {
  Song s(4, 1);
  s.Effect(0, 0, 0, Pattern_Delay, 3);
  s.m->Play();
  s.Block();
  EXPECT_EQ(s.m->BytesARow, 18 * 1764);
  EXPECT_EQ(s.m->PatternDelay, 6);
  int blocks = 1;
  while (s.m->RowPos == 1) {
    s.Block();
    blocks++;
  }
  EXPECT_EQ(blocks, 18 * 1764 / 2048 + 1);  // the block in which row 1 starts
  EXPECT_EQ(s.m->MODSpeed, 6);
  EXPECT_EQ(s.m->BytesARow, 6 * 1764);
}

TEST(Engine, SpeedsAndDelaysBeyondTheReadersAreHeldToTheLongestRow) {
  const struct {
    EffectEnum effect;
    int data, restored;
  } cases[] = {{Set_Speed, 1 << 30, 0}, {Pattern_Delay, 1 << 30, 6}, {Pattern_Delay, 0x7FFFFFFF, 6}};
  for (auto c : cases) {
    Song s(4, 1);
    s.Effect(0, 0, 1, c.effect, c.data);
    s.m->Play();
    s.Block();
    EXPECT_EQ(s.m->MODSpeed, MaxSpeed) << c.effect << " " << c.data;
    EXPECT_EQ(s.m->BytesARow, MaxSpeed * 1764) << c.effect << " " << c.data;
    EXPECT_EQ(s.m->PatternDelay, c.restored) << c.effect << " " << c.data;
  }
}

TEST(Engine, SongEndPlaysTheLastRowThenSilenceForEver) {
  Song s(4, 1, 1);
  s.NoteAt(0, 0, 0);
  ASSERT_TRUE(s.m->Play());
  // 64 rows of 1764 values: the song ends at value 112896, value 256 of block 55.
  for (int b = 0; b < 55; b++) s.Block();
  EXPECT_TRUE(s.m->Playing);
  std::vector<short> last = s.Block();
  EXPECT_NE(last[255], 0);
  for (int i = 256; i < 2048; i++) ASSERT_EQ(last[i], 0) << i;
  EXPECT_FALSE(s.m->Playing);
  for (int b = 0; b < 3; b++) EXPECT_TRUE(AllZero(s.Block()));
}

TEST(Engine, NoteFlagCountsEvents) {
  Song s(4, 1);
  s.NoteAt(0, 0, 0);
  s.NoteAt(0, 1, 0);                       // instrument and note on a channel with a period: 2
  s.Cell(0, 2, 0).Pitch = 50;              // a note without instrument, the channel has one: 1
  s.Cell(0, 3, 0).Pitch = -2;              // a note-off without instrument: 0
  s.Cell(0, 4, 0).Instrument = &s.m->Samples[0];  // instrument alone, after a note-off: 1
  s.Effect(0, 5, 0, static_cast<EffectEnum>(13), 5);  // a number without effect: nothing changes
  s.m->Play();
  const int expected[] = {1, 2, 1, 0, 1, 0};
  for (int row = 0; row < 6; row++) {
    s.m->Channels[0].NoteFlag = 0;
    do s.Block();
    while (s.m->RowByte > 2048);  // until a block holds a row start
    ASSERT_EQ(s.m->RowPos, row + 1);
    EXPECT_EQ(s.m->Channels[0].NoteFlag.load(), expected[row]) << row;
  }
}

TEST(Engine, PlayRefusesEmptyOrMarkedStarts) {
  Song a(4, 1);
  a.m->SequenceTable[0] = 254;
  EXPECT_FALSE(a.m->Play());
  EXPECT_FALSE(a.m->Playing);
  a.m->SequenceTable[0] = 255;
  EXPECT_FALSE(a.m->Play());
  a.m->SequenceTable[0] = 7;  // no such pattern
  EXPECT_FALSE(a.m->Play());
  a.m->SequenceTable[0] = 0;
  a.m->NoSequences = 0;
  EXPECT_FALSE(a.m->Play());
  EXPECT_TRUE(AllZero(a.Block()));
}

TEST(Engine, OrderMarkersAndMissingPatternsAreSkipped) {
  Song s(4, 2, 2);
  s.m->NoSequences = 5;
  const uint8_t orders[] = {0, 254, 9, 1, 254};
  std::memcpy(s.m->SequenceTable, orders, 5);
  s.Effect(0, 0, 0, Pattern_Break, 0);
  s.Effect(1, 0, 0, Pattern_Break, 0);
  s.m->Play();
  auto played = s.PlayedRows(3);
  ASSERT_EQ(played.size(), 2u);  // order 0, then order 3 (pattern 1); running off the end stops
  EXPECT_EQ(played[1], std::make_pair(3, 0));
  EXPECT_EQ(s.m->MODStopping, 1);
}

TEST(Engine, JumpsBeyondTheSongEndIt) {
  for (int target : {1, 5, 128, 200, 255, 0x1FF}) {
    Song s(4, 1, 2);
    s.Effect(0, 0, 0, Pattern_Jump, target);
    s.m->Play();
    s.Block();
    EXPECT_EQ(s.m->MODStopping, 1) << target;
    EXPECT_EQ(s.m->SequencePos, 0) << target;
    for (int b = 0; b < 4; b++) s.Block();
    EXPECT_FALSE(s.m->Playing) << target;
  }
  // Within the song, a jump goes to that order; an order index above 127 is not negative.
  Song s(4, 2, 2);
  s.m->NoSequences = 200;
  for (int i = 0; i < 200; i++) s.m->SequenceTable[i] = 0;
  s.m->SequenceTable[150] = 1;
  s.Effect(0, 0, 0, Pattern_Jump, 150);
  s.m->Play();
  s.Block();
  EXPECT_EQ(s.m->SequencePos, 150);
  EXPECT_EQ(s.m->PatternPos, 1);
}

TEST(Engine, NotesThatCannotStart) {
  Song s(4, 1);
  s.Cell(0, 0, 0).Pitch = 48;  // no instrument on the channel yet
  s.NoteAt(0, 0, 1, 132);      // beyond the period table
  s.NoteAt(0, 0, 2, 400);
  s.m->Play();
  EXPECT_TRUE(AllZero(s.Block()));
  for (int c = 0; c < 3; c++) {
    EXPECT_EQ(s.m->Channels[c].NotePlaying, 0) << c;
    EXPECT_EQ(s.m->Channels[c].AmigaFreq, 0) << c;
    EXPECT_EQ(s.m->Channels[c].NoteFlag.load(), 0) << c;
  }
}

TEST(Engine, FinetuneSetsTheRateOfANoteThatStarts) {
  // K x rate / 1712 / 44100 with K = 14318181 x 1024 / 8363: 8757 Hz steps 203, 7895 Hz 183, 8363 Hz 194.
  const struct {
    int data, rate, interval;
  } cases[] = {{7, 8757, 203}, {8, 7895, 183}, {16, 8363, 194}};
  for (auto c : cases) {
    Song s(4, 1);
    s.NoteAt(0, 0, 0);
    s.Effect(0, 0, 0, Finetune, c.data);
    s.Effect(0, 1, 0, Finetune, 0);  // no note: the rate stays
    s.m->Play();
    s.Block();  // the row start and the tick boundary at 1764
    EXPECT_EQ(s.m->Channels[0].C4Speed, c.rate) << c.data;
    EXPECT_EQ(s.m->Channels[0].Interval, c.interval) << c.data;
    for (int b = 0; b < 5; b++) s.Block();
    ASSERT_EQ(s.m->RowPos, 2);
    EXPECT_EQ(s.m->Channels[0].C4Speed, c.rate) << c.data;
  }
}

TEST(Engine, DefaultVolumeAbove64PlaysAt64) {
  Song s(4, 1);
  s.m->Samples[0].Volume = 200;
  s.NoteAt(0, 0, 0);
  s.m->Play();
  s.Block();
  EXPECT_EQ(s.m->Channels[0].Volume, 64);
}

TEST(Engine, ZeroRateOrPeriodIsSilent) {
  Song s(4, 1);
  s.m->Samples[0].C4Speed = 0;
  s.NoteAt(0, 0, 0);
  s.m->Play();
  EXPECT_TRUE(AllZero(s.Block()));
  EXPECT_EQ(s.m->Channels[0].Interval, 0);
  EXPECT_EQ(s.m->Channels[0].NotePlaying, 1);
  EXPECT_EQ(s.m->Channels[0].LeftPos, 0);
}

TEST(Engine, SumsBeyondTheOutputTableSaturate) {
  Song s(10, 1);
  s.SetSample(0, std::vector<int8_t>(64, 127), 0);
  s.m->NoChannels = 10;
  for (int c = 0; c < 10; c++) {
    s.m->Channels[c].Pan = 1;
    s.NoteAt(0, 0, c);
  }
  s.m->BuildPostTable();
  s.m->Play();
  std::vector<short> b = s.Block();
  EXPECT_EQ(b[0], 32767);  // 10 x 127 = 1270 is past the table's end
  EXPECT_EQ(b[1], 0);
}
