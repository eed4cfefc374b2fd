// The emulated Sound Blaster 16: reset and version, the DSP command parser, the mixer, playback from
// the 8237 at the programmed rate and format, end-of-block interrupts held back until acknowledged,
// the audio sinks (and a WAV file whose writes fail) and the ring between card and device.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/output.h"
#include "platform/sb16.h"
#include "tests/demo/child_process.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace {

using pc::AudioFormat;
using pc::SoundBlaster16;

// What a capture sink has seen; it outlives the sink.
struct Captured {
  // A vector rather than a single format, as one test may start playback more than once.
  std::vector<AudioFormat> starts;
  int stops = 0;
  std::vector<uint8_t> bytes;
};

// The card owns its sink, so a test can't reach into it once handed over. Everything seen goes
// through the borrowed pointer into a Captured that must outlive the sink.
class CaptureSink : public pc::AudioSink {
 public:
  explicit CaptureSink(Captured* out) : out_(out) {}
  void start(const AudioFormat& format) override { out_->starts.push_back(format); }
  void stop() override { out_->stops++; }
  void write(const uint8_t* data, size_t n) override { out_->bytes.insert(out_->bytes.end(), data, data + n); }

 private:
  Captured* out_;
};

constexpr uint16_t kBase = 0x220;

// A machine on the virtual clock with one card at its default settings. Playback moves on when a
// test calls advanceTo(), usually with the card's nextEvent(), which makes exact timer counts
// comparable.
class Sb16 : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::Config config;
    config.clock = pc::ClockMode::Virtual;
    config.audio = pc::AudioMode::None;
    machine = std::make_unique<pc::Machine>(config);
    // The port functions take no machine argument and act on the current one, so this must come
    // before the first port access.
    machine->makeCurrent();
    card = std::make_unique<SoundBlaster16>(*machine, config.soundCard, std::make_unique<CaptureSink>(&seen));
  }
  void TearDown() override {
    // The card refers to the machine, so it goes first. Both go before the members are destroyed:
    // `seen` is declared last and would otherwise die while the sink still points to it.
    card.reset();
    machine.reset();
  }

  // Writes without polling the busy bit, which a real driver would wait for; the emulated card
  // takes the bytes anyway.
  void dsp(std::initializer_list<int> bytes) {
    for (int b : bytes) port_out8(kBase + 0xC, uint8_t(b));
  }
  // Drains the answer queue while bit 7 of the read status is set. Reading that status port also
  // acknowledges a pending 8-bit interrupt, so don't call this where such an interrupt is still to
  // be checked.
  std::vector<int> answers() {
    std::vector<int> out;
    while (port_in8(kBase + 0xE) & 0x80) out.push_back(port_in8(kBase + 0xA));
    return out;
  }
  // The reset leaves its answer 0xAA in the queue; a test that reads answers afterwards gets it
  // first.
  void resetDsp() {
    port_out8(kBase + 6, 1);
    port_out8(kBase + 6, 0);
  }
  // Programs a channel for an auto-initialised memory-to-device transfer of `bytes` at `linear`,
  // as a driver does through the ports.
  void programDma(int ch, uint32_t linear, uint32_t bytes, bool autoInit = true) {
    static const uint8_t page[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
    bool words = ch >= 4;
    int c = ch % 4;
    uint16_t maskPort = words ? 0xD4 : 0x0A, modePort = words ? 0xD6 : 0x0B, clearPort = words ? 0xD8 : 0x0C;
    uint16_t addrPort = uint16_t(words ? 0xC0 + 4 * c : 2 * c), countPort = uint16_t(addrPort + (words ? 2 : 1));
    // The controller counts transfers less one, and channels 4-7 count words: 8192 bytes on
    // channel 5 give 4095, while 4096 bytes on channel 1 give the same 4095.
    uint32_t count = (words ? bytes / 2 : bytes) - 1;
    // A word channel holds the offset in words, with the low bit of the page as its top bit. For
    // 0x30000 the page is 3 and the offset 0, so the address is 0x8000.
    uint32_t address = words ? (linear % 65536) / 2 + (linear / 65536 % 2) * 32768 : linear % 65536;
    // The channel stays masked until the last write, so no transfer can run on a half-programmed
    // address or count.
    port_out8(maskPort, uint8_t(c + 4));
    // Puts the flip-flop at the low byte; otherwise an odd byte written earlier would swap the
    // halves of the count and address.
    port_out8(clearPort, 0);
    port_out8(modePort, uint8_t((autoInit ? 0x58 : 0x48) + c));
    port_out8(countPort, uint8_t(count));
    port_out8(countPort, uint8_t(count >> 8));
    port_out8(page[ch], uint8_t(linear / 65536));
    port_out8(addrPort, uint8_t(address));
    port_out8(addrPort, uint8_t(address >> 8));
    port_out8(maskPort, uint8_t(c));
  }
  void fillRamp(uint32_t linear, uint32_t bytes) {
    std::vector<uint8_t> data(bytes);
    // The i / 256 term makes successive 256-byte stretches differ. With i * 7 alone the halves of
    // a buffer would be equal and a swapped block would pass: here byte 0 is 0 but byte 4096 is
    // 16.
    for (uint32_t i = 0; i < bytes; i++) data[i] = uint8_t(i * 7 + i / 256);
    dos_mem_put(data.data(), bytes, linear);
  }
  std::vector<uint8_t> memoryAt(uint32_t linear, uint32_t bytes) {
    std::vector<uint8_t> data(bytes);
    dos_mem_get(linear, bytes, data.data());
    return data;
  }
  // The timer count at which frame `frames` of a timeline started at `start` has played.
  static uint64_t frameTime(uint64_t start, uint64_t frames, uint64_t num, uint64_t den) {
    // The rate is num / den frames a second, kept as a fraction because a time constant rarely
    // gives a whole number. The wide product leaves ample room before the division.
    unsigned __int128 t = (unsigned __int128)frames * kTimerHz * den;
    // Rounds up, so a frame has not finished at the count before. At about 1193182 counts a
    // second, 1024 frames at 44100 Hz take 27705.6 counts and end at start + 27706.
    return start + uint64_t((t + num - 1) / num);
  }

  std::unique_ptr<pc::Machine> machine;
  std::unique_ptr<SoundBlaster16> card;
  Captured seen;
};

