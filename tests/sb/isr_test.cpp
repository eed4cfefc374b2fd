// The Sound Blaster interrupt: acknowledge order, half switching and tick counting, a handler that
// overruns its half, and the floating-point state of the interrupted program.
#include <gtest/gtest.h>

#include <cfenv>
#include <vector>

#include "tests/sound/machine_fixture.h"

namespace {

using soundtest::PortSpy;
using Access = PortSpy::Access;

// What held while a source computed its first tick.
struct AtFirstFill {
  bool seen = false;
  bool interrupts = false;
  uint8_t inService0 = 0xFF, inService1 = 0xFF;
};

// A source whose block for tick t holds t * 3 + i at value i; it can be told to take a long time over
// one tick, or to leave the floating-point unit in another rounding mode.
class TestSource : public SoundSource {
 public:
  int slowTick = -1;
  unsigned slowMs = 0;
  bool spoilRounding = false;
  AtFirstFill first;
  void EvalData() override {
    int tick = TickNo;
    if (!first.seen) {
      pc::Machine& m = *pc::Machine::current();
      first = {true, cpu_interrupts_enabled(), m.pic().inService(0), m.pic().inService(1)};
    }
    for (int i = 0; i < 2048; i++) Buffers->Data[i] = short(tick * 3 + i);
    if (spoilRounding) {
      std::fesetround(FE_UPWARD);
      volatile long double x = 1.0L / 3.0L;
      (void)x;
    }
    if (tick == slowTick) delay_ms(slowMs);
  }
};

class SBInterrupt : public soundtest::SoundMachine {
 protected:
  TestSource* start(const char* blaster, pc::SoundCardConfig jumpers) {
    make(blaster, jumpers);
    EXPECT_EQ(InitSound(), 0);
    auto* source = new TestSource;
    source->Init("test", LocalServer, 1);
    MainSpeaker->AddSource(source);
    sources.push_back(source);
    return source;
  }
  void TearDown() override {
    SoundMachine::TearDown();
    for (auto* s : sources) s->Done();
  }
  std::vector<TestSource*> sources;
};

// The card and the controllers are acknowledged, and interrupts are on again, before the first block is
// computed. A card on IRQ 2 arrives at the slave's line 9, whose BIOS handler ends it there and calls the
// driver's handler at vector 0Ah, which ends it at the master alone.
TEST_F(SBInterrupt, AcknowledgesTheCardThenTheSlaveThenTheMasterThenFillsWithInterruptsOn) {
  struct Case { const char* blaster; pc::SoundCardConfig jumpers; std::vector<Access> expected; };
  const Case cases[] = {
      {"A220 I10 D1 H5", {true, 0x220, 10, 1, 5}, {{0x224, 0x82}, {0x225, -1}, {0x22F, -1}, {0xA0, 0x20}, {0x20, 0x20}}},
      {"A220 I5 D1 H5", {true, 0x220, 5, 1, 5}, {{0x224, 0x82}, {0x225, -1}, {0x22F, -1}, {0x20, 0x20}}},
      {"A240 I7 D3", {true, 0x240, 7, 3, 5}, {{0x24E, -1}, {0x244, 0x82}, {0x20, 0x20}}},
      {"A220 I2 D1 H5", {true, 0x220, 2, 1, 5}, {{0x224, 0x82}, {0x225, -1}, {0x22F, -1}, {0x20, 0x20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blaster);
    TestSource* source = start(c.blaster, c.jumpers);
    spyOnPorts();
    for (int ms = 0; TickNo == 0 && ms < 200; ms++) run(1);
    ASSERT_TRUE(source->first.seen) << "no tick was counted";
    EXPECT_TRUE(source->first.interrupts) << "interrupts were off while the block was computed";
    EXPECT_EQ(source->first.inService0, 0);
    EXPECT_EQ(source->first.inService1, 0);
    // The handler's own port accesses, without the DMA reads of the card.
    std::vector<Access> seen;
    for (const Access& a : ports)
      if (a.port == 0x20 || a.port == 0xA0 || a.port >= 0x200) seen.push_back(a);
    EXPECT_EQ(seen, c.expected);
    EXPECT_FALSE(card->interruptPending8());
    EXPECT_FALSE(card->interruptPending16());
    EXPECT_EQ(machine->pic().inService(0), 0);
    EXPECT_EQ(machine->pic().inService(1), 0);
    TearDown();
    sources.clear();
  }
}

TEST_F(SBInterrupt, ThousandInterruptsCountThousandTicksAndFillAlternateHalves) {
  start("A220 I5 D1 H5", {true, 0x220, 5, 1, 5});
  EXPECT_EQ(SoundBufInUse, 1);
  while (TickNo < 1000) run(5);
  EXPECT_EQ(TickNo, 1000);
  EXPECT_EQ(SoundBufInUse, 1);
  EXPECT_EQ(card->interruptsRaised(), 1000u);
  EXPECT_EQ(card->interruptsHeldBack(), 0u);
  // Tick 999 went into half 1, tick 998 into half 0.
  for (int half = 0; half < 2; half++) {
    std::vector<short> block(2048);
    dos_mem_get(SoundBuffer[half], 4096, block.data());
    int tick = 998 + half;
    for (int i = 0; i < 2048; i += 511) EXPECT_EQ(block[size_t(i)], short(tick * 3 + i)) << half;
  }
}

TEST_F(SBInterrupt, AHandlerLongerThanAHalfStallsPlayback) {
  TestSource* source = start("A220 I5 D1 H5", {true, 0x220, 5, 1, 5});
  source->slowTick = 3;
  source->slowMs = 60;  // more than two halves of 23 ms
  run(2000);
  EXPECT_EQ(TickNo, 4);
  EXPECT_GE(machine->dismissedInterrupts(), 1u);
  EXPECT_GT(card->interruptsHeldBack(), 10u);
  EXPECT_TRUE(card->playing());  // the card loops over the buffer with nobody refilling it
}

// Accumulates values whose rounding depends on the rounding mode, reading the clock every `readEvery`
// steps so that interrupts strike in the middle.
double RoundingSensitiveSum(int steps, int readEvery) {
  volatile double sum = 0;
  volatile double third = 1.0;
  for (int i = 0; i < steps; i++) {
    sum = sum + third / 3.0;
    long double wide = (long double)sum / 7.0L;
    sum = sum + double(wide) * 1e-3;
    if (i % readEvery == 0) timer_count();
  }
  return sum;
}

TEST_F(SBInterrupt, TheInterruptedComputationKeepsItsFloatingPointState) {
  struct Case { pc::ClockMode clock; int readEvery; int minTicks; };
  for (Case c : {Case{pc::ClockMode::Virtual, 4, 10}, Case{pc::ClockMode::Real, 64, 3}}) {
    SCOPED_TRACE(c.clock == pc::ClockMode::Real ? "real clock" : "virtual clock");
    pc::Config config;
    config.clock = c.clock;
    config.audio = pc::AudioMode::None;
    machine = std::make_unique<pc::Machine>(config);
    machine->makeCurrent();
    card = std::make_unique<pc::SoundBlaster16>(*machine, config.soundCard, nullptr);
    setenv("BLASTER", "A220 I5 D1 H5", 1);
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    double reference = RoundingSensitiveSum(200000, c.readEvery);

    ASSERT_EQ(InitSound(), 0);
    auto* source = new TestSource;
    source->Init("test", LocalServer, 1);
    source->spoilRounding = true;
    sources.push_back(source);
    MainSpeaker->AddSource(source);
    int before = TickNo;
    double interrupted = RoundingSensitiveSum(200000, c.readEvery);
    EXPECT_GE(TickNo - before, c.minTicks);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_EQ(interrupted, reference);
    std::fesetround(FE_TONEAREST);
    TearDown();
    sources.clear();
  }
}

}  // namespace
