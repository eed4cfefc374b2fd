// fixture.h: a machine of the test's own, made current for the test, and a small timed device that
// raises an interrupt line on a fixed period.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/machine.h"

namespace pc_test {

inline pc::Config configWith(pc::ClockMode clock) {
  pc::Config config;
  config.clock = clock;
  config.soundCard.present = false;
  return config;
}

class MachineTest : public ::testing::Test {
 protected:
  explicit MachineTest(pc::ClockMode clock = pc::ClockMode::Virtual)
      : machine_(std::make_unique<pc::Machine>(configWith(clock))) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    machine_->makeCurrent();
  }
  pc::Machine& machine() { return *machine_; }

  std::unique_ptr<pc::Machine> machine_;
};

// Raises `irq` every `period` timer counts, starting at `first`. Counts what it raised and how often
// the handler acknowledged it.
class PeriodicIrq : public pc::TimedDevice {
 public:
  PeriodicIrq(pc::Machine& machine, int irq, uint64_t first, uint64_t period)
      : machine_(machine), irq_(irq), next_(first), period_(period) {
    machine_.addDevice(this);
  }
  ~PeriodicIrq() override { machine_.removeDevice(this); }
  uint64_t nextEvent() const override { return next_; }
  void service(uint64_t now) override {
    while (next_ <= now) {
      machine_.pic().raise(irq_);
      ++raised;
      next_ += period_;
    }
  }

  int raised = 0;
  int acknowledged = 0;

 private:
  pc::Machine& machine_;
  int irq_;
  uint64_t next_, period_;
};

// Unmasks an IRQ at the controllers (and the cascade for the slave's lines).
inline void unmaskIrq(int irq) {
  if (irq < 8) {
    port_out8(0x21, uint8_t(port_in8(0x21) & ~(1 << irq)));
  } else {
    port_out8(0x21, uint8_t(port_in8(0x21) & ~(1 << 2)));
    port_out8(0xA1, uint8_t(port_in8(0xA1) & ~(1 << (irq - 8))));
  }
}

inline void maskAll() {
  port_out8(0x21, 0xFF);
  port_out8(0xA1, 0xFF);
}

}  // namespace pc_test