TEST_F(Sb16, ResetIsAnsweredWithAAOnlyAfterOneThenZero) {
  port_out8(kBase + 6, 0);
  EXPECT_EQ(answers(), std::vector<int>{});
  port_out8(kBase + 6, 1);
  // Writing 1 only holds the DSP in reset; the answer comes with the 0 that follows.
  EXPECT_EQ(port_in8(kBase + 0xE) & 0x80, 0);
  port_out8(kBase + 6, 0);
  EXPECT_EQ(answers(), std::vector<int>{0xAA});
  dsp({0xE1});
  EXPECT_EQ(answers(), (std::vector<int>{4, 5}));
  // Command E0 answers with the complement of its argument: 0x5A becomes 0xA5.
  dsp({0xE0, 0x5A});
  EXPECT_EQ(answers(), std::vector<int>{0xA5});
}

TEST_F(Sb16, WritePortIsBusyForOneReadAfterEachByte) {
  EXPECT_EQ(port_in8(kBase + 0xC) & 0x80, 0);
  dsp({0xD1});
  // Reading the status is what ends the busy state, so the second read finds the port ready with
  // no time passed.
  EXPECT_EQ(port_in8(kBase + 0xC) & 0x80, 0x80);
  EXPECT_EQ(port_in8(kBase + 0xC) & 0x80, 0);
  EXPECT_TRUE(card->speakerOn());
}

TEST_F(Sb16, UnknownCommandsAreIgnoredAndLogged) {
  // The three unknown bytes must not take arguments: if one did, it would swallow E1 and the
  // version would be missing. D8 then reports the speaker, still off, as 0x00.
  dsp({0x05, 0xFE, 0x3A, 0xE1, 0xD8});
  EXPECT_EQ(answers(), (std::vector<int>{4, 5, 0x00}));
  EXPECT_EQ(card->dspLog(), (std::vector<uint8_t>{0x05, 0xFE, 0x3A, 0xE1, 0xD8}));
}

