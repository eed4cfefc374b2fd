// The show's machine from the environment, and the assertion mechanism.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/machine.h"

namespace {

// Starts and stops the global machine and makes PC_ASSERT fail in child processes. The machine
// takes its settings from environment variables, so they are set before pc_start() and removed at
// the end to keep them from later tests.
TEST(StartTest, MachineFromTheEnvironmentComesAndGoes) {
  setenv("ZELVO_CLOCK", "virtual", 1);
  setenv("ZELVO_DISPLAY", "none", 1);
  setenv("ZELVO_AUDIO", "none", 1);
  setenv("ZELVO_SOUND_CARD", "sb16:I7", 1);
  pc_start();
  pc::Machine* machine = pc::Machine::current();
  ASSERT_NE(machine, nullptr);
  EXPECT_EQ(machine->config().clock, pc::ClockMode::Virtual);
  EXPECT_EQ(machine->config().soundCard.irq, 7);
  pc_start();  // once only
  EXPECT_EQ(pc::Machine::current(), machine);
  // On the virtual clock a read itself moves time on, so the first read returns exactly one step.
  EXPECT_EQ(timer_count(), pc::Machine::kVirtualClockStep);
  pc_stop();
  EXPECT_EQ(pc::Machine::current(), nullptr);
  // Stopping again with no machine current must do nothing.
  pc_stop();
  for (const char* v : {"ZELVO_CLOCK", "ZELVO_DISPLAY", "ZELVO_AUDIO", "ZELVO_SOUND_CARD"}) unsetenv(v);
}

TEST(StartTest, AssertionFailurePrintsAndAborts) {
  // The threadsafe style runs the binary afresh for the child instead of only forking.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(PC_ASSERT("v_vid.c", 1 + 1 == 3), "^Assertion failed at v_vid.c line [0-9]+: 1 \\+ 1 == 3\n$");
  EXPECT_EXIT(PC_ASSERT("v_vid.c", false), ::testing::KilledBySignal(SIGABRT), "Assertion failed");
}

}  // namespace
