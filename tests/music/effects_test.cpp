// effects_test.cpp: the row-start set-up of each effect and the per-tick steps that carry it out:
// volume slides, portamentos, arpeggio, sample offset, tremolo, tremor, retrigger and delayed notes.
#include <gtest/gtest.h>

#include "tests/music/fixtures.h"

using namespace fixtures;

namespace {

// A channel as the row start leaves it just before the effect set-up.
struct Row {
  Channel ch;
  Note cell = {nullptr, -1, None, 0, 255};
  Sample sample;
  Row(EffectEnum e, int data) {
    ch.EffectType = e;
    ch.EffectData = data;
    ch.C4Speed = 8363;
    sample.Length = 4000;
    ch.Instrument = &sample;
  }
  void SetUp(int speed = 6, int bytesATick = 1764) { ch.RowStartEffect(cell, speed, bytesATick); }
  // Ends the row as the next row start does for the effects these tests use.
  void NextRow(EffectEnum e, int data) {
    ch.Portamento = -std::abs(ch.Portamento);
    ch.VolumeSlide = ch.Arpeggio = ch.Retrigger = ch.RetrigVolSlide = ch.TremorOn = ch.Tremolo = 0;
    ch.EffectType = e;
    ch.EffectData = data;
  }
};

}  // namespace

TEST(VolumeSlide, ParameterForms) {
  const struct {
    int data, atRowStart, afterTick;
  } cases[] = {
      {0xA0, 32, 42}, {0x05, 32, 27}, {0x3F, 35, 35}, {0xF2, 30, 30}, {0xFF, 47, 47}, {0x0F, 32, 17},
  };
  for (auto c : cases) {
    Row r(Volume_Slide, c.data);
    r.ch.Volume = 32;
    r.SetUp();
    EXPECT_EQ(r.ch.Volume, c.atRowStart) << std::hex << c.data;
    r.ch.TickStep();
    EXPECT_EQ(r.ch.Volume, c.afterTick) << std::hex << c.data;
  }
}

TEST(VolumeSlide, ZeroAndMixedParametersReuseTheLastLevel) {
  Row fine(Volume_Slide, 0x3F);
  fine.ch.Volume = 10;
  fine.SetUp();
  fine.NextRow(Volume_Slide, 0x23);  // both nibbles, neither 15: the last (fine) level once more
  fine.SetUp();
  EXPECT_EQ(fine.ch.Volume, 16);
  fine.ch.TickStep();
  EXPECT_EQ(fine.ch.Volume, 16);

  Row perTick(Volume_Slide, 0x04);
  perTick.ch.Volume = 40;
  perTick.SetUp();
  perTick.ch.TickStep();
  perTick.NextRow(Volume_Slide, 0x00);  // repeats the slide down by 4 per tick
  perTick.SetUp();
  perTick.ch.TickStep();
  perTick.ch.TickStep();
  EXPECT_EQ(perTick.ch.Volume, 28);

  Row limits(Volume_Slide, 0xF0);
  limits.ch.Volume = 60;
  limits.SetUp();
  for (int t = 0; t < 3; t++) limits.ch.TickStep();
  EXPECT_EQ(limits.ch.Volume, 64);
}

TEST(Portamento, FineSlideActsOnceAtTheRowStart) {
  Row r(Porta_Up, 0x4000);
  r.ch.AmigaFreq = 1712;
  r.SetUp();
  EXPECT_EQ(r.ch.AmigaFreq, 1708);
  EXPECT_EQ(r.ch.Portamento, 2);
  for (int t = 0; t < 5; t++) r.ch.TickStep();
  EXPECT_EQ(r.ch.AmigaFreq, 1708);
}