TEST_F(Sb16, PortsOfNoCardReadFF) {
  card.reset();
  // The ports are read directly because answers() would never return here: 0xFF has the data-ready
  // bit set for good.
  for (int offset : {0x6, 0xA, 0xC, 0xE, 0xF}) EXPECT_EQ(port_in8(uint16_t(kBase + offset)), 0xFF) << offset;
  port_out8(kBase + 6, 1);
  port_out8(kBase + 6, 0);
  EXPECT_EQ(port_in8(kBase + 0xA), 0xFF);
}

TEST_F(Sb16, MixerKeepsRegistersAndReportsJumpersAndStatus) {
  // Selects a register through the index port, then reads it through the data port. The index
  // stays selected afterwards.
  auto mixer = [](uint8_t index) {
    port_out8(kBase + 4, index);
    return port_in8(kBase + 5);
  };
  port_out8(kBase + 4, 0x0E);
  port_out8(kBase + 5, 0x02);
  EXPECT_EQ(mixer(0x0E), 0x02);
  EXPECT_EQ(mixer(0x80), 0x02);  // IRQ 5
  // One bit per channel: 1 << 1 plus 1 << 5 is 0x22.
  EXPECT_EQ(mixer(0x81), 0x22);  // DMA 1 and 5
  EXPECT_EQ(mixer(0x82), 0x00);
  // F2 and F3 make the card raise an 8-bit and a 16-bit interrupt without playback. They show as
  // bits 0 and 1 of register 0x82, and each has its own acknowledge port.
  dsp({0xF2});
  EXPECT_EQ(mixer(0x82), 0x01);
  dsp({0xF3});
  EXPECT_EQ(mixer(0x82), 0x03);
  port_in8(kBase + 0xF);
  EXPECT_EQ(mixer(0x82), 0x01);
  port_in8(kBase + 0xE);
  EXPECT_EQ(mixer(0x82), 0x00);
  // A write to register 0 resets the mixer, whatever the value, so 0x0E loses the 0x02 set above.
  port_out8(kBase + 4, 0x00);
  port_out8(kBase + 5, 0x00);
  EXPECT_EQ(mixer(0x0E), 0x00);
}

TEST_F(Sb16, SixteenBitAutoInitPlaysBlocksAtTheExactRateWithoutDrift) {
  const uint32_t buffer = 0x30000;
  fillRamp(buffer, 8192);
  programDma(5, buffer, 8192);
  uint64_t start = machine->now();
  // The rate after 0x41 comes high byte first (0xAC44 is 44100), the length after B6 and its mode
  // low byte first. 0x07FF means 2048 samples, which in stereo is 1024 frames or 4096 bytes, half
  // the DMA buffer.
  dsp({0xD1, 0x41, 0xAC, 0x44, 0xB6, 0x30, 0xFF, 0x07});
  ASSERT_TRUE(card->playing());
  EXPECT_EQ(card->format(), (AudioFormat{44100, 2, 16}));
  EXPECT_EQ(card->blockBytes(), 4096u);
  EXPECT_EQ(card->nextEvent(), frameTime(start, 1024, 44100, 1));

  machine->advanceTo(card->nextEvent() - 1);
  EXPECT_EQ(card->blocksPlayed(), 0u);
  machine->advanceTo(card->nextEvent());
  EXPECT_EQ(card->blocksPlayed(), 1u);
  EXPECT_EQ(seen.bytes, memoryAt(buffer, 4096));
  EXPECT_TRUE(card->interruptPending16());

  for (int block = 2; block <= 1000; block++) {
    // Acknowledges the previous block, or the next one's interrupt would be held back and the
    // count of 1000 below would fail.
    port_in8(kBase + 0xF);
    machine->advanceTo(card->nextEvent());
  }
  EXPECT_EQ(card->blocksPlayed(), 1000u);
  EXPECT_EQ(card->interruptsRaised(), 1000u);
  // Block ends must be derived from the start of playback. Adding a rounded 27706 counts per block
  // would be some 370 counts late by now.
  EXPECT_EQ(card->nextEvent(), frameTime(start, 1001 * 1024, 44100, 1));
  // Blocks alternate between the halves of the buffer.
  ASSERT_EQ(seen.bytes.size(), 1000u * 4096);
  std::vector<uint8_t> whole = memoryAt(buffer, 8192);
  // Odd blocks come from the first half and even ones from the second, so blocks 999 and 1000, at
  // offset 998 * 4096, make up the whole buffer in order.
  EXPECT_TRUE(std::equal(whole.begin(), whole.end(), seen.bytes.begin() + 998 * 4096));
}

