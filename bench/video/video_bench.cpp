// One vidShow per iteration on the emulated card: buffer straight to the linear frame buffer, doubled
// into 640x480, and bank by bank through the write window. No frame pacing, no display.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "demo/dos-vid.h"
#include "demo/pixel.h"
#include "dosvid/s_dpmi.h"
#include "dosvid/v_vesa.h"
#include "platform/machine.h"
#include "platform/vesa.h"

namespace {

void present(benchmark::State& state, const char* profile) {
  pc::Config config;
  config.clock = pc::ClockMode::Virtual;
  config.display = pc::DisplayMode::None;
  config.videoCard = profile;
  config.fps = 0;
  pc::Machine machine(config);
  machine.makeCurrent();
  std::unique_ptr<pc::TimedDevice> card = pc::createVideoCard(machine);
  // The driver's console lines would mix with the report: they go to /dev/null.
  std::fflush(stdout);
  int console = dup(1);
  int devnull = open("/dev/null", O_WRONLY);
  dup2(devnull, 1);
  vidOpen();
  std::fflush(stdout);
  dup2(console, 1);
  close(console);
  close(devnull);
  for (int i = 0; i < kScreenPixels; ++i) buffer[i] = pixel(i * 40503u);
  for (auto _ : state) vidShow();
  vidClose();
  firstTime = true;
  curbank = -1;
}

void BM_PresentLinear320(benchmark::State& state) { present(state, "vbe2"); }
void BM_PresentBanked320(benchmark::State& state) { present(state, "vbe12"); }
void BM_PresentDoubledLinear640(benchmark::State& state) { present(state, "no320"); }

BENCHMARK(BM_PresentLinear320);
BENCHMARK(BM_PresentBanked320);
BENCHMARK(BM_PresentDoubledLinear640);

}  // namespace

BENCHMARK_MAIN();