TEST(Portamento, SlideRemembersSpeedAndMode) {
  Row r(Porta_Down, 8);
  r.ch.AmigaFreq = 1712;
  r.SetUp();
  EXPECT_EQ(r.ch.PortaSpeed, 8);
  EXPECT_EQ(r.ch.PortaEnd, 27392);
  EXPECT_EQ(r.ch.Portamento, 1);
  EXPECT_EQ(r.ch.AmigaFreq, 1712);
  r.ch.TickStep();
  EXPECT_EQ(r.ch.AmigaFreq, 1720);
  r.NextRow(Porta_Up, 0);
  r.SetUp();
  EXPECT_EQ(r.ch.PortaSpeed, -8);
  EXPECT_EQ(r.ch.PortaEnd, 14);
  r.ch.TickStep();
  r.ch.TickStep();
  EXPECT_EQ(r.ch.AmigaFreq, 1704);
}

TEST(Portamento, ToneSlideStopsAtTheTargetAndReusesItsSpeed) {
  Row r(Porta_Note, 40);
  r.ch.AmigaFreq = 1712;
  r.cell.Pitch = 49;  // 1616, below the current period
  r.SetUp();
  EXPECT_EQ(r.ch.PortaEnd, 1616);
  EXPECT_EQ(r.ch.PortaSpeed, -40);
  r.ch.TickStep();
  r.ch.TickStep();
  EXPECT_EQ(r.ch.AmigaFreq, 1632);
  r.ch.TickStep();
  EXPECT_EQ(r.ch.AmigaFreq, 1616);
  EXPECT_EQ(r.ch.Portamento, 0);
  // Speed 0 with a target above: the last speed, now upwards.
  r.NextRow(Porta_Note, 0);
  r.cell.Pitch = 48;
  r.SetUp();
  EXPECT_EQ(r.ch.PortaSpeed, 40);
  EXPECT_EQ(r.ch.PortaEnd, 1712);
}

TEST(Portamento, GlissandoMovesInWholeNotes) {
  Row r(Porta_Down, 30);
  r.ch.AmigaFreq = 1712;
  r.ch.Glissando = 1;
  r.SetUp();
  r.ch.TickStep();  // 1742 unrounded
  EXPECT_EQ(r.ch.GlissandoFreq, 1742);
  EXPECT_EQ(r.ch.AmigaFreq, 1712);
  r.ch.TickStep();
  r.ch.TickStep();
  r.ch.TickStep();  // 1832 unrounded snaps to 1712 (the largest not above)
  EXPECT_EQ(r.ch.AmigaFreq, PeriodTable[PERIOD_TO_NOTE(1832)]);
}

TEST(Arpeggio, ThreePeriodsCycleFromTickOne) {
  Row r(Arpeggio, 0x47);
  r.ch.AmigaFreq = PeriodTable[48];
  r.SetUp();
  EXPECT_EQ(r.ch.ArpeggioBase, PeriodTable[48]);
  EXPECT_EQ(r.ch.ArpeggioOffset1, PeriodTable[52]);
  EXPECT_EQ(r.ch.ArpeggioOffset2, PeriodTable[55]);
  EXPECT_EQ(r.ch.AmigaFreq, PeriodTable[48]);
  const int expected[] = {48, 52, 55, 48, 52};
  for (int note : expected) {
    r.ch.TickStep();
    EXPECT_EQ(r.ch.AmigaFreq, PeriodTable[note]);
  }
}

TEST(Arpeggio, OffsetsBeyondTheTableStayOnTheHighestNote) {
  Row r(Arpeggio, 0xFF);
  r.ch.AmigaFreq = PeriodTable[125];
  r.SetUp();
  EXPECT_EQ(r.ch.ArpeggioOffset1, PeriodTable[131]);
  EXPECT_EQ(r.ch.ArpeggioOffset2, PeriodTable[131]);
  Row none(Arpeggio, 0x47);  // no period: no arpeggio
  none.SetUp();
  EXPECT_EQ(none.ch.Arpeggio, 0);
}