TEST_F(Sb16, NoNewInterruptUntilThePreviousIsAcknowledged) {
  programDma(5, 0x30000, 8192);
  dsp({0x41, 0xAC, 0x44, 0xB6, 0x30, 0xFF, 0x07});
  // No acknowledge in this loop: the first block raises the interrupt, the second and third are
  // held back, yet the sound goes on.
  for (int i = 0; i < 3; i++) machine->advanceTo(card->nextEvent());
  EXPECT_EQ(card->blocksPlayed(), 3u);
  EXPECT_EQ(card->interruptsRaised(), 1u);
  EXPECT_EQ(card->interruptsHeldBack(), 2u);
  port_in8(kBase + 0xE);  // the 8-bit acknowledge does not clear a 16-bit interrupt
  machine->advanceTo(card->nextEvent());
  EXPECT_EQ(card->interruptsRaised(), 1u);
  port_in8(kBase + 0xF);
  machine->advanceTo(card->nextEvent());
  EXPECT_EQ(card->interruptsRaised(), 2u);
  EXPECT_NE(machine->pic().requests(0) & (1 << 5), 0);
}

TEST_F(Sb16, HighSpeedEightBitStereoRunsAtTheTimeConstantsRate) {
  const uint32_t buffer = 0x40000;
  fillRamp(buffer, 4096);
  programDma(1, buffer, 4096);
  port_out8(kBase + 4, 0x0E);
  // Bit 1 of mixer register 0x0E selects stereo for the older 8-bit commands, which carry no mode
  // byte, so it must be set before playback starts.
  port_out8(kBase + 5, 0x02);
  uint64_t start = machine->now();
  // Time constant 233 means 256 - 233 = 23 microseconds a byte, 43478 bytes or 21739 stereo frames
  // a second. 0x48 sets the block to 0x07FF + 1 = 2048 bytes and 0x90 starts it.
  dsp({0x40, 233, 0xD1, 0x48, 0xFF, 0x07, 0x90});
  EXPECT_EQ(card->format(), (AudioFormat{21739, 2, 8}));
  EXPECT_EQ(card->blockBytes(), 2048u);
  // 23 microseconds per byte, two bytes per frame.
  EXPECT_EQ(card->nextEvent(), frameTime(start, 1024, 1000000, 46));
  for (int i = 0; i < 4; i++) {
    machine->advanceTo(card->nextEvent());
    port_in8(kBase + 0xE);
  }
  EXPECT_EQ(card->interruptsRaised(), 4u);
  EXPECT_EQ(card->nextEvent(), frameTime(start, 5 * 1024, 1000000, 46));
  std::vector<uint8_t> whole = memoryAt(buffer, 4096);
  ASSERT_EQ(seen.bytes.size(), 4u * 2048);
  EXPECT_TRUE(std::equal(whole.begin(), whole.end(), seen.bytes.begin()));
  EXPECT_TRUE(std::equal(whole.begin(), whole.end(), seen.bytes.begin() + 4096));
}

