// The interrupt flag, vectors, wrappers and delivery on the virtual clock, and the virtual clock itself.
#include <vector>

#include "tests/platform/fixture.h"

namespace {

using pc_test::PeriodicIrq;
using pc_test::unmaskIrq;

struct Log {
  std::vector<std::pair<int, uint64_t>> entries;  // (what, timer count)
  int entered = 0;
  bool flagOnEntry = true;
  PeriodicIrq* device = nullptr;
  bool nest = false;
};
Log* logOf = nullptr;

void endOfInterrupt(int irq) {
  if (irq >= 8) port_out8(0xA0, 0x20);
  port_out8(0x20, 0x20);
}

// A handler in the manner of the sound driver's: acknowledge, end of interrupt, interrupts back on, work.
template <int Irq>
void handler() {
  Log& log = *logOf;
  ++log.entered;
  log.flagOnEntry = cpu_interrupts_enabled();
  if (log.device) ++log.device->acknowledged;
  endOfInterrupt(Irq);
  cpu_enable_interrupts();
  log.entries.push_back({Irq, pc::Machine::current()->now()});
  if (log.nest) delay_ms(5);  // long enough for the next interrupt of the same line to arrive
}

class InterruptTest : public pc_test::MachineTest {
 protected:
  InterruptTest() { logOf = &log; }
  ~InterruptTest() override { logOf = nullptr; }

