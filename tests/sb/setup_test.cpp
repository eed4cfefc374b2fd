// Sound Blaster set-up and shut-down: BLASTER, the DSP, the DMA buffer and its placement, the 8237 and
// 8259 programming, the vector, the messages, and what DoneSB gives back.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <sstream>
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
      {"A220 I2 D1 H5", {true, 0x220, 2, 1, 5}, 0x220, 2, 0x0A, 5, 16, 44100, 0xF8, 0xFF, dsp16},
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

// One port access of the driver with what held when it was made.
struct Step {
  uint16_t port;
  int value;       // -1 for a read
  bool interrupts;  // the CPU's interrupt flag
  bool installed;   // the card's vector holds another handler than before InitSB
  bool operator==(const Step&) const = default;
  friend void PrintTo(const Step& s, std::ostream* os) {
    *os << std::hex << "0x" << s.port << (s.value < 0 ? " read" : " <- 0x");
    if (s.value >= 0) *os << s.value;
    *os << (s.interrupts ? ", interrupts on" : ", interrupts off") << (s.installed ? ", installed" : "");
  }
};

// The accesses of the driver's routines, written out one by one from what each routine does, for a card
// that is never busy for long and answers at once.
class Script {
 public:
  explicit Script(uint16_t base) : base_(base) {}
  Script& interrupts(bool on) { interrupts_ = on; return *this; }
  Script& installed(bool on) { installed_ = on; return *this; }
  Script& out(uint16_t port, int value) {
    steps.push_back({port, value, interrupts_, installed_});
    return *this;
  }
  Script& in(uint16_t port) { return out(port, -1); }
  Script& dspReset() { return out(port(6), 1).out(port(6), 0).in(port(0xE)).in(port(0xA)); }
  Script& dspWrite(int value) { return in(port(0xC)).out(port(0xC), value); }
  Script& dspRead() { return in(port(0xE)).in(port(0xA)); }
  Script& mixer(int index, int value) { return out(port(4), index).out(port(5), value); }
  std::vector<Step> steps;

 private:
  uint16_t port(int offset) const { return uint16_t(base_ + offset); }
  uint16_t base_;
  bool interrupts_ = true, installed_ = false;
};

std::string Describe(const Step& s) {
  std::ostringstream os;
  PrintTo(s, &os);
  return os.str();
}

// Empty when the sequences agree, else where they first part.
std::string FirstDifference(const std::vector<Step>& seen, const std::vector<Step>& expected) {
  for (size_t i = 0; i < std::max(seen.size(), expected.size()); i++) {
    if (i < seen.size() && i < expected.size() && seen[i] == expected[i]) continue;
    return "access " + std::to_string(i) + ": expected " +
           (i < expected.size() ? Describe(expected[i]) : "nothing more") + ", seen " +
           (i < seen.size() ? Describe(seen[i]) : "nothing more");
  }
  return "";
}

struct OrderCase {
  const char* blaster;
  pc::SoundCardConfig jumpers;
  int vector;
  std::vector<Step> init, done;
};

TEST_F(SetUpSB, PortsAreProgrammedInOrder) {
  // The buffer is the first free block, 0x10000: page 1, byte address 0, word address 0x8000.
  // With interrupts on: the first reset, the card's acknowledge and an end of interrupt, two more resets,
  // the version. Then with interrupts off: the DMA channel, the interrupt controllers, the vector (no
  // port), the mixer and the playback commands.
  auto initHead = [] {
    return Script(0x220).dspReset().in(0x22E).out(0x20, 0x20).dspReset().dspReset().dspWrite(0xE1).dspRead().dspRead();
  };
  Script init16 = initHead();
  init16.interrupts(false)
      .out(0xD4, 5).out(0xD8, 0).out(0xD6, 0x59).out(0xC6, 0xFF).out(0xC6, 0x0F).out(0x8B, 1)
      .out(0xC4, 0x00).out(0xC4, 0x80).out(0xD4, 1)
      .in(0x21).in(0xA1).out(0x21, 0xDC)
      .installed(true)
      .mixer(0x0E, 0x02)
      .dspWrite(0xD1).dspWrite(0x41).dspWrite(0xAC).dspWrite(0x44).dspWrite(0xB6).dspWrite(0x30)
      .dspWrite(0xFF).dspWrite(0x07);
  Script init8 = initHead();
  init8.interrupts(false)
      .out(0x0A, 5).out(0x0C, 0).out(0x0B, 0x59).out(0x03, 0xFF).out(0x03, 0x0F).out(0x83, 1)
      .out(0x02, 0x00).out(0x02, 0x00).out(0x0A, 1)
      .in(0x21).in(0xA1).out(0x21, 0xF8).out(0xA1, 0xFB)
      .installed(true)
      .mixer(0x0E, 0x02)
      .dspWrite(0x40).dspWrite(233).dspWrite(0xD1).dspWrite(0x48).dspWrite(0xFF).dspWrite(0x07).dspWrite(0x90);
  // With interrupts off: the end of 16-bit output, a reset, the old masks; the old vector comes back after
  // them.
  Script done16(0x220);
  done16.interrupts(false).installed(true).dspWrite(0xD9).dspReset().out(0x21, 0xFC).out(0xA1, 0xFF);
  Script done8(0x220);
  done8.interrupts(false).installed(true).dspReset().out(0x21, 0xFC).out(0xA1, 0xFF);
  const OrderCase cases[] = {
      {"A220 I5 D1 H5", {true, 0x220, 5, 1, 5}, 13, init16.steps, done16.steps},
      {"A220 I10 D1", {true, 0x220, 10, 1, 5}, 0x72, init8.steps, done8.steps},
  };
  // The logged accesses with what held at each; a wait loop polls its status port as often as the card
  // needs, so a run of reads of one port counts as one.
  auto steps = [this] {
    std::vector<Step> out;
    for (size_t i = 0; i < ports.size(); i++) {
      const Access& a = ports[i];
      if (a.value < 0 && i > 0 && ports[i - 1] == a) continue;
      out.push_back({a.port, a.value, moments[i].interrupts, moments[i].vectorChanged});
    }
    return out;
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.blaster);
    make(c.blaster, c.jumpers);
    setMasks();
    spyOnPorts(c.vector);
    std::string out;
    ASSERT_EQ(initSB(&out), 0);
    ASSERT_EQ(SoundBuffer[0], 0x10000u);
    EXPECT_EQ(FirstDifference(steps(), c.init), "");
    EXPECT_TRUE(cpu_interrupts_enabled());

    ports.clear();
    moments.clear();
    DoneSB();
    EXPECT_EQ(FirstDifference(steps(), c.done), "");
    EXPECT_TRUE(cpu_interrupts_enabled());
    PmVector after;
    dpmi_get_pm_vector(c.vector, &after);
    EXPECT_EQ(after.handler, nullptr);
    TearDown();
  }
}

