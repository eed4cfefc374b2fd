// Benchmarks of the polygon scenes: a whole frame (clear, draw, 2x2 average) of a scene of a few hundred
// textured polygons, synthetic and, when the build has made it, the real scene file; and the 2x2 average
// alone. Results are printed as ratios: a frame to 1.7 ms (a tenth of a 60 Hz frame), the average to one
// plain pass over the 512 KB render target.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bsp/bsp.h"
#include "platform/pc.h"
#include "tests/bsp/scene_make.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Pillars on a grid over a tiled floor, chained front to back: 6 x 6 pillars of 5 faces and 10 x 10 tiles.
void syntheticScene(BSPObject& bsp) {
  auto texture = [](int x, int y) { return pixel(((x / 4 + y / 4) & 1) ? 0x8410 : 0xC618); };
  std::vector<Polygon*> polys;
  for (int i = 0; i < 10; i++)
    for (int j = 0; j < 10; j++) {
      double x = -5 + i, y = -5 + j;
      polys.push_back(makePolygon(bsp, {Vector(x, y, -1), Vector(x + 1, y, -1), Vector(x + 1, y + 1, -1), Vector(x, y + 1, -1)},
                                  Vector(0, 0, 1), texture));
    }
  for (int i = 0; i < 6; i++)
    for (int j = 0; j < 6; j++) {
      double x0 = -3 + i, y0 = -3 + j, x1 = x0 + 0.5, y1 = y0 + 0.5, z0 = -1, z1 = -0.2 + 0.2 * ((i * 7 + j * 3) % 5);
      polys.push_back(makePolygon(bsp, {Vector(x1, y0, z1), Vector(x1, y0, z0), Vector(x1, y1, z0), Vector(x1, y1, z1)},
                                  Vector(1, 0, 0), texture));
      polys.push_back(makePolygon(bsp, {Vector(x0, y1, z1), Vector(x0, y1, z0), Vector(x0, y0, z0), Vector(x0, y0, z1)},
                                  Vector(-1, 0, 0), texture));
      polys.push_back(makePolygon(bsp, {Vector(x1, y1, z1), Vector(x1, y1, z0), Vector(x0, y1, z0), Vector(x0, y1, z1)},
                                  Vector(0, 1, 0), texture));
      polys.push_back(makePolygon(bsp, {Vector(x0, y0, z1), Vector(x0, y0, z0), Vector(x1, y0, z0), Vector(x1, y0, z1)},
                                  Vector(0, -1, 0), texture));
      polys.push_back(makePolygon(bsp, {Vector(x0, y0, z1), Vector(x1, y0, z1), Vector(x1, y1, z1), Vector(x0, y1, z1)},
                                  Vector(0, 0, 1), texture));
    }
  for (size_t k = 1; k < polys.size(); k++) polys[k - 1]->front = polys[k];
  bsp.object = polys[0];
}

void reportFrame(benchmark::State& state, double seconds, int polygons) {
  double perFrame = seconds / double(state.iterations());
  state.counters["ratio_to_1.7ms"] = perFrame / 1.7e-3;
  state.counters["polygons"] = polygons;
}

int countPolygons(const Polygon* p) { return p ? 1 + countPolygons(p->front) + countPolygons(p->back) : 0; }

void BM_SyntheticSceneFrame(benchmark::State& state) {
  fpu_mask_all_exceptions();
  static BspEffect* effect = nullptr;
  if (!effect) {
    FILE* f = std::tmpfile();
    int32_t zero = 0;
    std::fwrite(&zero, 4, 1, f);
    std::fputc(0, f);
    std::rewind(f);
    effect = new BspEffect(1, f);
    std::fclose(f);
    syntheticScene(effect->bsp);
  }
  // Eight cameras 6 units out, looking at the origin, each flown for two seconds.
  const int kFrames = 8 * 120;
  int frame = 0;
  double spent = 0;
  for (auto _ : state) {
    double t = frame / 60.0;
    if (frame % 120 == 0) {
      double a = (frame / 120) * 0.785398;
      Vector at(-6 * std::cos(a), -6 * std::sin(a), 0.3);
      effect->eye = eyeAt(at, Vector(std::cos(a), std::sin(a), -0.05));
      effect->lastT = t;
    }
    auto start = Clock::now();
    effect->exec(t, 0);
    spent += since(start);
    benchmark::DoNotOptimize(buffer[0]);
    frame = (frame + 1) % kFrames;
  }
  reportFrame(state, spent, countPolygons(effect->bsp.object));
}
BENCHMARK(BM_SyntheticSceneFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The real scenes, read as the show reads them, with the show's camera resets every five seconds.
void BM_SceneFileFrame(benchmark::State& state) {
  fpu_mask_all_exceptions();
  static BspEffect* scenes[2] = {nullptr, nullptr};
  if (!scenes[0]) {
    FILE* f = std::fopen(ZELVO_SCENE_FILE, "rb");
    if (!f) {
      state.SkipWithError("no zelvo.dat in the build tree yet");
      for (auto _ : state) {
      }
      return;
    }
    scenes[0] = new BspEffect(0, f);
    scenes[1] = new BspEffect(1, f);
    std::fclose(f);
  }
  BspEffect* effect = scenes[state.range(0)];
  std::srand(1);
  int frame = 0;
  double spent = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    effect->exec(frame / 60.0, frame % 300 == 0);
    spent += since(start);
    benchmark::DoNotOptimize(buffer[0]);
    frame++;
  }
  reportFrame(state, spent, countPolygons(effect->bsp.object));
}
BENCHMARK(BM_SceneFileFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One plain pass over the 512 KB of bigBuffer: every word read once.
uint64_t passOver(const pixel* p) {
  const int n = kBigPixels * int(sizeof(pixel)) / 8;
  uint64_t sum = 0;
  for (int k = 0; k < n; k++) {
    uint64_t word;
    std::memcpy(&word, p + 4 * k, 8);
    sum += word;
  }
  return sum;
}

// Each iteration also times one plain pass, so that the ratio compares the two under the same load.
void BM_Average2x2(benchmark::State& state) {
  std::srand(3);
  for (int k = 0; k < kBigPixels; k++) bigBuffer[k] = pixel(std::rand());
  // A drawn frame is mostly flat areas; half the blocks here have agreeing diagonals.
  for (int k = 0; k < kBigPixels / 2; k++) bigBuffer[k] = 0x7BEF;
  double spent = 0, pass = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    average2x2(bigBuffer, buffer);
    spent += since(start);
    benchmark::DoNotOptimize(buffer[0]);
    state.PauseTiming();
    start = Clock::now();
    benchmark::DoNotOptimize(passOver(bigBuffer));
    pass += since(start);
    state.ResumeTiming();
  }
  state.counters["ratio_to_512KB_pass"] = spent / pass;
}
BENCHMARK(BM_Average2x2)->Unit(benchmark::kMicrosecond);

void BM_Pass512KB(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(passOver(bigBuffer));
}
BENCHMARK(BM_Pass512KB)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
