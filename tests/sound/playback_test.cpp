// End to end on the virtual clock: a source added to MainSpeaker is played by the emulated card into a
// WAV file, after exactly two halves of silence, block for block, on both output paths.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/sound/machine_fixture.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace {

// A known waveform: a saw on the left and its mirror on the right, continuing from tick to tick.
short Left(int tick, int frame) { return short(((tick * 1024 + frame) % 200) * 300 - 30000); }

class SawSource : public SoundSource {
 public:
  void EvalData() override {
    int tick = TickNo;
    for (int f = 0; f < 1024; f++) {
      Buffers->Data[2 * f] = Left(tick, f);
      Buffers->Data[2 * f + 1] = short(-Left(tick, f));
    }
  }
};

struct Wav {
  uint16_t channels = 0, bits = 0;
  uint32_t rate = 0;
  std::vector<uint8_t> data;
};

Wav ReadWav(const std::string& path) {
  std::vector<uint8_t> file = readFile(path);
  Wav wav;
  if (file.size() < 44) return wav;
  auto u32 = [&](size_t at) { return uint32_t(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | uint32_t(file[at + 3]) << 24); };
  wav.channels = uint16_t(file[22] | file[23] << 8);
  wav.rate = u32(24);
  wav.bits = uint16_t(file[34] | file[35] << 8);
  uint32_t size = u32(40);
  EXPECT_EQ(size + 44, file.size());
  EXPECT_EQ(u32(4), size + 36);
  wav.data.assign(file.begin() + 44, file.end());
  return wav;
}

class Playback : public soundtest::SoundMachine {
 protected:
  // Plays the saw for `ms` milliseconds of virtual time through a card made from the configuration.
  Wav play(const char* blaster, unsigned ms) {
    std::string path = testDir("playback") + "/sound.wav";
    pc::Config config;
    config.clock = pc::ClockMode::Virtual;
    config.audio = pc::AudioMode::Wav;
    config.wavPath = path;
    machine = std::make_unique<pc::Machine>(config);
    machine->makeCurrent();
    machine->own(pc::createSoundCard(*machine));
    setenv("BLASTER", blaster, 1);
    EXPECT_EQ(InitSound(), 0);
    auto* source = new SawSource;
    source->Init("saw", LocalServer, 1);
    MainSpeaker->AddSource(source);
    run(ms);
    DoneSound();
    source->Done();
    machine.reset();  // finishes the file
    return ReadWav(path);
  }
};

TEST_F(Playback, SixteenBitPathPlaysTwoSilentHalvesThenTheSourceBlockForBlock) {
  Wav wav = play("A220 I5 D1 H5", 5000);
  EXPECT_EQ(wav.rate, 44100u);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.bits, 16);
  ASSERT_EQ(wav.data.size(), 215u * 4096);  // 5 s at 44100 Hz is 215 whole blocks of 1024 frames
  std::vector<short> samples(wav.data.size() / 2);
  std::memcpy(samples.data(), wav.data.data(), wav.data.size());
  for (size_t i = 0; i < 2 * 2048; i++) ASSERT_EQ(samples[i], 0) << i;
  for (int block = 2; block < 215; block++) {
    const short* s = &samples[size_t(block) * 2048];
    for (int f = 0; f < 1024; f++) {
      ASSERT_EQ(s[2 * f], Left(block - 2, f)) << "block " << block << " frame " << f;
      ASSERT_EQ(s[2 * f + 1], short(-Left(block - 2, f)));
    }
  }
}

TEST_F(Playback, EightBitPathPlaysTheConvertedSamplesAt21739Hz) {
  Wav wav = play("A220 I5 D1", 5000);
  EXPECT_EQ(wav.rate, 21739u);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.bits, 8);
  ASSERT_EQ(wav.data.size(), 106u * 2048);  // 5 s at 500000 / 23 frames a second
  for (size_t i = 0; i < 2 * 2048; i++) ASSERT_EQ(wav.data[i], 0x80) << i;
  auto eight = [](short v) { return uint8_t((uint16_t(v) >> 8) ^ 0x80); };
  for (int block = 2; block < 106; block++) {
    const uint8_t* b = &wav.data[size_t(block) * 2048];
    for (int f = 0; f < 1024; f++) {
      ASSERT_EQ(b[2 * f], eight(Left(block - 2, f))) << "block " << block << " frame " << f;
      ASSERT_EQ(b[2 * f + 1], eight(short(-Left(block - 2, f))));
    }
  }
}

}  // namespace