TEST(SampleOffset, SetsAndReusesTheOffset) {
  Row r(Sample_Offset, 2);
  r.SetUp();
  EXPECT_EQ(r.ch.LeftPos, 512);
  EXPECT_EQ(r.ch.RightPos, 512);
  EXPECT_EQ(r.ch.LeftFixedPos, 512 * 1024);
  EXPECT_EQ(r.ch.RightFixedPos, 512 * 1024);
  r.ch.LeftPos = r.ch.RightPos = 7;
  r.NextRow(Sample_Offset, 0);
  r.SetUp();
  EXPECT_EQ(r.ch.LeftPos, 512);
  EXPECT_EQ(r.ch.RightFixedPos, 512 * 1024);

  Row none(Sample_Offset, 3);
  none.ch.Instrument = nullptr;
  none.ch.LeftPos = 5;
  none.SetUp();
  EXPECT_EQ(none.ch.LeftPos, 5);
  EXPECT_EQ(none.ch.LastStartPos, 0);
}

TEST(Tremolo, StartsAtTheMiddleAroundTheCellVolume) {
  Model t(4, 1, 1);
  t.SetSample(0, std::vector<int8_t>(64, 10), 0);
  t.m->Samples[0].Volume = 20;
  Note& cell = t.Cell(0, 0, 0);
  cell = {&t.m->Samples[0], 48, Tremolo, 0x48, 40};
  t.m->Play();
  t.Block();
  const Channel& ch = t.m->Channels[0];
  EXPECT_EQ(ch.TremoloBase, 40);
  EXPECT_EQ(ch.TremoloSpeed, 4);
  EXPECT_EQ(ch.TremoloDepth, 8);
  EXPECT_EQ(ch.TremoloPos, 32 + 4);  // one tick boundary (at 1764) lies in the first block
  EXPECT_EQ(ch.Volume, 40);          // the sine is 0 at position 32
}

TEST(Tremor, OnAndOffPhases) {
  Row r(Tremor, 0x11);
  r.ch.Volume = 50;
  r.SetUp(8);
  std::vector<int> volumes = {r.ch.Volume};
  for (int t = 1; t < 8; t++) {
    r.ch.TickStep();
    volumes.push_back(r.ch.Volume);
  }
  const std::vector<int> expected = {50, 50, 0, 0, 0, 50, 50, 0};
  EXPECT_EQ(volumes, expected);
}

TEST(Retrigger, RestartsEveryIntervalAndChangesVolumeEveryTick) {
  Row r(Retrig, 0x23);
  r.ch.Volume = 40;
  r.SetUp();
  std::vector<int> restarted, volumes;
  for (int t = 1; t < 6; t++) {
    r.ch.LeftPos = r.ch.RightPos = 100;
    r.ch.TickStep();
    restarted.push_back(r.ch.LeftPos == 0 && r.ch.RightPos == 0);
    volumes.push_back(r.ch.Volume);
  }
  EXPECT_EQ(restarted, (std::vector<int>{0, 0, 1, 0, 0}));
  EXPECT_EQ(volumes, (std::vector<int>{38, 36, 34, 32, 30}));
}

TEST(Retrigger, VolumeCodes) {
  const struct {
    int code, from, to;
  } cases[] = {{1, 40, 39}, {3, 40, 36}, {5, 10, 0},  {6, 40, 26}, {7, 41, 20}, {8, 40, 40},
               {9, 64, 64}, {11, 40, 44}, {13, 40, 56}, {14, 41, 61}, {15, 40, 64}, {15, 64, 64}};
  for (auto c : cases) {
    Row r(Retrig, c.code << 4);
    r.ch.Volume = static_cast<signed char>(c.from);
    r.SetUp();
    r.ch.TickStep();
    EXPECT_EQ(r.ch.Volume, c.to) << c.code;
  }
}

TEST(NoteCut, VolumeDropsAtTheTick) {
  Row r(Note_Cut, 2);
  r.ch.Volume = 30;
  r.SetUp();
  r.ch.TickStep();
  EXPECT_EQ(r.ch.Volume, 30);
  r.ch.TickStep();
  EXPECT_EQ(r.ch.Volume, 0);
}

