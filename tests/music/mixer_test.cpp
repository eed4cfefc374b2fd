// mixer_test.cpp: Channel::GetData on short runs, checked value by value: which byte each frame reads,
// volume scaling, loop wrap, the end of a sample, waits, tick boundaries, sides and zero steps.
#include <algorithm>

#include <gtest/gtest.h>

#include "tests/music/fixtures.h"

using namespace fixtures;

namespace {

struct Mix {
  Sample sample;
  Channel ch;
  std::vector<short> buffer = std::vector<short>(2049, 0);
  explicit Mix(const std::vector<int8_t>& data, int loopStart = -1) {
    InitVolTable();
    sample.Length = int(data.size());
    sample.Data = new char[data.size()];
    if (!data.empty()) std::memcpy(sample.Data, data.data(), data.size());
    if (loopStart >= 0) {
      sample.RepeatPoint = loopStart;
      sample.RepeatLength = sample.Length;
    }
    ch.Instrument = &sample;
    ch.Interval = 1024;
    ch.AmigaFreq = 1712;  // the step a tick boundary recomputes: 194
    ch.C4Speed = 8363;
    ch.Volume = 64;
    ch.NotePlaying = 1;
    ch.Pan = 0;
  }
  void Run(int index, int size, int rowByte = 0, int bytesATick = 1764, int globalVolume = 64) {
    ch.GetData(buffer.data(), index, size, rowByte, bytesATick, globalVolume);
  }
};

}  // namespace

TEST(Mixer, FirstFrameReadsTheByteAfterItsStep) {
  Mix m({10, 20, 30});
  m.Run(0, 8);
  const std::vector<short> expected = {0, 20, 0, 30, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<short>(m.buffer.begin(), m.buffer.begin() + 8), expected);
  EXPECT_EQ(m.ch.NotePlaying, 0);
}

TEST(Mixer, SideOneFeedsTheFirstValueOfEachPair) {
  Mix m({10, 20, 30, 40});
  m.ch.Pan = 1;
  m.Run(0, 6);
  const std::vector<short> expected = {20, 0, 30, 0, 40, 0};
  EXPECT_EQ(std::vector<short>(m.buffer.begin(), m.buffer.begin() + 6), expected);
}

TEST(Mixer, FrameReachingTheEndTakesItsValueFromInsideTheSample) {
  // Looping: the frame at the end plays the loop start, then the loop goes on.
  Mix loop({10, 20, 30}, 0);
  loop.Run(0, 10);
  const std::vector<short> looped = {0, 20, 0, 30, 0, 10, 0, 20, 0, 30};
  EXPECT_EQ(std::vector<short>(loop.buffer.begin(), loop.buffer.begin() + 10), looped);
  EXPECT_EQ(loop.ch.NotePlaying, 1);

  // A step that jumps past the end: a one-shot sample adds silence there.
  Mix jump({10, 20, 30, 40, 50});
  jump.ch.Interval = 3 * 1024;
  jump.Run(0, 6);
  EXPECT_EQ(jump.buffer[1], 40);
  EXPECT_EQ(jump.buffer[3], 0);
  EXPECT_EQ(jump.ch.NotePlaying, 0);
}

TEST(Mixer, VolumeHalvesTowardZero) {
  Mix m({-3, 3, -3, 3, 100}, 0);
  m.ch.Volume = 32;
  m.Run(0, 6);
  EXPECT_EQ(m.buffer[1], 1);
  EXPECT_EQ(m.buffer[3], -1);
  EXPECT_EQ(m.buffer[5], 1);
  // The global volume scales the row used: 64 x 32 / 64.
  Mix g({-3, 3, -3, 3, 100}, 0);
  g.Run(0, 2, 0, 1764, 32);
  EXPECT_EQ(g.buffer[1], 1);
}

TEST(Mixer, ValuesAddWithWrapAround) {
  Mix m({0, 127, 127}, 0);
  m.buffer[1] = 32700;
  m.Run(0, 2);
  EXPECT_EQ(m.buffer[1], static_cast<short>(32700 + 127 - 65536));
}