TEST_F(Sb16, SamplesReachTheSinkAsUnsigned8OrSigned16) {
  // The sink takes 8-bit samples unsigned and 16-bit ones signed, so the other two forms get their
  // top bit flipped. Signed 8-bit 0x00 becomes 0x80; unsigned 16-bit 0x8000, stored as 00 80,
  // becomes 0x0000.
  struct Case { int channel; std::initializer_list<int> command; uint8_t in[4]; uint8_t out[4]; };
  Case cases[] = {
      {1, {0x41, 0x56, 0x22, 0xC6, 0x10, 0x03, 0x00}, {0x00, 0x7F, 0x80, 0xFF}, {0x80, 0xFF, 0x00, 0x7F}},
      {1, {0x41, 0x56, 0x22, 0xC6, 0x00, 0x03, 0x00}, {0x00, 0x7F, 0x80, 0xFF}, {0x00, 0x7F, 0x80, 0xFF}},
      {5, {0x41, 0x56, 0x22, 0xB6, 0x00, 0x01, 0x00}, {0x00, 0x80, 0xFF, 0x7F}, {0x00, 0x00, 0xFF, 0xFF}},
      {5, {0x41, 0x56, 0x22, 0xB6, 0x10, 0x01, 0x00}, {0x00, 0x80, 0xFF, 0x7F}, {0x00, 0x80, 0xFF, 0x7F}},
  };
  for (const Case& c : cases) {
    // Ends the playback of the previous case, which is auto-initialised and would run on, and
    // drops its unacknowledged interrupt.
    resetDsp();
    seen.bytes.clear();
    dos_mem_put(c.in, 4, 0x50000);
    programDma(c.channel, 0x50000, 4);
    dsp(c.command);
    ASSERT_EQ(card->blockBytes(), 4u);
    machine->advanceTo(card->nextEvent());
    ASSERT_EQ(seen.bytes.size(), 4u);
    for (int i = 0; i < 4; i++) EXPECT_EQ(seen.bytes[i], c.out[i]) << "channel " << c.channel << " byte " << i;
  }
}

TEST_F(Sb16, SingleCycleAndExitAutoInitEndAfterTheBlock) {
  programDma(1, 0x30000, 4096, false);
  // The DMA transfer is four times as long as the block, so it is the command's own length that
  // ends playback, not the terminal count.
  dsp({0x40, 131, 0x14, 0xFF, 0x03});  // 1024 bytes, mono
  EXPECT_EQ(card->format().channels, 1);
  machine->advanceTo(card->nextEvent());
  EXPECT_FALSE(card->playing());
  EXPECT_EQ(card->blocksPlayed(), 1u);
  EXPECT_EQ(card->interruptsRaised(), 1u);
  // UINT64_MAX stands for no event due. Advancing to it would be pointless, so tests check it
  // before moving the clock.
  EXPECT_EQ(card->nextEvent(), UINT64_MAX);

  port_in8(kBase + 0xE);
  programDma(5, 0x30000, 8192);
  dsp({0x41, 0xAC, 0x44, 0xB6, 0x30, 0xFF, 0x07});
  machine->advanceTo(card->nextEvent());
  // Leaves auto-init mode without cutting the sound: the block under way still plays to its end.
  // That makes two blocks here and one before, three in all.
  dsp({0xD9});
  EXPECT_TRUE(card->playing());
  machine->advanceTo(card->nextEvent());
  EXPECT_FALSE(card->playing());
  EXPECT_EQ(card->blocksPlayed(), 3u);
  EXPECT_EQ(seen.stops, 2);
}

TEST_F(Sb16, PauseHoldsTheBlockAndContinueFinishesIt) {
  programDma(5, 0x30000, 8192);
  uint64_t start = machine->now();
  dsp({0x41, 0xAC, 0x44, 0xB6, 0x30, 0xFF, 0x07});
  uint64_t end = card->nextEvent();
  uint64_t half = start + (end - start) / 2;
  machine->advanceTo(half);
  dsp({0xD5});
  EXPECT_EQ(card->nextEvent(), UINT64_MAX);
  // A full second, far longer than the block, passes during the pause and must not count as
  // playing time.
  machine->advanceTo(half + kTimerHz);
  EXPECT_EQ(card->blocksPlayed(), 0u);
  uint64_t resumed = machine->now();
  dsp({0xD6});
  uint64_t remaining = card->nextEvent() - resumed;
  // One frame at 44100 Hz lasts about 27 counts, so the tolerance is slightly more than a frame.
  EXPECT_NEAR(double(remaining), double(end - half), 30.0);
  machine->advanceTo(card->nextEvent());
  EXPECT_EQ(card->blocksPlayed(), 1u);
}

