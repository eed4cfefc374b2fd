// Benchmarks of the sound path: mixing one tick in the speaker, the per-tick fill with the card's
// emulation on the virtual clock, and real-clock playback through the sound device (SDL's dummy driver
// unless SDL_AUDIODRIVER says otherwise), reporting underruns and the largest latency seen.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/sb16.h"
#include "sound/sound.h"

namespace {

class Saw : public SoundSource {
 public:
  void EvalData() override {
    int tick = TickNo;
    for (int i = 0; i < 2048; i++) Buffers->Data[i] = short(tick * 7 + i * 13);
  }
};

// One tick pulled through a speaker from three sources, each computed once.
void BM_SpeakerTick(benchmark::State& state) {
  auto* speaker = new Speaker;
  speaker->Init("quon", "speaker", 1);
  Saw* sources[3];
  for (auto*& s : sources) {
    s = new Saw;
    s->Init("saw", LocalServer, 1);
    speaker->AddSource(s);
  }
  int tick = 0;
  for (auto _ : state) {
    TickNo = tick;
    speaker->EvalData(tick++);
    benchmark::DoNotOptimize(speaker->Buffers->Data[0]);
  }
  for (auto* s : sources) s->Done();
  speaker->Done();
  TickNo = 0;
}
BENCHMARK(BM_SpeakerTick);

// Seconds of sound played on the virtual clock: card, DMA, interrupt, fill and mixing of one source.
void BM_VirtualPlaybackSecond(benchmark::State& state) {
  pc::Config config;
  config.clock = pc::ClockMode::Virtual;
  config.audio = pc::AudioMode::None;
  pc::Machine machine(config);
  machine.makeCurrent();
  machine.own(pc::createSoundCard(machine));
  setenv("BLASTER", state.range(0) == 16 ? "A220 I5 D1 H5" : "A220 I5 D1", 1);
  if (InitSound() != 0) {
    state.SkipWithError("sound did not start");
    return;
  }
  auto* saw = new Saw;
  saw->Init("saw", LocalServer, 1);
  MainSpeaker->AddSource(saw);
  for (auto _ : state) delay_ms(1000);
  state.counters["ticks"] = double(TickNo);
  DoneSound();
  saw->Done();
}
BENCHMARK(BM_VirtualPlaybackSecond)->Arg(16)->Arg(8)->Unit(benchmark::kMillisecond);

// Five seconds of real-clock playback through the sound device.
void BM_DevicePlayback(benchmark::State& state) {
  setenv("SDL_AUDIODRIVER", std::getenv("SDL_AUDIODRIVER") ? std::getenv("SDL_AUDIODRIVER") : "dummy", 1);
  pc::Config config;
  config.clock = pc::ClockMode::Real;
  config.audio = pc::AudioMode::Device;
  pc::Machine machine(config);
  machine.makeCurrent();
  std::unique_ptr<pc::TimedDevice> device = pc::createSoundCard(machine);
  auto* card = dynamic_cast<pc::SoundBlaster16*>(device.get());
  if (!card || !card->sink().pulls()) {
    state.SkipWithError("no sound device");
    return;
  }
  setenv("BLASTER", state.range(0) == 16 ? "A220 I5 D1 H5" : "A220 I5 D1", 1);
  if (InitSound() != 0) {
    state.SkipWithError("sound did not start");
    return;
  }
  auto* saw = new Saw;
  saw->Init("saw", LocalServer, 1);
  MainSpeaker->AddSource(saw);
  double worst = 0;
  for (auto _ : state) {
    uint64_t start = timer_count();
    while (timer_count() - start < 5 * kTimerHz) worst = std::max(worst, card->sink().latencySeconds());
  }
  state.counters["underruns"] = double(card->underruns());
  state.counters["max_latency_ms"] = worst * 1000;
  state.counters["ticks"] = double(TickNo);
  DoneSound();
  saw->Done();
}
BENCHMARK(BM_DevicePlayback)->Arg(16)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
