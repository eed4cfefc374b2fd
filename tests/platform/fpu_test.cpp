// Floating-point exception masks, and a computation interrupted by a handler that saves and restores
// the floating-point state.
#include <cfenv>
#include <cmath>

#include "tests/platform/fixture.h"

namespace {

using pc_test::PeriodicIrq;

#if defined(__x86_64__) || defined(__i386__)
uint16_t x87Control() {
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}
uint16_t x87Status() {
  uint16_t sw;
  asm volatile("fnstsw %0" : "=m"(sw));
  return sw;
}
uint32_t mxcsr() {
  uint32_t v;
  asm volatile("stmxcsr %0" : "=m"(v));
  return v;
}
#endif

TEST(FpuTest, AllSixExceptionsAreMasked) {
  std::fenv_t saved;
  std::fegetenv(&saved);
  fpu_mask_all_exceptions();
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_EQ(x87Control() & 0x3F, 0x3F);
  EXPECT_EQ(mxcsr() & 0x1F80u, 0x1F80u);
#endif
  volatile double zero = 0.0, one = 1.0;
  EXPECT_TRUE(std::isinf(one / zero));
  EXPECT_TRUE(std::isnan(zero / zero));
  std::fesetenv(&saved);
}

bool saveInHandler = true;

// An interrupt handler that does floating-point work of its own in another rounding mode, and leaves
// values on the x87 register stack.
void floatingHandler() {
  FpuState state;
  if (saveInHandler) fpu_save(&state);
  std::fesetround(FE_UPWARD);
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("fld1\n\tfldpi" ::: "st", "st(1)");
#endif
  volatile double third = 1.0 / 3.0;
  (void)third;
  if (saveInHandler) fpu_restore(&state);
  port_out8(0x20, 0x20);
}

// The program's computation, which reads the clock between its steps (and is interrupted there).
double harmonicSum() {
  double sum = 0.0;
  long double wide = 0.0L;
  for (int i = 1; i <= 2000; ++i) {
    sum += 1.0 / double(i);
    wide += 1.0L / (long double)(i * 3);
    timer_count();
  }
  return sum + double(wide);
}

class FpuInterruptTest : public pc_test::MachineTest {
 protected:
  double run(bool withInterrupts, bool save) {
    saveInHandler = save;
    pc::Machine m(pc_test::configWith(pc::ClockMode::Virtual));
    m.makeCurrent();
    PeriodicIrq device(m, 5, 5000, 7000);
    PmVector wrapped;
    dpmi_wrap_handler(floatingHandler, &wrapped);
    dpmi_set_pm_vector(13, &wrapped);
    if (withInterrupts) pc_test::unmaskIrq(5);
#if defined(__x86_64__) || defined(__i386__)
    statusBefore = x87Status();
#endif
    double result = harmonicSum();
#if defined(__x86_64__) || defined(__i386__)
    statusAfter = x87Status();
#endif
    roundingAfter = std::fegetround();
    std::fesetround(FE_TONEAREST);
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("fninit");  // drops what a handler without the save left on the stack
#endif
    machine_->makeCurrent();
    interrupts = device.raised;
    return result;
  }
  uint16_t statusBefore = 0, statusAfter = 0;
  int roundingAfter = FE_TONEAREST;
  int interrupts = 0;
};

TEST_F(FpuInterruptTest, InterruptedComputationGivesTheSameResult) {
  double quiet = run(false, true);
  double interrupted = run(true, true);
  EXPECT_GT(interrupts, 2);
  EXPECT_EQ(interrupted, quiet);
  EXPECT_EQ(roundingAfter, FE_TONEAREST);
  EXPECT_EQ(statusAfter & 0x3800, statusBefore & 0x3800);  // the x87 stack top is back where it was
  // The test sees the fault it guards against: without the save the handler's rounding leaks out.
  double leaky = run(true, false);
  EXPECT_NE(leaky, quiet);
  EXPECT_EQ(roundingAfter, FE_UPWARD);
}

}  // namespace