TEST(Mixer, LoopWrapKeepsTheFraction) {
  std::vector<int8_t> data(1000, 1);
  data[200] = 55;
  Mix m(data, 200);
  m.ch.LeftPos = 999;
  m.ch.LeftFixedPos = 999 * 1024 + 300;
  m.Run(0, 4);
  EXPECT_EQ(m.buffer[1], 55);  // the frame that reached 1000 x 1024 + 300 plays the loop start
  EXPECT_EQ(m.buffer[3], 1);
  EXPECT_EQ(m.ch.LeftFixedPos, 201 * 1024 + 300);
  EXPECT_EQ(m.ch.LeftPos, 201);
}

TEST(Mixer, OneShotEndingMidRunLeavesTheRest) {
  Mix m({5, 6, 7});
  std::fill(m.buffer.begin(), m.buffer.end(), 9);
  m.Run(0, 20);
  EXPECT_EQ(m.buffer[1], 15);
  EXPECT_EQ(m.buffer[3], 16);
  for (int i = 5; i < 20; i += 2) EXPECT_EQ(m.buffer[i], 9) << i;
  for (int i = 0; i < 20; i += 2) EXPECT_EQ(m.buffer[i], 9) << i;
  EXPECT_EQ(m.ch.NotePlaying, 0);
}

TEST(Mixer, WaitStartsTheSampleLaterAndSkipsTicksWithinIt) {
  std::vector<int8_t> data(4000, 0);
  data[1] = 42;
  Mix m(data, 0);
  m.ch.LeftPos = m.ch.RightPos = -100;
  m.ch.VolumeSlide = 1;
  m.ch.VolumeSlideLevel = 1;
  m.ch.Volume = 10;
  m.Run(0, 2048, 0, 100);
  for (int i = 0; i < 201; i++) ASSERT_EQ(m.buffer[i], 0) << i;
  EXPECT_EQ(m.buffer[201], VolumeTable[10][128 + 42]);  // the pair at values 200 and 201
  // Tick boundaries at row values 300 to 2000 are processed; those at 100 and 200 fell in the wait.
  EXPECT_EQ(m.ch.Volume, 10 + 18);

  Mix partial(data, 0);
  partial.ch.LeftPos = partial.ch.RightPos = -1500;
  partial.Run(0, 2048);
  EXPECT_EQ(partial.ch.LeftPos, -1500 + 1024);
  EXPECT_TRUE(std::all_of(partial.buffer.begin(), partial.buffer.end(), [](short v) { return v == 0; }));
}

TEST(Mixer, WaitOfPartOfATickShiftsTheRowPosition) {
  // Bytes 0 to 127 at one byte a frame; every tick step halves the volume (-32 from 64, then 0). The row
  // position moves on by the shorter wait of the two sides, and ticks fall every 100 values from it.
  const struct {
    int left, right, pan;
    int start, tick1, tick2;  // first index of the sample, of volume 32 and of volume 0
  } cases[] = {
      {-30, -30, 0, 61, 101, 201},  // the wait ends 60 values into the row: the tick at 100 is 40 later
      {-30, -50, 1, 100, 140, 240},  // side 1 waits 100 values, but the shift is the shorter 60
      {-30, 5, 0, 61, 161, 241},     // one side not waiting: no shift, the tick 100 values after the start
  };
  std::vector<int8_t> ramp(128);
  for (int i = 0; i < 128; i++) ramp[i] = int8_t(i);
  for (auto c : cases) {
    Mix m(ramp, 0);
    m.ch.C4Speed = 44100;  // the tick's step stays 1024
    m.ch.Pan = c.pan;
    m.ch.LeftPos = c.left;
    m.ch.RightPos = c.right;
    m.ch.LeftFixedPos = c.left * 1024;
    m.ch.RightFixedPos = c.right * 1024;
    m.ch.VolumeSlide = 1;
    m.ch.VolumeSlideLevel = -32;
    m.Run(0, 240, 0, 100);
    for (int i = 0; i < 240; i++) {
      const int byte = (i - c.start) / 2 + 1;
      const int expected = (i - c.start) % 2 != 0 || i < c.start ? 0 : i < c.tick1 ? byte : i < c.tick2 ? byte / 2 : 0;
      ASSERT_EQ(m.buffer[i], expected) << "case " << c.left << " " << c.right << ", value " << i;
    }
  }
}