TEST_F(Sb16, ResetStopsPlaybackAndAMaskedChannelPlaysSilence) {
  fillRamp(0x30000, 8192);
  programDma(5, 0x30000, 8192);
  port_out8(0xD4, 0x05);  // mask channel 5 again
  // Playback starts although the channel gives no data. The block keeps its normal timing and
  // length, and the sink gets zeros, which are silence in signed 16-bit, instead of the ramp in
  // memory.
  dsp({0x41, 0xAC, 0x44, 0xB6, 0x30, 0xFF, 0x07});
  machine->advanceTo(card->nextEvent());
  ASSERT_EQ(seen.bytes.size(), 4096u);
  for (uint8_t b : seen.bytes) ASSERT_EQ(b, 0);
  resetDsp();
  EXPECT_FALSE(card->playing());
  EXPECT_FALSE(card->interruptPending16());
  EXPECT_EQ(card->nextEvent(), UINT64_MAX);
}

TEST(ByteRing, PushesAndPopsAcrossTheWrap) {
  pc::ByteRing ring(16);
  uint8_t in[12], out[16];
  for (int i = 0; i < 12; i++) in[i] = uint8_t(i + 1);
  EXPECT_EQ(ring.push(in, 12), 12u);
  EXPECT_EQ(ring.pop(out, 10), 10u);
  // Two bytes, 11 and 12, are still queued, so 14 of 16 are now in use and the next push finds
  // room for only 2 of its 12. A push takes what fits and returns that number.
  EXPECT_EQ(ring.push(in, 12), 12u);  // wraps
  EXPECT_EQ(ring.push(in, 12), 2u);   // full
  EXPECT_EQ(ring.space(), 0u);
  EXPECT_EQ(ring.pop(out, 16), 16u);
  const uint8_t expect[16] = {11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2};
  for (int i = 0; i < 16; i++) EXPECT_EQ(out[i], expect[i]) << i;
  EXPECT_EQ(ring.pop(out, 1), 0u);
}

TEST(WavSink, WritesAHeaderForTheFirstFormatAndAllData) {
  std::string path = testDir("wav-sink") + "/sink.wav";
  {
    // The inner scope destroys the sink before the file is read, so the data and the header sizes
    // are complete on disk.
    auto sink = pc::makeWavSink(path);
    ASSERT_NE(sink, nullptr);
    sink->start(AudioFormat{21739, 2, 8});
    uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    sink->write(data, 6);
    // A second format neither rewrites the header nor starts a new file; its bytes are appended as
    // they are.
    sink->start(AudioFormat{44100, 2, 16});
    sink->write(data, 4);
  }
  std::vector<uint8_t> file = readFile(path);
  ASSERT_EQ(file.size(), 54u);
  auto u32 = [&](size_t at) { return uint32_t(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24); };
  auto u16 = [&](size_t at) { return uint32_t(file[at] | file[at + 1] << 8); };
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  // The RIFF size leaves out the first 8 bytes: 44 of header plus 6 + 4 of data is 54, less 8 is
  // 46.
  EXPECT_EQ(u32(4), 46u);
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u16(20), 1u);
  EXPECT_EQ(u16(22), 2u);
  EXPECT_EQ(u32(24), 21739u);
  EXPECT_EQ(u32(28), 43478u);
  EXPECT_EQ(u16(32), 2u);
  EXPECT_EQ(u16(34), 8u);
  EXPECT_EQ(u32(40), 10u);
  EXPECT_EQ(file[44], 1);
  EXPECT_EQ(file[53], 4);
  EXPECT_FALSE(pc::outputLost());
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is cast before the shift, as shifting a promoted int by 24 could reach its sign
  // bit.
  return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
}

TEST(WavSink, AFullDeviceIsReportedOnceAndNotedAsLostOutput) {
  // Runs in a child because lost output is noted for the process, not for a sink; the failure here
  // must not show in other tests. It also lets the error text be compared whole.
  ChildResult r = runChild([] {
    auto sink = pc::makeWavSink("/dev/full");
    if (!sink) return childReport("not opened\n");
    sink->start(AudioFormat{44100, 2, 16});
    uint8_t data[4096] = {};
    for (int k = 0; k < 5; k++) sink->write(data, sizeof data);
    // The sink is closed before asking, so a failure that appears only at closing would count too.
    sink.reset();
    childReport(pc::outputLost() ? "lost\n" : "not noted as lost\n");
  });
  EXPECT_TRUE(r.exitedWith(0)) << r.status;
  EXPECT_EQ(r.err, "zelvo: cannot write /dev/full: No space left on device\n");
  EXPECT_EQ(r.report, "lost\n");
}

