// Sound Blaster set-up and shut-down: BLASTER, the DSP, the DMA buffer and its placement, the 8237 and
// 8259 programming, the vector, the messages, and what DoneSB gives back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/sound/child.h"
#include "tests/sound/machine_fixture.h"

namespace {

using soundtest::PortSpy;
using Access = PortSpy::Access;

class SetUpSB : public soundtest::SoundMachine {
 protected:
  // Masks the controllers start with, so that changes to them show.
  void setMasks() {
    port_out8(0x21, 0xFC);
    port_out8(0xA1, 0xFF);
  }
  int initSB(std::string* out) {
    testing::internal::CaptureStdout();
    int result = InitSB();
    *out = testing::internal::GetCapturedStdout();
    return result;
  }
};

struct GoodCase {
  const char* blaster;
  pc::SoundCardConfig jumpers;
  uint16_t base;
  int irq, vector, dma, bits, rate;
  uint8_t masterMask, slaveMask;
  std::vector<uint8_t> dsp;
};

TEST_F(SetUpSB, BlasterStringsProgramTheCardAndTheControllers) {
  const std::vector<uint8_t> dsp16 = {0xE1, 0xD1, 0x41, 0xAC, 0x44, 0xB6, 0x30, 0xFF, 0x07};
  const std::vector<uint8_t> dsp8 = {0xE1, 0x40, 233, 0xD1, 0x48, 0xFF, 0x07, 0x90};
  const GoodCase cases[] = {
      {"A220 I5 D1 H5 P330 T6", {true, 0x220, 5, 1, 5}, 0x220, 5, 13, 5, 16, 44100, 0xDC, 0xFF, dsp16},
      {"A240 I7 D3 T4", {true, 0x240, 7, 3, 5}, 0x240, 7, 15, 3, 8, 21739, 0x7C, 0xFF, dsp8},
      {"A220 I10 D1 H5", {true, 0x220, 10, 1, 5}, 0x220, 10, 0x72, 5, 16, 44100, 0xF8, 0xFB, dsp16},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.blaster);
    make(c.blaster, c.jumpers);
    setMasks();
    PmVector before;
    dpmi_get_pm_vector(c.vector, &before);
    std::string out;
    ASSERT_EQ(initSB(&out), 0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(SBBaseAddress, c.base);
    EXPECT_EQ(SBIRQ, c.irq);
    EXPECT_EQ(SBIntNo, c.vector);
    EXPECT_EQ(SBDMA, c.dma);
    EXPECT_EQ(OutputBits, c.bits);
    EXPECT_EQ(OutputFrequency, c.rate);
    EXPECT_EQ(SBCardType, c.bits == 16 ? 0x400 : 0x300);
    EXPECT_EQ(SBVersion, 0x0405);
    EXPECT_EQ(SoundBufInUse, 1);
    EXPECT_EQ(card->dspLog(), c.dsp);
    EXPECT_EQ(card->mixer(0x0E), 0x02);
    EXPECT_TRUE(card->playing());
    EXPECT_TRUE(cpu_interrupts_enabled());

    int size = c.bits == 16 ? 8192 : 4096;
    EXPECT_EQ(SoundBuffer[1], SoundBuffer[0] + uint32_t(size / 2));
    const pc::DmaChannelState& ch = machine->dma().channel(c.dma);
    EXPECT_FALSE(ch.masked);
    EXPECT_EQ(ch.mode, 0x58 + c.dma % 4);
    EXPECT_EQ(ch.baseCount, 0x0FFF);
    EXPECT_EQ(ch.linearBase(c.dma), SoundBuffer[0]);
    EXPECT_EQ(ch.transferBytes(c.dma), uint32_t(size));
    EXPECT_EQ(card->blockBytes(), uint32_t(size / 2));
    std::vector<uint8_t> buffer(size_t(size), 0x55);
    dos_mem_get(SoundBuffer[0], buffer.size(), buffer.data());
    for (uint8_t b : buffer) ASSERT_EQ(b, c.bits == 16 ? 0x00 : 0x80);

    EXPECT_EQ(machine->pic().mask(0), c.masterMask);
    EXPECT_EQ(machine->pic().mask(1), c.slaveMask);
    PmVector installed;
    dpmi_get_pm_vector(c.vector, &installed);
    EXPECT_GE(installed.wrapper, 0);
    EXPECT_NE(installed.handler, before.handler);

    uint32_t buf = SoundBuffer[0];
    DoneSB();
    EXPECT_EQ(machine->pic().mask(0), 0xFC);
    EXPECT_EQ(machine->pic().mask(1), 0xFF);
    PmVector after;
    dpmi_get_pm_vector(c.vector, &after);
    EXPECT_EQ(after.handler, before.handler);
    EXPECT_EQ(after.wrapper, before.wrapper);
    EXPECT_FALSE(card->playing());
    EXPECT_EQ(card->dspLog().back(), c.bits == 16 ? 0xD9 : 0x90);
    EXPECT_TRUE(cpu_interrupts_enabled());
    // The conventional memory is free again: the same block is handed out once more.
    uint16_t segment = 0;
    int selector = 0;
    ASSERT_TRUE(dpmi_dos_alloc(uint16_t(size / 8), &segment, &selector));
    EXPECT_EQ(SBPlaceBuffer(uint32_t(segment) * 16, uint32_t(size)), buf);
    TearDown();
  }
}

TEST_F(SetUpSB, PortsAreProgrammedInOrder) {
  make("A220 I5 D1 H5", {true, 0x220, 5, 1, 5});
  setMasks();
  spyOnPorts();
  std::string out;
  ASSERT_EQ(initSB(&out), 0);
  ASSERT_EQ(SoundBuffer[0], 0x10000u);  // the first free block, on a boundary of its own
  // The first reset, the acknowledge and end of interrupt, two more resets, the version.
  std::vector<Access> head(ports.begin(), ports.begin() + 4);
  EXPECT_EQ(head, (std::vector<Access>{{0x226, 1}, {0x226, 0}, {0x22E, -1}, {0x22A, -1}}));
  std::vector<Access> dma;
  for (const Access& a : ports)
    if (a.port < 0x20 || (a.port >= 0x81 && a.port <= 0x8F) || (a.port >= 0xC0 && a.port <= 0xDF)) dma.push_back(a);
  // Channel 5: word address 0x8000 of page 1 is linear 0x10000.
  EXPECT_EQ(dma, (std::vector<Access>{{0xD4, 5}, {0xD8, 0}, {0xD6, 0x59}, {0xC6, 0xFF}, {0xC6, 0x0F}, {0x8B, 1},
                                      {0xC4, 0x00}, {0xC4, 0x80}, {0xD4, 1}}));
  EXPECT_EQ(portsIn(0x20, 2), (std::vector<Access>{{0x20, 0x20}, {0x21, -1}, {0x21, 0xDC}}));
  EXPECT_EQ(portsIn(0xA0, 2), (std::vector<Access>{{0xA1, -1}}));
  // The mixer comes after the controllers and before the playback commands.
  auto mixer = std::find(ports.begin(), ports.end(), Access{0x224, 0x0E});
  auto lastDma = std::find(ports.begin(), ports.end(), Access{0xD4, 1});
  auto speaker = std::find(ports.begin(), ports.end(), Access{0x22C, 0xD1});
  ASSERT_NE(mixer, ports.end());
  EXPECT_LT(lastDma, mixer);
  EXPECT_EQ(*(mixer + 1), (Access{0x225, 0x02}));
  EXPECT_LT(mixer, speaker);
}

TEST_F(SetUpSB, EightBitAddressIsTheByteAddress) {
  make("A220 I5 D1", {true, 0x220, 5, 1, 5});
  spyOnPorts();
  std::string out;
  ASSERT_EQ(initSB(&out), 0);
  std::vector<Access> dma;
  for (const Access& a : ports)
    if (a.port < 0x10 || (a.port >= 0x81 && a.port <= 0x8F)) dma.push_back(a);
  EXPECT_EQ(dma, (std::vector<Access>{{0x0A, 5}, {0x0C, 0}, {0x0B, 0x59}, {0x03, 0xFF}, {0x03, 0x0F}, {0x83, 1},
                                      {0x02, 0x00}, {0x02, 0x00}, {0x0A, 1}}));
}

TEST_F(SetUpSB, BufferNeverCrossesA64KBoundary) {
  struct Case { uint32_t start, size, placed; };
  const Case cases[] = {
      {0x10000, 8192, 0x10000},  // on a boundary
      {0x1DFF0, 8192, 0x1DFF0},  // more than 8192 bytes below the next one
      {0x1E000, 8192, 0x20000},  // would end exactly on it
      {0x1F000, 8192, 0x20000},  // would cross it
      {0x1EFF0, 4096, 0x1EFF0},
      {0x1F000, 4096, 0x20000},
  };
  for (const Case& c : cases) EXPECT_EQ(SBPlaceBuffer(c.start, c.size), c.placed) << std::hex << c.start;

  // The same through InitSB, with a block placed just below a boundary by what was allocated before.
  for (uint32_t start : {0x1E000u, 0x1DFF0u}) {
    make("A220 I5 D1 H5", {true, 0x220, 5, 1, 5});
    uint16_t segment;
    int filler;
    ASSERT_TRUE(dpmi_dos_alloc(uint16_t((start - 0x10000) / 16), &segment, &filler));
    std::string out;
    ASSERT_EQ(initSB(&out), 0);
    uint32_t expected = start == 0x1E000u ? 0x20000u : start;
    EXPECT_EQ(SoundBuffer[0], expected);
    EXPECT_EQ(machine->dma().channel(5).linearBase(5), expected);
    EXPECT_EQ(machine->dma().channel(5).page, expected / 65536);
    TearDown();
  }
}

TEST_F(SetUpSB, NoCardAnswersAtTheNamedPort) {
  const char* message = "InitSB()  Invalid address in environment string.\n  Please consult your Sound Blaster manual.\n";
  struct Case { const char* blaster; pc::SoundCardConfig jumpers; };
  pc::SoundCardConfig none;
  none.present = false;
  for (const Case& c : {Case{"A240 I5 D1 H5", {true, 0x220, 5, 1, 5}}, Case{"A220 I5 D1 H5", none}}) {
    SCOPED_TRACE(c.blaster);
    make(c.blaster, c.jumpers);
    setMasks();
    std::string out;
    EXPECT_NE(initSB(&out), 0);
    EXPECT_EQ(out, message);
    EXPECT_EQ(machine->pic().mask(0), 0xFC);
    if (card) {
      EXPECT_TRUE(card->dspLog().empty());
    }
    uint16_t segment;
    int selector;
    ASSERT_TRUE(dpmi_dos_alloc(1, &segment, &selector));
    EXPECT_EQ(segment, 0x1000);  // nothing was allocated
    TearDown();
  }
}

TEST_F(SetUpSB, BadBlasterStringsAreRefusedWithoutTouchingTheCard) {
  struct Case { const char* blaster; char field; };
  const Case cases[] = {
      {"I5 D1 H5", 'A'},        {"A", 'A'},           {"A2", 'A'},          {"A2X0 I5 D1", 'A'},
      {"A220 D1 H5", 'I'},      {"A220 I D1", 'I'},   {"A220 Ix D1", 'I'},  {"A220 I1 D1", 'I'},
      {"A220 I16 D1", 'I'},     {"A220 I99999999999 D1", 'I'},
      {"A220 I5", 'D'},         {"A220 I5 D", 'D'},   {"A220 I5 D4", 'D'},
      {"A220 I5 D1 H", 'H'},    {"A220 I5 D1 H4", 'H'}, {"A220 I5 D1 H8", 'H'}, {"", 'A'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blaster);
    SBSettings settings;
    EXPECT_FALSE(SBParseBlaster(c.blaster, &settings));
    EXPECT_EQ(settings.badField, c.field);
    make(c.blaster, {true, 0x220, 5, 1, 5});
    std::string out;
    EXPECT_NE(initSB(&out), 0);
    EXPECT_EQ(out, std::string("InitSB()  Missing or invalid ") + c.field +
                       " field in the BLASTER environment string.\n");
    EXPECT_TRUE(card->dspLog().empty());
    TearDown();
  }
}

TEST_F(SetUpSB, FieldsAreTakenFromTheirFirstLetters) {
  struct Case { const char* blaster; uint16_t base; int irq, dma8, dma16; };
  const Case cases[] = {
      {"A220 I5 D1 H5 P330 T6", 0x220, 5, 1, 5},
      {"T4 D3 I7 A240", 0x240, 7, 3, -1},
      {"A299 I10 D0 H7", 0x290, 10, 0, 7},
      {"A200 I5 D1 I7", 0x200, 5, 1, -1},
      {"A220I5D1H6", 0x220, 5, 1, 6},
  };
  for (const Case& c : cases) {
    SBSettings s;
    ASSERT_TRUE(SBParseBlaster(c.blaster, &s)) << c.blaster;
    EXPECT_EQ(s.base, c.base) << c.blaster;
    EXPECT_EQ(s.irq, c.irq) << c.blaster;
    EXPECT_EQ(s.dma8, c.dma8) << c.blaster;
    EXPECT_EQ(s.dma16, c.dma16) << c.blaster;
  }
}

TEST_F(SetUpSB, UnsetBlasterQuitsWithCodeOne) {
  make(nullptr);
  soundtest::Outcome o = soundtest::RunInChild([] { InitSB(); });
  EXPECT_EQ(o.exitCode, 1);
  EXPECT_EQ(o.out, "Install sound software, silly. (BLASTER environment string not set)\n\n");
}

TEST_F(SetUpSB, NoConventionalMemoryIsReported) {
  make("A220 I5 D1 H5", {true, 0x220, 5, 1, 5});
  setMasks();
  machine->failNext(pc::Machine::Service::DosAlloc);
  std::string out;
  EXPECT_NE(initSB(&out), 0);
  EXPECT_EQ(out, "InitSB()  Error allocating sound buffer\n");
  EXPECT_TRUE(cpu_interrupts_enabled());
  EXPECT_EQ(machine->pic().mask(0), 0xFC);
  EXPECT_FALSE(card->playing());
}

}  // namespace
