// effects_test.cpp: the row-start set-up of each effect, the per-tick steps that carry it out and the end
// of it at the next row start: volume slides, portamentos, arpeggio, sample offset, tremolo, tremor,
// retrigger, note cut, vibrato and delayed notes, most of them played through the engine.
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
};

// A song of channel 0's cells played through the engine at 100 beats a minute (channel 3 sets the tempo
// on the first row): a tick is 2204 values, longer than a block, so after the block that holds a row
// start or a tick boundary the channel shows that event and nothing later. Sample 0 rises 0, 1, ..., 99
// ten times over and sample 1 falls 0, -1, ..., -99 likewise, both looping and one byte a frame at index
// 48, so the value of a frame tells the byte it read: channel 0 sums s on the odd values, output 128 x s.
struct Track : Model {
  static constexpr int kTick = 2204;
  int speed;
  long rendered = 0;
  std::vector<short> values;
  explicit Track(int speed) : Model(4, 2, 1), speed(speed) {
    std::vector<int8_t> up(1000), down(1000);
    for (int i = 0; i < 1000; i++) {
      up[i] = int8_t(i % 100);
      down[i] = int8_t(-(i % 100));
    }
    SetSample(0, up, 0);
    SetSample(1, down, 0);
    m->Samples[0].C4Speed = m->Samples[1].C4Speed = 44100;
    m->InitialSpeed = speed;
    Cell(0, 0, 3) = {nullptr, -1, Set_Tempo, 100, 255};
  }
  // Channel 0's cell of a row; sample -1 names none.
  void Put(int row, int pitch, EffectEnum e = None, int data = 0, int volume = 255, int sample = 0) {
    Cell(0, row, 0) = {sample >= 0 ? &m->Samples[sample] : nullptr, short(pitch), e, data,
                       static_cast<unsigned char>(volume)};
  }
  Channel& ch() { return m->Channels[0]; }
  // Plays up to and including tick `tick` of row `row` (rows counted as played, at a constant speed).
  void To(int row, int tick) {
    if (rendered == 0) m->Play();
    const long at = (long(row) * speed + tick) * kTick;
    while (rendered <= at) {
      std::vector<short> v = Block();
      values.insert(values.end(), v.begin(), v.end());
      rendered += 2048;
    }
  }
  // What `get` reads of channel 0 at ticks firstTick to speed - 1 of each of the first `rows` rows.
  template <class F>
  std::vector<int> Trace(int rows, F get, int firstTick = 0) {
    std::vector<int> seen;
    for (int r = 0; r < rows; r++)
      for (int t = firstTick; t < speed; t++) {
        To(r, t);
        seen.push_back(get(ch()));
      }
    return seen;
  }
  // The byte channel 0 played in frame n of the song.
  int Byte(long n) const { return values.at(size_t(2 * n + 1)) / 128; }
};

int Volume(const Channel& ch) { return ch.Volume; }
int Period(const Channel& ch) { return ch.AmigaFreq; }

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
  Track t(3);
  t.Put(0, 48, Volume_Slide, 0x3F, 10);  // up 3 once
  t.Put(1, -1, Volume_Slide, 0x23, 255, -1);  // both nibbles, neither 15: the last (fine) level once more
  t.Put(2, -1, Volume_Slide, 0x04, 255, -1);
  t.Put(3, -1, Volume_Slide, 0x00, 255, -1);  // repeats the slide down by 4 a tick
  t.Put(4, -1, None, 0, 50, -1);  // the slide has ended with its row
  t.Put(5, -1, Volume_Slide, 0xF0, 60, -1);  // up 15 a tick, held at 64
  const std::vector<int> expected = {13, 13, 13, 16, 16, 16, 16, 12, 8, 8, 4, 0, 50, 50, 50, 60, 64, 64};
  EXPECT_EQ(t.Trace(6, Volume), expected);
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
  Track t(3);
  t.Put(0, 48, Porta_Down, 8);
  t.Put(1, -1, None, 0, 255, -1);  // the slide stops with its row
  t.Put(2, -1, Porta_Up, 0, 255, -1);  // the last speed, upwards, on every tick
  t.Put(3, -1, Porta_Up, 0x4000, 255, -1);  // a fine slide of 4
  t.Put(4, -1, Porta_Down, 0, 255, -1);  // the last speed and the fine mode, downwards
  const std::vector<int> expected = {1712, 1720, 1728, 1728, 1728, 1728, 1728, 1720, 1712,
                                     1708, 1708, 1708, 1712, 1712, 1712};
  EXPECT_EQ(t.Trace(5, Period), expected);
  EXPECT_EQ(t.ch().PortaSpeed, 4);
  EXPECT_EQ(t.ch().PortaEnd, 27392);
}