// Under a file-size limit of the header and 2500 bytes, the third of ten 1000-byte writes is cut
// short: the file keeps the first 2500 bytes of sound and its header says so, even when the limit is
// lifted for the last five.
TEST(WavSink, WritesThatStartFailingLeaveAWholePrefixThatTheHeaderMeasures) {
  std::string path = testDir("wav-cut") + "/cut.wav";
  // 251 does not divide the chunk size, so chunks start with different values: byte 1000 is 247,
  // not 0. A skipped or repeated chunk therefore shows in the comparison.
  auto streamByte = [](size_t i) { return uint8_t(i % 251); };
  ChildResult r = runChild([&] {
    // By default this signal ends the process when the limit is passed. Ignored, it lets the write
    // fail with an error that the sink can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    // Only the soft limit is lowered; the hard one stays, so the process may raise the soft limit
    // again later.
    rlimit limit{44 + 2500, before.rlim_max};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return childReport("no file-size limit\n");
    auto sink = pc::makeWavSink(path);
    if (!sink) return childReport("not opened\n");
    sink->start(AudioFormat{22050, 1, 16});
    for (size_t k = 0; k < 10; k++) {
      // From here writes would succeed again. The sink must still drop them, since sound after the
      // gap would no longer be a prefix.
      if (k == 5) setrlimit(RLIMIT_FSIZE, &before);
      uint8_t chunk[1000];
      for (size_t i = 0; i < sizeof chunk; i++) chunk[i] = streamByte(k * 1000 + i);
      sink->write(chunk, sizeof chunk);
    }
    sink.reset();
    childReport(pc::outputLost() ? "lost\n" : "not noted as lost\n");
  });
  EXPECT_TRUE(r.exitedWith(0)) << r.status;
  EXPECT_EQ(r.err, "zelvo: cannot write " + path + ": File too large\n");
  EXPECT_EQ(r.report, "lost\n");
  std::vector<uint8_t> file = readFile(path);
  ASSERT_EQ(file.size(), 44u + 2500u) << "bytes in the file";
  EXPECT_EQ(le32(file, 4), 36u + 2500u) << "RIFF size";
  EXPECT_EQ(le32(file, 40), 2500u) << "data size";
  std::vector<uint8_t> prefix(2500);
  for (size_t i = 0; i < prefix.size(); i++) prefix[i] = streamByte(i);
  EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), file.begin() + 44))
      << "the sound is not a whole prefix";
}

TEST(CreateSoundCard, FollowsTheConfiguration) {
  pc::Config config;
  config.clock = pc::ClockMode::Virtual;
  config.soundCard.present = false;
  {
    pc::Machine machine(config);
    machine.makeCurrent();
    EXPECT_EQ(pc::createSoundCard(machine), nullptr);
  }
  config.soundCard = pc::SoundCardConfig{true, 0x240, 7, 3, 6};
  // Auto must not open a real audio device here, as a virtual clock doesn't run at the speed of
  // one.
  config.audio = pc::AudioMode::Auto;  // the virtual clock plays to nowhere, silently
  {
    pc::Machine machine(config);
    machine.makeCurrent();
    // Declared after the machine, so it is destroyed first, while the machine it is attached to
    // still exists.
    auto device = pc::createSoundCard(machine);
    auto* card = dynamic_cast<SoundBlaster16*>(device.get());
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->config().base, 0x240);
    EXPECT_FALSE(card->sink().pulls());
    // The reset goes to the configured base, so an answer at 0x24A shows that the ports moved with
    // it.
    port_out8(0x246, 1);
    port_out8(0x246, 0);
    EXPECT_EQ(port_in8(0x24A), 0xAA);
  }
  config.audio = pc::AudioMode::Wav;
  config.wavPath = "/nonexistent-directory/out.wav";
  {
    pc::Machine machine(config);
    machine.makeCurrent();
    testing::internal::CaptureStderr();
    auto device = pc::createSoundCard(machine);
    std::string err = testing::internal::GetCapturedStderr();
    // A file that can't be opened costs the sound, not the card: the program still finds its
    // hardware, and the user gets one message.
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(err, "zelvo: cannot write /nonexistent-directory/out.wav; sound plays to nowhere\n");
  }
}

}  // namespace