TEST(Mixer, OneShotEndingBeforeATickTakesTheTickStepThere) {
  // Bytes 0 to 9 at one byte a frame, ticks every 40 values, -8 of volume at each tick step. The sample
  // ends after 10 frames (20 values), before the tick at 40: its tick step happens there and then.
  std::vector<int8_t> ramp(10);
  for (int i = 0; i < 10; i++) ramp[i] = int8_t(i);
  Mix once(ramp);
  once.ch.C4Speed = 44100;
  once.ch.VolumeSlide = 1;
  once.ch.VolumeSlideLevel = -8;
  once.Run(0, 100, 0, 40);
  EXPECT_EQ(once.ch.Volume, 56);
  EXPECT_EQ(once.ch.NotePlaying, 0);
  for (int i = 21; i < 100; i++) ASSERT_EQ(once.buffer[i], 0) << i;

  // A retrigger at every tick restarts the sample each time it ends: 10 frames at 64, 10 at 56 (tick
  // step at value 20, the next tick now due at 80), 10 at 48 (tick step at value 40), then the run's
  // last stretch ends with the sample.
  Mix again(ramp);
  again.ch.C4Speed = 44100;
  again.ch.VolumeSlide = 1;
  again.ch.VolumeSlideLevel = -8;
  again.ch.Retrigger = again.ch.RetrigCounter = 1;
  again.Run(0, 100, 0, 40);
  for (int i = 0; i < 100; i++) {
    const int stretch = i / 20, frame = (i % 20) / 2, volume = 64 - 8 * stretch;
    const int expected = i % 2 == 0 || stretch > 2 || frame == 9 ? 0 : volume * (frame + 1) / 64;
    ASSERT_EQ(again.buffer[i], expected) << i;
  }
  EXPECT_EQ(again.ch.Volume, 48);
  EXPECT_EQ(again.ch.NotePlaying, 0);
}

TEST(Mixer, TickBoundaryOnTheRunStartIsNotProcessed) {
  Mix m(std::vector<int8_t>(4000, 1), 0);
  m.ch.VolumeSlide = 1;
  m.ch.VolumeSlideLevel = 3;
  m.ch.Volume = 20;
  m.Run(0, 100, 1764, 1764);  // the run begins exactly at a tick boundary
  EXPECT_EQ(m.ch.Volume, 20);
  m.Run(100, 100, 1700, 1764);  // a boundary 64 values into the run
  EXPECT_EQ(m.ch.Volume, 23);
}

TEST(Mixer, TickStepAppliesWithinTheRunAtTheBoundary) {
  Mix m(std::vector<int8_t>(4000, 64), 0);
  m.ch.VolumeSlide = 1;
  m.ch.VolumeSlideLevel = -32;  // -32 per tick
  m.Run(0, 12, 0, 6);
  // Frames at values 1 and 3 at volume 64, the boundary at 6 gives 32 for 5 and 7, then 0.
  EXPECT_EQ(m.buffer[1], 64);
  EXPECT_EQ(m.buffer[3], 64);
  EXPECT_EQ(m.buffer[5], 64);
  EXPECT_EQ(m.buffer[7], 32);
  EXPECT_EQ(m.buffer[9], 32);
  EXPECT_EQ(m.buffer[11], 32);
}

TEST(Mixer, OtherSidesAddNothingAndKeepPlaying) {
  Mix m({10, 20, 30});
  m.ch.Pan = 2;
  m.Run(0, 64);
  EXPECT_TRUE(std::all_of(m.buffer.begin(), m.buffer.end(), [](short v) { return v == 0; }));
  EXPECT_EQ(m.ch.NotePlaying, 1);
  EXPECT_EQ(m.ch.LeftPos, 0);
}