TEST(Vibrato, SwingsAroundTheBase) {
  Row r(Vibrato, 8 * 4096 + 64);
  r.ch.AmigaFreq = 1000;
  r.SetUp();
  EXPECT_EQ(r.ch.VibratoPos, 32);
  EXPECT_EQ(r.ch.VibratoBase, 1000);
  r.ch.TickStep();
  EXPECT_EQ(r.ch.AmigaFreq, 1000);  // sine 0 at position 32
  r.ch.TickStep();
  EXPECT_EQ(r.ch.AmigaFreq, 1000 + MODSineWave[40] * 64 / 128);
  EXPECT_EQ(r.ch.VibratoPos, 48);
}

// ---- Delayed notes, played through the engine ----

namespace {

// Two looping samples of constant value: 50 (the old note) and 100 (the delayed one).
struct DelaySong : Model {
  DelaySong() : Model(4, 2, 1) {
    SetSample(0, std::vector<int8_t>(64, 50), 0);
    SetSample(1, std::vector<int8_t>(64, 100), 0);
  }
  std::vector<short> Values(int blocks) {
    std::vector<short> all;
    for (int b = 0; b < blocks; b++) {
      std::vector<short> v = Block();
      all.insert(all.end(), v.begin(), v.end());
    }
    return all;
  }
};

constexpr int kRow = 10584;  // values in a row at speed 6
constexpr short kOld = 50 * 128, kNew = 100 * 128;

}  // namespace

TEST(NoteDelay, OnASoundingChannelTheNewNoteStartsAtItsTick) {
  DelaySong s;
  s.Cell(0, 0, 0) = {&s.m->Samples[0], 48, None, 0, 255};
  s.Cell(0, 1, 0) = {&s.m->Samples[1], 48, Note_Delay, 3, 255};
  s.m->Play();
  std::vector<short> v = s.Values(11);
  EXPECT_EQ(v[kRow - 1], kOld);
  EXPECT_EQ(v[kRow + 1], kOld);  // the old note plays on into the row
  const int tick3 = kRow + 3 * 1764;
  EXPECT_EQ(v[tick3 - 1], kOld);
  // At the tick the sample restarts at 0 and the new sample's data is taken from the next run on.
  EXPECT_EQ(v[(tick3 / 2048 + 1) * 2048 + 1], kNew);
  EXPECT_EQ(s.m->Channels[0].Instrument, &s.m->Samples[1]);
  // The first note 1; the delayed cell 2 (instrument on a channel with a period, note) and 1 (set-up).
  EXPECT_EQ(s.m->Channels[0].NoteFlag.load(), 4);
}

TEST(NoteDelay, BeyondTheRowDropsTheNote) {
  DelaySong s;
  s.Cell(0, 0, 0) = {&s.m->Samples[0], 48, None, 0, 255};
  s.Cell(0, 1, 0) = {&s.m->Samples[1], 48, Note_Delay, 7, 255};
  s.m->Play();
  std::vector<short> v = s.Values(10);  // up to just before row 2
  for (int i = kRow + 1; i < 10 * 2048; i += 2) ASSERT_EQ(v[i], kOld) << i;
  EXPECT_EQ(s.m->Channels[0].Instrument, &s.m->Samples[0]);
  EXPECT_EQ(s.m->Channels[0].NoteDelay, 0);
}

TEST(NoteDelay, OnASilentChannelTheNoteStartsWithTheNextRow) {
  DelaySong s;
  s.Cell(0, 1, 0) = {&s.m->Samples[1], 48, Note_Delay, 2, 255};
  s.m->Play();
  std::vector<short> v = s.Values(11);
  for (int i = 0; i < 2 * kRow + 1; i++) ASSERT_EQ(v[i], 0) << i;
  EXPECT_EQ(v[2 * kRow + 1], kNew);
  EXPECT_EQ(s.m->Channels[0].NoteFlag.load(), 2);  // the note, then the delay's set-up
}
