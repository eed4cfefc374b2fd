// Signal handlers run in the program's own flow: the signal only notes that it came.
#include <csignal>

#include "tests/platform/fixture.h"

namespace {

int calls = 0;
int lastSignal = 0;
void countingHandler(int sig) {
  calls++;
  lastSignal = sig;
}

class SignalTest : public pc_test::MachineTest {
 protected:
  void TearDown() override { pc_signal(SIGUSR1, SIG_DFL); }
};

TEST_F(SignalTest, HandlerRunsAtTheNextClockReadOnceAndNotInsideTheSignal) {
  calls = 0;
  EXPECT_EQ(pc_signal(SIGUSR1, countingHandler), SIG_DFL);
  std::raise(SIGUSR1);
  EXPECT_EQ(calls, 0);
  timer_count();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(lastSignal, SIGUSR1);
  timer_count();
  port_in8(0x21);
  EXPECT_EQ(calls, 1);
  // Two signals before the program looks again run the handler once.
  std::raise(SIGUSR1);
  std::raise(SIGUSR1);
  port_out8(0x80, 0);
  EXPECT_EQ(calls, 2);
}

TEST_F(SignalTest, ReportsThePreviousHandlerAndDefaultDispositions) {
  EXPECT_EQ(pc_signal(SIGUSR1, countingHandler), SIG_DFL);
  EXPECT_EQ(pc_signal(SIGUSR1, SIG_IGN), countingHandler);
  calls = 0;
  std::raise(SIGUSR1);  // ignored
  timer_count();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(pc_signal(SIGUSR1, SIG_DFL), SIG_IGN);
}

}  // namespace
