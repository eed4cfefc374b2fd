// Sound start-up, the per-tick fill and shut-down, on a test machine.
#include <gtest/gtest.h>

#include <vector>

#include "tests/sound/machine_fixture.h"

namespace {

// Drives InitSound(), the per-tick fill and DoneSound() against an emulated card, then checks the
// sound globals and the DMA buffer. Each test calls make() first, so that the machine and BLASTER
// are in place before start-up. The buffer tests fill both halves with 0x55 beforehand, so a
// skipped write cannot pass for silence or converted samples.
class SoundStart : public soundtest::SoundMachine {};

TEST_F(SoundStart, TablesAndSpeakerExistWhateverTheCardDoes) {
  pc::SoundCardConfig none;
  none.present = false;
  for (bool present : {true, false}) {
    SCOPED_TRACE(present);
    make("A220 I5 D1 H5", present ? pc::SoundCardConfig{} : none);
    TickNo = 77;  // left over from an earlier run of sound
    SoundBufInUse = 1;
    testing::internal::CaptureStdout();
    int result = InitSound();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(result != 0, !present);
    EXPECT_EQ(SoundInitialised, present ? 1 : 0);
    EXPECT_EQ(SinTable[0], 0);
    EXPECT_EQ(SinTable[256], 1024);
    EXPECT_EQ(SinTable[512], 0);
    EXPECT_EQ(SinTable[768], -1024);
    EXPECT_EQ(SinTable[128], 724);  // 1024 / sqrt(2), truncated
    EXPECT_EQ(Pi, 3216);
    ASSERT_NE(MainSpeaker, nullptr);
    EXPECT_STREQ(MainSpeaker->Name, "quon");
    EXPECT_STREQ(MainSpeaker->Server, "speaker");
    EXPECT_EQ(MainSpeaker->Stereo, 1);
    EXPECT_EQ(MainSpeaker->NoSources, 0);
    EXPECT_EQ(TickNo, 0);
    EXPECT_EQ(SoundBufInUse, present ? 1 : 0);  // InitSB leaves it at 1 when the card plays
    // Run by hand so the second pass starts without the first machine, card or speaker; gtest's
    // own call afterwards finds them already null.
    TearDown();
  }
}

TEST_F(SoundStart, WithoutSourcesEveryTickCopiesSilence) {
  make("A220 I5 D1 H5");
  ASSERT_EQ(InitSound(), 0);
  std::vector<uint8_t> noise(8192, 0x55);
  dos_mem_put(noise.data(), noise.size(), SoundBuffer[0]);
  while (TickNo < 2) run(1);
  // 8192 bytes span both halves, each 1024 stereo frames of 16 bits, hence the wait for two ticks.
  std::vector<uint8_t> halves(8192, 0x55);
  dos_mem_get(SoundBuffer[0], halves.size(), halves.data());
  for (uint8_t b : halves) ASSERT_EQ(b, 0);
}

TEST_F(SoundStart, EightBitPathGetsTheBlockAsUnsignedBytes) {
  make("A220 I5 D1", {true, 0x220, 5, 1, 5});
  ASSERT_EQ(InitSound(), 0);
  ASSERT_EQ(OutputBits, 8);
  std::vector<uint8_t> noise(4096, 0x55);
  dos_mem_put(noise.data(), noise.size(), SoundBuffer[0]);
  const short samples[] = {0, -1, 32767, -32768, 256, -256, 127, 128};
  struct Fixed : SoundSource {
    const short* values;
    void EvalData() override {
      for (int i = 0; i < 2048; i++) Buffers->Data[i] = values[i % 8];
    }
  };
  auto* source = new Fixed;
  source->Init("fixed", LocalServer, 1);
  source->values = samples;
  MainSpeaker->AddSource(source);
  // Keeps an interrupt from refilling the buffer between the direct call and the read-back.
  cpu_disable_interrupts();
  SoundBufInUse = 0;
  FillSoundBuffer();
  std::vector<uint8_t> half(4096);
  dos_mem_get(SoundBuffer[0], half.size(), half.data());
  // The high byte with its sign bit flipped: -1 is 0xFFFF, giving 0xFF ^ 0x80 = 0x7F. The low byte
  // is dropped without rounding, so 127 and 128 both give 0x80.
  const uint8_t expected[] = {0x80, 0x7F, 0xFF, 0x00, 0x81, 0x7F, 0x80, 0x80};
  for (int i = 0; i < 2048; i++) ASSERT_EQ(half[size_t(i)], expected[i % 8]) << i;
  for (int i = 2048; i < 4096; i++) ASSERT_EQ(half[size_t(i)], 0x55) << "the other half is untouched";
  cpu_enable_interrupts();
  DoneSound();
  source->Done();
}

TEST_F(SoundStart, DoneSoundStopsTheCardAndTheTicks) {
  make("A220 I5 D1 H5");
  ASSERT_EQ(InitSound(), 0);
  while (TickNo < 3) run(1);
  DoneSound();
  EXPECT_EQ(SoundInitialised, 0);
  EXPECT_EQ(MainSpeaker, nullptr);
  EXPECT_FALSE(card->playing());
  int ticks = TickNo;
  // 500 ms spans about 21 blocks at 44100 Hz, so ticks still running would show.
  run(500);
  EXPECT_EQ(TickNo, ticks);
}

}  // namespace