TEST(Portamento, ToneSlideStopsAtTheTargetAndReusesItsSpeed) {
  Track t(4);
  t.Put(0, 48);
  t.Put(1, 49, Porta_Note, 40, 255, -1);  // towards 1616, below: the note itself does not start
  t.Put(2, 48, Porta_Note, 0, 255, -1);   // the last speed, now upwards to 1712
  t.Put(3, -1, None, 0, 255, -1);
  const std::vector<int> expected = {1712, 1712, 1712, 1712, 1712, 1672, 1632, 1616,
                                     1616, 1656, 1696, 1712, 1712, 1712, 1712, 1712};
  EXPECT_EQ(t.Trace(4, Period), expected);
}

TEST(Portamento, VolumeSlideGoesOnWithTheToneSlideWithoutANote) {
  Track t(4);
  t.Put(0, 48, None, 0, 40);
  t.Put(1, 50, Porta_Note, 20, 255, -1);     // towards 1524
  t.Put(2, 60, Porta_Volume_Slide, 0x02, 255, -1);  // pitch 60 neither starts nor becomes the target
  EXPECT_EQ(t.Trace(3, Period), (std::vector<int>{1712, 1712, 1712, 1712, 1712, 1692, 1672, 1652,
                                                   1652, 1632, 1612, 1592}));
  EXPECT_EQ(t.ch().PortaEnd, 1524);
  EXPECT_EQ(t.ch().Volume, 34);
  EXPECT_EQ(t.ch().NoteFlag.load(), 1);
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

TEST(Arpeggio, TheNextRowStartsOnTheBase) {
  Track t(3);
  t.Put(0, 48, Arpeggio, 0x47);  // the row ends on the first offset, index 52
  t.Put(1, -1, None, 0, 255, -1);
  EXPECT_EQ(t.Trace(2, Period), (std::vector<int>{1712, 1712, 1356, 1712, 1712, 1712}));
  EXPECT_EQ(t.ch().Interval, 1024);
}

TEST(SampleOffset, SetsAndReusesTheOffset) {
  Track t(3);
  t.Put(0, 48, Sample_Offset, 2);  // byte 512
  t.Put(1, 48, Sample_Offset, 0);  // the last offset again
  t.Put(2, 48);                    // a note without an offset starts at 0
  t.To(3, 0);
  const long row = 3 * Track::kTick / 2;
  for (long n = 0; n < row; n++) {
    ASSERT_EQ(t.Byte(n), (513 + n) % 100) << n;
    ASSERT_EQ(t.Byte(row + n), (513 + n) % 100) << n;
    ASSERT_EQ(t.Byte(2 * row + n), (1 + n) % 100) << n;
  }
  EXPECT_EQ(t.ch().LastStartPos, 512);

  Row none(Sample_Offset, 3);
  none.ch.Instrument = nullptr;
  none.ch.LeftPos = 5;
  none.SetUp();
  EXPECT_EQ(none.ch.LeftPos, 5);
  EXPECT_EQ(none.ch.LastStartPos, 0);
}

TEST(SampleOffset, ParameterIsLimitedToTheSampleLength) {
  // The parameter, in units of 256 bytes, is compared with the length in bytes.
  const struct {
    int length, data, pos;
  } cases[] = {{4000, 2, 512}, {3, 5, 768}, {3, 3, 768}, {1, 200, 256},
               // Beyond what a file can give: held to the end of the longest sample, 1 << 20 bytes.
               {1 << 20, 8192, 1 << 20}, {1 << 20, 0x7FFFFFFF, 1 << 20}, {0x7FFFFFFF, 1 << 24, 1 << 20}};
  for (auto c : cases) {
    Row r(Sample_Offset, c.data);
    r.sample.Length = c.length;
    r.SetUp();
    EXPECT_EQ(r.ch.LeftPos, c.pos) << c.length << " " << c.data;
    EXPECT_EQ(r.ch.RightFixedPos, c.pos * 1024) << c.length << " " << c.data;
    EXPECT_EQ(r.ch.LastStartPos, c.pos) << c.length << " " << c.data;
  }
}

TEST(Tremolo, StartsAtTheMiddleAroundTheCellVolume) {
  // Speed 8, depth 8 around the cell's volume 32: base + W x 8 / 64, truncated toward zero and held to
  // 0 to 64, at positions 32, 40, ..., 56, 0, 8, 16 for the four waveforms.
  const std::vector<int> expected[4] = {
      {32, 54, 63, 54, 32, 10, 1},
      {32, 40, 48, 56, 0, 8, 16},
      {63, 63, 63, 63, 1, 1, 1},
      {32, 40, 33, 41, 32, 40, 32},
  };
  for (int form = 0; form < 4; form++) {
    Track t(8);
    t.Put(0, 48, Tremolo_Waveform, form, 20);
    t.Put(1, -1, Tremolo, 0x88, 32);  // the sample again, at the cell's volume rather than its own
    t.To(1, 0);
    EXPECT_EQ(t.ch().TremoloBase, 32);
    EXPECT_EQ(t.ch().TremoloPos, 32);
    std::vector<int> volumes;
    for (int tick = 1; tick < 8; tick++) {
      t.To(1, tick);
      volumes.push_back(t.ch().Volume);
    }
    EXPECT_EQ(volumes, expected[form]) << form;
  }
}

TEST(Tremolo, HeldWithinTheVolumeRange) {
  // A square of depth 15 swings by 255 x 15 / 64 = 59: up at positions 32 to 56, down at position 0.
  const struct {
    int volume;
    std::vector<int> expected;
  } cases[] = {{60, {64, 64, 64, 64, 1}}, {10, {64, 64, 64, 64, 0}}};
  for (const auto& c : cases) {
    Track t(6);
    t.Put(0, 48, Tremolo_Waveform, 2, c.volume);
    t.Put(1, -1, Tremolo, 0x8F, 255, -1);
    std::vector<int> volumes = t.Trace(2, Volume, 1);
    EXPECT_EQ(std::vector<int>(volumes.begin() + 5, volumes.end()), c.expected) << c.volume;
  }
}

TEST(Tremor, VolumeComesBackAtTheNextRow) {
  Track t(3);
  t.Put(0, 48, Tremor, 0x11, 50);
  t.Put(1, -1, Tremor, 0x11, 255, -1);  // goes on with its counters
  t.Put(2, -1, None, 0, 255, -1);       // the volume is back
  t.Put(3, -1, Tremor, 0x11, 255, -1);  // starts afresh
  EXPECT_EQ(t.Trace(4, Volume), (std::vector<int>{50, 50, 0, 50, 0, 0, 50, 50, 50, 50, 50, 0}));
}

TEST(Tremor, OnAndOffPhases) {
  // On-time x and off-time y: x + 1 ticks on and y + 1 silent, the first silent phase one tick longer.
  const auto phases = [](std::vector<std::pair<int, int>> runs) {
    std::vector<int> v;
    for (auto [volume, ticks] : runs) v.insert(v.end(), ticks, volume);
    return v;
  };
  const struct {
    int data, speed;
    std::vector<int> volumes;  // ticks 0 to speed - 1
  } cases[] = {
      {0x11, 8, {50, 50, 0, 0, 0, 50, 50, 0}},
      {0x1F, 40, phases({{50, 2}, {0, 17}, {50, 2}, {0, 16}, {50, 2}, {0, 1}})},
      {0x0F, 20, phases({{50, 1}, {0, 17}, {50, 1}, {0, 1}})},
      {0xF0, 36, phases({{50, 16}, {0, 2}, {50, 16}, {0, 1}, {50, 1}})},
      {0xFF, 70, phases({{50, 16}, {0, 17}, {50, 16}, {0, 16}, {50, 5}})},
  };
  for (const auto& c : cases) {
    Row r(Tremor, c.data);
    r.ch.Volume = 50;
    r.SetUp(c.speed);
    std::vector<int> volumes = {r.ch.Volume};
    for (int t = 1; t < c.speed; t++) {
      r.ch.TickStep();
      volumes.push_back(r.ch.Volume);
    }
    EXPECT_EQ(volumes, c.volumes) << std::hex << c.data;
  }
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
  const struct {
    int data;
    std::vector<int> volumes;  // after ticks 1 to 5
  } cases[] = {{2, {30, 0, 0, 0, 0}}, {1, {0, 0, 0, 0, 0}}, {5, {30, 30, 30, 30, 0}}, {0, {30, 30, 30, 30, 30}}};
  for (const auto& c : cases) {
    Row r(Note_Cut, c.data);
    r.ch.Volume = 30;
    r.SetUp();
    std::vector<int> volumes;
    for (int t = 1; t < 6; t++) {
      r.ch.TickStep();
      volumes.push_back(r.ch.Volume);
    }
    EXPECT_EQ(volumes, c.volumes) << c.data;
  }
}

TEST(Vibrato, SwingsAroundTheBase) {
  // Speed 8, depth 64 around 1712: base + W x 64 / 128, truncated toward zero, at positions 32, 40, ...,
  // 56, 0, 8, 16 for the four waveforms.
  const std::vector<int> expected[4] = {
      {1712, 1802, 1839, 1802, 1712, 1622, 1585},
      {1712, 1744, 1776, 1808, 1584, 1616, 1648},
      {1839, 1839, 1839, 1839, 1585, 1585, 1585},
      {1714, 1747, 1716, 1750, 1712, 1744, 1712},
  };
  for (int form = 0; form < 4; form++) {
    Track t(8);
    t.Put(0, 48, Vibrato_Waveform, form);
    t.Put(1, -1, Vibrato, 8 * 4096 + 64, 255, -1);
    t.To(1, 0);
    EXPECT_EQ(t.ch().VibratoPos, 32);
    EXPECT_EQ(t.ch().VibratoBase, 1712);
    std::vector<int> periods;
    for (int tick = 1; tick < 8; tick++) {
      t.To(1, tick);
      periods.push_back(t.ch().AmigaFreq);
    }
    EXPECT_EQ(periods, expected[form]) << form;
  }
}

TEST(Vibrato, GoesOnIntoTheNextRowOrEndsOnTheBase) {
  Track t(3);
  t.Put(0, 48, Vibrato, 8 * 4096 + 64);
  t.Put(1, -1, Vibrato, 0, 255, -1);  // goes on from position 48, already at the row start
  t.Put(2, -1, None, 0, 255, -1);     // back to the base, and no more swing
  EXPECT_EQ(t.Trace(3, Period), (std::vector<int>{1712, 1712, 1802, 1839, 1839, 1802, 1712, 1712, 1712}));

  // With the retrigger control set, a vibrato that goes on starts again at position 32.
  Track r(3);
  r.Put(0, 48, Vibrato_Waveform, 4);
  r.Put(1, -1, Vibrato, 8 * 4096 + 64, 255, -1);
  r.Put(2, -1, Vibrato, 0, 255, -1);
  EXPECT_EQ(r.Trace(3, Period), (std::vector<int>{1712, 1712, 1712, 1712, 1712, 1802, 1712, 1712, 1802}));
}

TEST(Vibrato, VolumeSlideVariantKeepsOnlyAGoingVibrato) {
  Track t(3);
  t.Put(0, 48, Vibrato, 8 * 4096 + 64, 40);
  t.Put(1, -1, Vibrato_Volume_Slide, 0x20, 255, -1);
  t.Put(2, -1, Vibrato_Volume_Slide, 0x20, 255, -1);
  t.Put(3, -1, None, 0, 255, -1);
  t.Put(4, -1, Vibrato_Volume_Slide, 0x02, 255, -1);  // no vibrato runs: only the volume slides
  std::vector<int> periods, volumes;
  for (int r = 0; r < 5; r++)
    for (int tick = 0; tick < 3; tick++) {
      t.To(r, tick);
      periods.push_back(t.ch().AmigaFreq);
      volumes.push_back(t.ch().Volume);
    }
  EXPECT_EQ(periods, (std::vector<int>{1712, 1712, 1802, 1839, 1839, 1802, 1712, 1712, 1622, 1712, 1712, 1712,
                                       1712, 1712, 1712}));
  EXPECT_EQ(volumes, (std::vector<int>{40, 40, 40, 40, 42, 44, 44, 46, 48, 48, 48, 48, 48, 46, 44}));
}

// ---- Delayed notes, played through the engine ----

namespace {

constexpr long kRowFrames = 6 * Track::kTick / 2;  // frames in a row at speed 6

}  // namespace

TEST(NoteDelay, OnASoundingChannelTheNewNoteStartsAtItsTick) {
  Track t(6);
  t.Put(0, 48);
  t.Put(1, 48, Note_Delay, 3, 255, 1);
  t.To(2, 0);
  // The old note plays on from where it was until the tick-3 boundary (frame 9918), where the sample
  // restarts at 0; the new sample's bytes are read from the next run (the block at frame 10240) on.
  const long tick3 = kRowFrames + 3 * Track::kTick / 2;
  for (long n = 0; n < tick3; n++) ASSERT_EQ(t.Byte(n), (n + 1) % 100) << n;
  for (long n = tick3; n < 10240; n++) ASSERT_EQ(t.Byte(n), (n - tick3 + 1) % 100) << n;
  for (long n = 10240; n < 2 * kRowFrames; n++) ASSERT_EQ(t.Byte(n), -((n - tick3 + 1) % 100)) << n;
  EXPECT_EQ(t.ch().Instrument, &t.m->Samples[1]);
  // The first note 1; the delayed cell 2 (instrument on a channel with a period, note) and 1 (set-up).
  EXPECT_EQ(t.ch().NoteFlag.load(), 4);
}

TEST(NoteDelay, BeyondTheRowDropsTheNote) {
  Track t(6);
  t.Put(0, 48);
  t.Put(1, 48, Note_Delay, 7, 255, 1);
  t.To(1, 5);
  for (long n = 0; n < 2 * kRowFrames - 1024; n++) ASSERT_EQ(t.Byte(n), (n + 1) % 100) << n;
  EXPECT_EQ(t.ch().Instrument, &t.m->Samples[0]);
  EXPECT_EQ(t.ch().NoteDelay, 0);
}

TEST(NoteDelay, OnASilentChannelTheNoteStartsWithTheNextRow) {
  Track t(6);
  t.Put(1, 48, Note_Delay, 2, 255, 1);
  t.To(2, 1);
  for (long n = 0; n < 2 * kRowFrames; n++) ASSERT_EQ(t.Byte(n), 0) << n;
  for (long n = 2 * kRowFrames; n < 2 * kRowFrames + 300; n++)
    ASSERT_EQ(t.Byte(n), -((n - 2 * kRowFrames + 1) % 100)) << n;
  EXPECT_EQ(t.ch().NoteFlag.load(), 2);  // the note, then the delay's set-up
}

TEST(NoteDelay, NoteOffWithADelayLeavesTheChannelAsItWas) {
  // A sounding channel goes on with its note, and the set-up counts it once.
  Track t(6);
  t.Put(0, 48);
  t.Put(1, -2, Note_Delay, 3, 255, -1);
  t.To(2, 0);
  for (long n = 0; n < 2 * kRowFrames; n++) ASSERT_EQ(t.Byte(n), (n + 1) % 100) << n;
  EXPECT_EQ(t.ch().NotePlaying, 1);
  EXPECT_EQ(t.ch().NoteFlag.load(), 2);

  // A silent channel stays silent and counts nothing.
  Track q(6);
  q.Put(1, -2, Note_Delay, 3, 255, -1);
  q.To(2, 0);
  EXPECT_EQ(q.ch().NotePlaying, 0);
  EXPECT_EQ(q.ch().NoteFlag.load(), 0);
  EXPECT_TRUE(AllZero(q.values));
}
