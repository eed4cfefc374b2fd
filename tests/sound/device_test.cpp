// Playback on the real clock through SDL's dummy audio driver: the device paces the card, the card's
// interrupts drive the ticks, and the ring never runs dry.
#include <gtest/gtest.h>

#include "tests/sound/machine_fixture.h"

namespace {

class Tone : public SoundSource {
 public:
  void EvalData() override {
    for (int i = 0; i < 2048; i++) Buffers->Data[i] = short((i % 64) * 512 - 16384);
  }
};

class DevicePlayback : public soundtest::SoundMachine {};

TEST_F(DevicePlayback, TenSecondsWithoutUnderrun) {
#ifndef ZELVO_HAVE_SDL2
  GTEST_SKIP() << "built without SDL2";
#else
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  pc::Config config;
  config.clock = pc::ClockMode::Real;
  config.audio = pc::AudioMode::Device;
  machine = std::make_unique<pc::Machine>(config);
  machine->makeCurrent();
  std::unique_ptr<pc::TimedDevice> device = pc::createSoundCard(*machine);
  auto* sb = dynamic_cast<pc::SoundBlaster16*>(device.get());
  ASSERT_NE(sb, nullptr);
  ASSERT_TRUE(sb->sink().pulls()) << "the dummy device did not open";
  setenv("BLASTER", "A220 I5 D1 H5", 1);
  ASSERT_EQ(InitSound(), 0);
  auto* tone = new Tone;
  tone->Init("tone", LocalServer, 1);
  MainSpeaker->AddSource(tone);

  uint64_t start = timer_count();
  int startTick = TickNo;
  while (timer_count() - start < 10 * kTimerHz) {
  }
  int ticks = TickNo - startTick;
  EXPECT_EQ(sb->underruns(), 0u);
  // 10 s at 44100 Hz is 430.7 blocks; the device's clock sets the pace (the dummy driver's runs a few
  // percent fast, as it sleeps whole milliseconds per buffer).
  EXPECT_GT(ticks, 380);
  EXPECT_LT(ticks, 500);
  DoneSound();
  tone->Done();
  device.reset();
#endif
}

}  // namespace