TEST(Mixer, ZeroStepIsSilentButTicksGoOn) {
  Mix m(std::vector<int8_t>(100, 50));
  m.ch.Interval = 0;
  m.ch.VolumeSlide = 1;
  m.ch.VolumeSlideLevel = 1;
  m.ch.Volume = 10;
  m.ch.AmigaFreq = 0;  // the tick's step stays 0
  m.Run(0, 2048, 0, 512);
  EXPECT_TRUE(std::all_of(m.buffer.begin(), m.buffer.end(), [](short v) { return v == 0; }));
  EXPECT_EQ(m.ch.Volume, 13);
  EXPECT_EQ(m.ch.NotePlaying, 1);
}

TEST(Mixer, EmptySampleEndsAtOnce) {
  Mix m({});
  m.Run(0, 16);
  EXPECT_EQ(m.ch.NotePlaying, 0);
}

TEST(Mixer, EndOfSampleStartsAPendingDelayedNote) {
  Mix m({1, 2, 3});
  Sample next;
  next.Length = 10;
  m.ch.NoteDelay = 2;
  m.ch.EffectData = 2;
  m.ch.NewInstrument = &next;
  m.ch.NewAmigaFreq = 900;
  m.ch.NewVolume = 33;
  m.Run(0, 100, 0, 1764);
  EXPECT_EQ(m.ch.NoteDelay, 0);
  EXPECT_EQ(m.ch.Instrument, &next);
  EXPECT_EQ(m.ch.AmigaFreq, 900);
  EXPECT_EQ(m.ch.Volume, 33);
  // The wait runs from the run's end (value 100) to tick 2 (value 3528): 1714 frames.
  EXPECT_EQ(m.ch.LeftPos, -1714);
  EXPECT_EQ(m.ch.RightPos, -1714);
  EXPECT_EQ(m.ch.LeftFixedPos, -1714 * 1024);
  EXPECT_EQ(m.ch.NotePlaying, 1);
}

TEST(Mixer, DelayedNoteAfterItsTickGoesOnFromTheFramesSinceThen) {
  // The old sample ends at value 6, where the tick step counts the delay down to 1; at the run's end
  // (value 100) the delayed note's tick (2, at value 80) has passed 10 frames ago.
  Mix m({1, 2, 3});
  m.ch.C4Speed = 44100;
  std::vector<int8_t> ramp(64);
  for (int i = 0; i < 64; i++) ramp[i] = int8_t(i);
  Sample next;
  next.Length = 64;
  next.Data = new char[64];
  std::memcpy(next.Data, ramp.data(), 64);
  m.ch.NoteDelay = 2;
  m.ch.EffectData = 2;
  m.ch.NewInstrument = &next;
  m.ch.NewAmigaFreq = 1712;
  m.ch.NewVolume = 64;
  m.Run(0, 100, 0, 40);
  EXPECT_EQ(m.ch.Instrument, &next);
  EXPECT_EQ(m.ch.NoteDelay, 0);
  EXPECT_EQ(m.ch.LeftPos, 10);
  EXPECT_EQ(m.ch.RightPos, 10);
  EXPECT_EQ(m.ch.LeftFixedPos, 10 * 1024);
  EXPECT_EQ(m.ch.NotePlaying, 1);
  m.Run(100, 20, 100, 40);
  for (int i = 101; i < 120; i += 2) EXPECT_EQ(m.buffer[i], 11 + (i - 101) / 2) << i;
}

TEST(Step, RateAndPeriodGiveTheFixedPointStep) {
  Channel ch;
  ch.C4Speed = 8363;
  ch.AmigaFreq = 1712;
  ch.UpdateInterval();
  EXPECT_EQ(ch.Interval, 194);  // 8363 Hz at 44100 Hz is 0.19 bytes a frame
  ch.AmigaFreq = 214;
  ch.UpdateInterval();
  EXPECT_EQ(ch.Interval, 1553);  // 14318181 x 1024 / 214 / 44100 = 1553.59
  ch.C4Speed = 0x7fffffff;
  ch.AmigaFreq = 14;
  ch.UpdateInterval();
  EXPECT_EQ(ch.Interval, 1 << 24);  // held to the largest step
  ch.AmigaFreq = -5;
  ch.UpdateInterval();
  EXPECT_EQ(ch.Interval, 0);
}