// The reset holds the DSP for 100 ms and gives it another 100 ms before its answer is looked for.
TEST_F(SetUpSB, DSPResetWaitsAfterEachWrite) {
  make("A220 I5 D1 H5", {true, 0x220, 5, 1, 5});
  SBBaseAddress = 0x220;
  spyOnPorts();
  EXPECT_EQ(DSPReset(), 1);
  ASSERT_EQ(ports.size(), 4u);
  EXPECT_EQ(ports[0], (Access{0x226, 1}));
  EXPECT_EQ(ports[1], (Access{0x226, 0}));
  EXPECT_EQ(ports[2], (Access{0x22E, -1}));
  const uint64_t ms100 = kTimerHz / 10;
  EXPECT_GE(moments[1].time - moments[0].time, ms100);
  EXPECT_GE(moments[2].time - moments[1].time, ms100);
}

int oldHandlerCalls = 0;
void OldHandler() {
  oldHandlerCalls++;
  port_out8(0x20, 0x20);
}

// An end of half that the card raises while interrupts are off during shut-down is taken once they are
// back on, by the handler that was there before InitSB: by then the driver's is gone.
TEST_F(SetUpSB, AnInterruptHeldDuringDoneSBReachesTheOldHandler) {
  make("A220 I5 D1 H5", {true, 0x220, 5, 1, 5});
  port_out8(0x21, 0xDC);  // line 5 already open, so it stays open afterwards
  PmVector old;
  old.handler = OldHandler;
  ASSERT_TRUE(dpmi_set_pm_vector(13, &old));
  oldHandlerCalls = 0;
  ASSERT_EQ(InitSound(), 0);
  cpu_disable_interrupts();
  run(30);  // the end of the first half comes and waits
  ASSERT_EQ(machine->pic().requests(0) & 0x20, 0x20);
  DoneSound();
  EXPECT_TRUE(cpu_interrupts_enabled());
  EXPECT_EQ(oldHandlerCalls, 1);
  EXPECT_EQ(TickNo, 0) << "the driver's handler ran";
  EXPECT_EQ(machine->pic().inService(0), 0);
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

// A host service that fails half-way through the set-up: one line names it, everything taken so far is
// given back, the card does not play and no tick is counted; a second start then succeeds.
TEST_F(SetUpSB, AFailingHostServiceIsReportedAndUndone) {
  using Service = pc::Machine::Service;
  struct Case { Service service; const char* message; };
  const Case cases[] = {
      {Service::Lock, "InitSB()  Error locking sound buffer\n"},
      {Service::GetVector, "InitSB()  Error getting the interrupt vector\n"},
      {Service::WrapHandler, "InitSB()  Error wrapping the interrupt handler\n"},
      {Service::SetVector, "InitSB()  Error setting the interrupt vector\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    make("A220 I5 D1 H5", {true, 0x220, 5, 1, 5});
    setMasks();
    machine->failNext(c.service);
    testing::internal::CaptureStdout();
    int result = InitSound();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(result, 0);
    EXPECT_EQ(SoundInitialised, 0);
    EXPECT_EQ(out, c.message);
    EXPECT_TRUE(cpu_interrupts_enabled());
    EXPECT_EQ(machine->pic().mask(0), 0xFC);
    EXPECT_EQ(machine->pic().mask(1), 0xFF);
    EXPECT_TRUE(machine->dma().channel(5).masked);
    PmVector vector;
    ASSERT_TRUE(dpmi_get_pm_vector(13, &vector));
    EXPECT_EQ(vector.handler, nullptr);
    EXPECT_EQ(vector.wrapper, -1);
    EXPECT_FALSE(card->playing());
    EXPECT_EQ(card->dspLog(), std::vector<uint8_t>{0xE1});
    run(100);
    EXPECT_EQ(TickNo, 0);

    // The wrapper slot and the conventional memory are free again: a new wrapper gets the first slot,
    // and the block is handed out once more.
    PmVector probe;
    ASSERT_TRUE(dpmi_wrap_handler(SBDMAISR, &probe));
    EXPECT_EQ(probe.wrapper, 0);
    ASSERT_TRUE(dpmi_free_wrapper(&probe));
    uint16_t segment = 0;
    int selector = 0;
    ASSERT_TRUE(dpmi_dos_alloc(1, &segment, &selector));
    EXPECT_EQ(segment, 0x1000);
    ASSERT_TRUE(dpmi_dos_free(selector));

    delete MainSpeaker;
    card->clearDspLog();
    ASSERT_EQ(InitSound(), 0);
    while (TickNo < 2) run(5);
    TearDown();
  }
}

}  // namespace