  void install(int vector, InterruptHandler h) {
    PmVector wrapped;
    ASSERT_TRUE(dpmi_wrap_handler(h, &wrapped));
    ASSERT_TRUE(dpmi_set_pm_vector(vector, &wrapped));
  }
  Log log;
};

TEST_F(InterruptTest, HeldWhileDisabledAndDeliveredOnEnable) {
  install(13, handler<5>);
  unmaskIrq(5);
  cpu_disable_interrupts();
  EXPECT_FALSE(cpu_interrupts_enabled());
  machine().pic().raise(5);
  machine().deliverPending();
  for (int i = 0; i < 10; ++i) timer_count();
  EXPECT_EQ(log.entered, 0);
  cpu_enable_interrupts();
  EXPECT_EQ(log.entered, 1);
  EXPECT_FALSE(log.flagOnEntry);  // taking an interrupt clears the flag...
  EXPECT_TRUE(cpu_interrupts_enabled());  // ...and returning from it restores it
  EXPECT_EQ(machine().pic().inService(0), 0);
}

TEST_F(InterruptTest, HandlerIsNeverEnteredTwiceAndTheSecondInterruptIsDismissed) {
  PeriodicIrq device(machine(), 5, 1000, 2000);
  log.device = &device;
  log.nest = true;
  install(13, handler<5>);
  unmaskIrq(5);
  delay_ms(10);
  // First interrupt at 1000; inside it the next one (3000) reaches the wrapper and is dismissed: not
  // acknowledged at the device, no end of interrupt, so the line stays in service and nothing follows.
  EXPECT_EQ(log.entered, 1);
  EXPECT_EQ(device.acknowledged, 1);
  EXPECT_EQ(machine().dismissedInterrupts(), 1u);
  EXPECT_EQ(machine().pic().inService(0), 0x20);
  EXPECT_GE(device.raised, 5);
}

TEST_F(InterruptTest, WithoutNestingEveryEventIsDeliveredAtItsTime) {
  PeriodicIrq sound(machine(), 5, 1000, 2000);
  PeriodicIrq slave(machine(), 10, 1500, 5000);
  install(13, handler<5>);
  install(0x72, handler<10>);
  unmaskIrq(5);
  unmaskIrq(10);
  delay_ms(10);  // 11931 counts
  const std::vector<std::pair<int, uint64_t>> expected = {
      {5, 1000}, {10, 1500}, {5, 3000}, {5, 5000}, {10, 6500}, {5, 7000}, {5, 9000}, {5, 11000}, {10, 11500}};
  EXPECT_EQ(log.entries, expected);
  EXPECT_EQ(machine().now(), 11931u);
  EXPECT_EQ(machine().dismissedInterrupts(), 0u);
}

// A card on line 2 of the bus raises the slave's line 9; the BIOS ends it there and calls vector 0Ah,
// whose handler ends it at the master. Without a handler of 0Ah the BIOS's default ends it.
TEST_F(InterruptTest, LineTwoReachesVectorTenThroughTheBiosHandlerOfLineNine) {
  static uint8_t slaveInService, masterInService;
  InterruptHandler lineTwo = [] {
    slaveInService = pc::Machine::current()->pic().inService(1);
    masterInService = pc::Machine::current()->pic().inService(0);
    handler<2>();
  };
  install(0x0A, lineTwo);
  machine().pic().raise(2);
  machine().deliverPending();
  EXPECT_EQ(log.entered, 1);
  EXPECT_EQ(slaveInService, 0x00);   // ended at the slave before the handler runs
  EXPECT_EQ(masterInService, 0x04);  // the cascade line, which the handler ends
  EXPECT_EQ(machine().pic().inService(0), 0x00);
  EXPECT_EQ(machine().pic().inService(1), 0x00);

  PmVector none;
  ASSERT_TRUE(dpmi_set_pm_vector(0x0A, &none));
  machine().pic().raise(2);
  machine().deliverPending();
  EXPECT_EQ(log.entered, 1);
  EXPECT_EQ(machine().pic().inService(0), 0x00);
  EXPECT_EQ(machine().pic().inService(1), 0x00);
  machine().pic().raise(5);  // the controllers take interrupts again
  unmaskIrq(5);
  install(13, handler<5>);
  machine().deliverPending();
  EXPECT_EQ(log.entered, 2);
}

TEST_F(InterruptTest, ClockReadsAdvanceByAFixedStep) {
  uint64_t first = timer_count();
  uint64_t second = timer_count();
  EXPECT_EQ(first, pc::Machine::kVirtualClockStep);
  EXPECT_EQ(second - first, pc::Machine::kVirtualClockStep);
  machine().advanceTo(100000);
  EXPECT_EQ(machine().now(), 100000u);
  machine().advanceTo(50);  // never backwards
  EXPECT_EQ(machine().now(), 100000u);
  delay_ms(1000);
  EXPECT_EQ(machine().now(), 100000u + kTimerHz);
}

TEST_F(InterruptTest, AVectorWithoutHandlerIsEndedByDefault) {
  unmaskIrq(7);
  machine().pic().raise(7);
  machine().deliverPending();
  EXPECT_EQ(machine().pic().inService(0), 0);
  EXPECT_FALSE(machine().pic().pending());
}

TEST_F(InterruptTest, VectorsAndWrappers) {
  PmVector original;
  ASSERT_TRUE(dpmi_get_pm_vector(13, &original));
  EXPECT_EQ(original.handler, nullptr);
  EXPECT_FALSE(dpmi_get_pm_vector(256, &original));
  EXPECT_FALSE(dpmi_set_pm_vector(-1, &original));
  PmVector wrapped;
  ASSERT_TRUE(dpmi_wrap_handler(handler<5>, &wrapped));
  EXPECT_GE(wrapped.wrapper, 0);
  ASSERT_TRUE(dpmi_set_pm_vector(13, &wrapped));
  PmVector back;
  ASSERT_TRUE(dpmi_get_pm_vector(13, &back));
  EXPECT_EQ(back.handler, wrapped.handler);
  EXPECT_EQ(back.wrapper, wrapped.wrapper);
  ASSERT_TRUE(dpmi_set_pm_vector(13, &original));
  EXPECT_TRUE(dpmi_free_wrapper(&wrapped));
  EXPECT_FALSE(dpmi_free_wrapper(&wrapped));
  EXPECT_FALSE(dpmi_wrap_handler(nullptr, &wrapped));
  // Wrappers are a limited resource: running out is reported.
  std::vector<PmVector> many;
  PmVector w;
  while (dpmi_wrap_handler(handler<5>, &w)) many.push_back(w);
  EXPECT_GE(many.size(), 4u);
  for (PmVector& v : many) EXPECT_TRUE(dpmi_free_wrapper(&v));
}

TEST_F(InterruptTest, AKickOnTheVirtualClockServesDevicesAtOnce) {
  struct OnKick : pc::TimedDevice {
    explicit OnKick(pc::Machine& m) : machine(m) { m.addDevice(this); }
    ~OnKick() override { machine.removeDevice(this); }
    void service(uint64_t) override {
      ++serviced;
      machine.pic().raise(5);
    }
    pc::Machine& machine;
    int serviced = 0;
  } device(machine());
  install(13, handler<5>);
  unmaskIrq(5);
  machine().kick();
  EXPECT_EQ(device.serviced, 1);
  EXPECT_EQ(log.entered, 1);
}

// A device that asks for service from inside its own port handler is served when the port access is
// over, not in the middle of it.
TEST_F(InterruptTest, AKickDuringAPortAccessWaitsForItsEnd) {
  struct Device : pc::TimedDevice, pc::PortDevice {
    explicit Device(pc::Machine& m) : machine(m) {
      m.addDevice(this);
      m.ports().attach(0x300, 1, this);
    }
    ~Device() override {
      machine.ports().detach(this);
      machine.removeDevice(this);
    }
    uint8_t in8(uint16_t) override { return 0; }
    void out8(uint16_t, uint8_t) override {
      inPort = true;
      machine.kick();
      EXPECT_EQ(serviced, 0);
      inPort = false;
    }
    void service(uint64_t) override {
      ++serviced;
      EXPECT_FALSE(inPort);
    }
    pc::Machine& machine;
    bool inPort = false;
    int serviced = 0;
  } device(machine());
  port_out8(0x300, 1);
  EXPECT_EQ(device.serviced, 1);
}

// One run of a fixed sequence of reads, delays, disabled sections and interrupts, as a log.
std::vector<std::pair<int, uint64_t>> runSequence() {
  Log log;
  logOf = &log;
  std::vector<std::pair<int, uint64_t>> result;
  {
    pc::Machine machine(pc_test::configWith(pc::ClockMode::Virtual));
    machine.makeCurrent();
    PeriodicIrq sound(machine, 5, 700, 1777);
    PeriodicIrq other(machine, 11, 300, 4321);
    PmVector a, b;
    dpmi_wrap_handler(handler<5>, &a);
    dpmi_wrap_handler(handler<11>, &b);
    dpmi_set_pm_vector(13, &a);
    dpmi_set_pm_vector(0x73, &b);
    unmaskIrq(5);
    unmaskIrq(11);
    for (int i = 0; i < 200; ++i) {
      uint64_t t = timer_count();
      if (i % 17 == 0) {
        cpu_disable_interrupts();
        for (int j = 0; j < 30; ++j) timer_count();
        cpu_enable_interrupts();
      }
      if (i % 50 == 0) delay_ms(3);
      if (i % 23 == 0) log.entries.push_back({-1, t});
    }
    result = log.entries;
  }
  logOf = nullptr;
  return result;
}

TEST(VirtualClockTest, TwoRunsOfTheSameSequenceAreIdentical) {
  auto first = runSequence();
  auto second = runSequence();
  EXPECT_GT(first.size(), 20u);
  EXPECT_EQ(first, second);
}

}  // namespace
