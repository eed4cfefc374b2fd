// Costs of the emulated machine's hot paths: a virtual-clock read, a port access, a frame-sized copy
// into a device window through a descriptor, and one interrupt delivered by the kick signal.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/machine.h"

namespace {

pc::Config configOf(pc::ClockMode clock) {
  pc::Config config;
  config.clock = clock;
  return config;
}

class FrameWindow : public pc::MemoryWindow {
 public:
  void write(uint32_t offset, const uint8_t* src, size_t n) override { std::memcpy(bytes.data() + offset, src, n); }
  void read(uint32_t offset, uint8_t* dst, size_t n) override { std::memcpy(dst, bytes.data() + offset, n); }
  std::vector<uint8_t> bytes = std::vector<uint8_t>(0x200000);
};

void BM_VirtualClockRead(benchmark::State& state) {
  pc::Machine machine(configOf(pc::ClockMode::Virtual));
  machine.makeCurrent();
  for (auto _ : state) benchmark::DoNotOptimize(timer_count());
}
BENCHMARK(BM_VirtualClockRead);

void BM_PortOut(benchmark::State& state) {
  pc::Machine machine(configOf(pc::ClockMode::Virtual));
  machine.makeCurrent();
  for (auto _ : state) port_out8(0x21, 0xDB);
}
BENCHMARK(BM_PortOut);

// A 320x200 16-bit frame into a linear frame buffer mapping.
void BM_CopyFrameToSegment(benchmark::State& state) {
  pc::Machine machine(configOf(pc::ClockMode::Virtual));
  machine.makeCurrent();
  FrameWindow lfb;
  machine.memory().offerPhysical(0xE0000000u, 0x200000, &lfb);
  uint32_t linear = 0;
  dpmi_map_physical(0xE0000000u, 0x200000, &linear);
  int selector = dpmi_alloc_descriptor();
  dpmi_set_segment_base(selector, linear);
  dpmi_set_segment_limit(selector, 0x1FFFFF);
  std::vector<uint8_t> frame(128000, 0x5A);
  for (auto _ : state) dpmi_copy_to_segment(selector, 0, frame.data(), frame.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * 128000);
}
BENCHMARK(BM_CopyFrameToSegment);

int delivered = 0;
void countingHandler() {
  ++delivered;
  port_out8(0x20, 0x20);
}

class OnKick : public pc::TimedDevice {
 public:
  explicit OnKick(pc::Machine& m) : machine_(m) { m.addDevice(this); }
  ~OnKick() override { machine_.removeDevice(this); }
  void service(uint64_t) override { machine_.pic().raise(5); }

 private:
  pc::Machine& machine_;
};

// Kick, signal, device service, acknowledge, wrapper, handler, end of interrupt: one round on the main
// thread of the real clock.
void BM_RealClockKickToHandler(benchmark::State& state) {
  pc::Machine machine(configOf(pc::ClockMode::Real));
  machine.makeCurrent();
  OnKick device(machine);
  PmVector wrapped;
  dpmi_wrap_handler(countingHandler, &wrapped);
  dpmi_set_pm_vector(13, &wrapped);
  port_out8(0x21, 0xDB);
  for (auto _ : state) machine.kick();
  benchmark::DoNotOptimize(delivered);
}
BENCHMARK(BM_RealClockKickToHandler);

}  // namespace
