// Frame costs of the effects. Each benchmark reports "budget": its time per frame as a share of
// 1.7 ms, a tenth of a 60 Hz frame; 1.0 or less meets the goal.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "effects/figure.h"
#include "effects/firework.h"
#include "effects/splodge.h"
#include "effects/water.h"

namespace {

constexpr double kBudgetSeconds = 1.7e-3;

void reportBudget(benchmark::State& state) {
  state.counters["budget"] =
      benchmark::Counter(kBudgetSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_integrate(benchmark::State& state) {
  std::srand(1);
  for (pixel& p : buffer) p = pixel(std::rand());
  for (auto _ : state) {
    integrate();
    benchmark::DoNotOptimize(buffer);
  }
  reportBudget(state);
}
BENCHMARK(BM_integrate);

// The point cloud at a time of its flight (seconds after the reset); at 10 the camera is inside it.
void BM_splodgeFrame(benchmark::State& state) {
  setupIntegrator();
  std::srand(1);
  static Splodge s;
  s.exec(0, 1);
  double t = double(state.range(0));
  for (auto _ : state) {
    s.exec(t, 0);
    benchmark::DoNotOptimize(buffer);
  }
  reportBudget(state);
}
BENCHMARK(BM_splodgeFrame)->Arg(0)->Arg(5)->Arg(10)->Arg(15)->Arg(20);

// Fireworks at 60 frames per second with a beat every 20 frames, after range(0) seconds of show.
void BM_fireworksFrame(benchmark::State& state) {
  setupIntegrator();
  std::srand(1);
  Fireworks f;
  int n = 0;
  f.exec(0, 1, 0);
  for (; n < 60 * state.range(0); n++) f.exec(n / 60.0, 0, n % 20 == 0);
  double particles = 0;
  for (auto _ : state) {
    f.exec(n / 60.0, 0, n % 20 == 0);
    n++;
    particles += arr.length;
    benchmark::DoNotOptimize(buffer);
  }
  state.counters["particles"] = benchmark::Counter(particles, benchmark::Counter::kAvgIterations);
  reportBudget(state);
}
BENCHMARK(BM_fireworksFrame)->Arg(7)->Arg(30);

void BM_waterFrame(benchmark::State& state) {
  std::srand(1);
  Water::clear();
  Water::exec(1);
  for (auto _ : state) {
    Water::exec(0);
    benchmark::DoNotOptimize(buffer);
  }
  reportBudget(state);
}
BENCHMARK(BM_waterFrame);

// Three figures in the middle of their fades on a white frame, as the show draws them.
void BM_figuresFrame(benchmark::State& state) {
  std::srand(1);
  Figure fig[3];
  fig[0].reset(0.4, 2);
  fig[1].reset(0.2, 1);
  fig[2].reset(0, 0);
  for (auto _ : state) {
    std::memset(buffer, 0xff, sizeof(buffer));
    int done = fig[0].exec(0.5) + fig[1].exec(0.5) + fig[2].exec(0.5);
    benchmark::DoNotOptimize(done);
    benchmark::DoNotOptimize(buffer);
  }
  for (Figure& f : fig) delete[] f.picture;
  reportBudget(state);
}
BENCHMARK(BM_figuresFrame);

}  // namespace

BENCHMARK_MAIN();
