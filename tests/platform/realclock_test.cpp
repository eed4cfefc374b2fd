// The real clock: interrupts raised from another thread reach their handler on the main thread by the
// kick signal, held while interrupts are disabled; delays and clock reads follow the monotonic clock.
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "tests/platform/fixture.h"

namespace {

// Raises IRQ 5 when asked from another thread and kicked.
class ThreadedDevice : public pc::TimedDevice {
 public:
  explicit ThreadedDevice(pc::Machine& m) : machine_(m) { m.addDevice(this); }
  ~ThreadedDevice() override { machine_.removeDevice(this); }
  void service(uint64_t) override {
    if (request.exchange(false)) machine_.pic().raise(5);
  }
  void raiseFromOtherThread() {
    std::thread([this] {
      request = true;
      machine_.kick();
    }).join();
  }

  std::atomic<bool> request{false};

 private:
  pc::Machine& machine_;
};

volatile std::sig_atomic_t entered = 0;
volatile std::sig_atomic_t onMainThread = 0;
pthread_t mainThread;
ThreadedDevice* nestingDevice = nullptr;

void recordingHandler() {
  entered = entered + 1;
  onMainThread = pthread_equal(pthread_self(), mainThread) ? 1 : 0;
  port_out8(0x20, 0x20);
  cpu_enable_interrupts();
  if (nestingDevice) {
    // A second interrupt of the same line while this one runs: it must be dismissed.
    nestingDevice->request = true;
    pc::Machine::current()->kick();
  }
}

class RealClockTest : public pc_test::MachineTest {
 protected:
  RealClockTest() : MachineTest(pc::ClockMode::Real), device(machine()) {
    entered = 0;
    onMainThread = 0;
    nestingDevice = nullptr;
    mainThread = pthread_self();
    PmVector wrapped;
    dpmi_wrap_handler(recordingHandler, &wrapped);
    dpmi_set_pm_vector(13, &wrapped);
    pc_test::unmaskIrq(5);
  }
  // Waits (reading the clock, as the program's busy waits do) until the handler ran or 10 s passed.
  void waitForHandler() {
    uint64_t deadline = timer_count() + 10 * kTimerHz;
    while (!entered && timer_count() < deadline) {
    }
  }
  ThreadedDevice device;
};

TEST_F(RealClockTest, InterruptFromAnotherThreadRunsItsHandlerOnTheMainThread) {
  device.raiseFromOtherThread();
  waitForHandler();
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(onMainThread, 1);
  EXPECT_TRUE(cpu_interrupts_enabled());
  EXPECT_EQ(machine().pic().inService(0), 0);
}

TEST_F(RealClockTest, HeldWhileDisabledAndTakenTheMomentInterruptsAreEnabled) {
  cpu_disable_interrupts();
  device.raiseFromOtherThread();
  for (int i = 0; i < 100; ++i) timer_count();
  delay_ms(5);
  EXPECT_EQ(entered, 0);
  cpu_enable_interrupts();
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(onMainThread, 1);
}

TEST_F(RealClockTest, ANestedInterruptOfTheSameLineIsDismissed) {
  nestingDevice = &device;
  device.raiseFromOtherThread();
  waitForHandler();
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(machine().dismissedInterrupts(), 1u);
  EXPECT_EQ(machine().pic().inService(0), 0x20);  // the dismissed one never got its end of interrupt
}

TEST_F(RealClockTest, ClockFollowsTheMonotonicClock) {
  uint64_t before = timer_count();
  delay_ms(20);
  uint64_t after = timer_count();
  EXPECT_GE(after - before, 20 * kTimerHz / 1000);
  machine().advanceTo(after + kTimerHz / 100);
  EXPECT_GE(machine().now(), after + kTimerHz / 100);
}

TEST_F(RealClockTest, SigintWaitsWhileAHandlerRuns) {
  static volatile std::sig_atomic_t sigintSeen = 0, sigintDuringHandler = 0;
  static volatile std::sig_atomic_t inHandler = 0;
  struct sigaction action = {}, previous;
  action.sa_handler = [](int) {
    sigintSeen = 1;
    if (inHandler) sigintDuringHandler = 1;
  };
  sigaction(SIGINT, &action, &previous);
  static void (*const raising)() = [] {
    inHandler = 1;
    entered = entered + 1;
    port_out8(0x20, 0x20);
    cpu_enable_interrupts();
    pthread_kill(pthread_self(), SIGINT);
    inHandler = 0;
  };
  PmVector wrapped;
  dpmi_wrap_handler(raising, &wrapped);
  dpmi_set_pm_vector(13, &wrapped);
  device.raiseFromOtherThread();
  waitForHandler();
  sigaction(SIGINT, &previous, nullptr);
  EXPECT_EQ(entered, 1);
  EXPECT_EQ(sigintSeen, 1);
  EXPECT_EQ(sigintDuringHandler, 0);
}

}  // namespace
