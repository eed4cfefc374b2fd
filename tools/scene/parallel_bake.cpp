// parallel_bake.cpp: bakes a scene's light maps on every core. Each texel is worked out exactly as
// Polygon::render does it; since every texel casts the same 200 rays, they are drawn once. Only the
// picture's own columns are baked: the row tails are never stored and never shown, so they stay 0.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bsp/bake.h"
#include "tools/scene/scenes.h"

namespace scenes {

namespace {

struct Column {
  Polygon* node;
  int x;
};

void collectColumns(Polygon* p, std::vector<Column>& out, long& texels) {
  if (!p) return;
  collectColumns(p->front, out, texels);
  collectColumns(p->back, out, texels);
  for (int x = 0; x < p->tMapWidth; x++) out.push_back({p, x});
  texels += long(p->tMapHeight) * p->tMapWidth;
}

}  // namespace

double sampleBakeCost(BSPObject& bsp, int samples) {
  std::vector<Column> columns;
  long total = 0;
  collectColumns(bsp.object, columns, total);
  if (columns.empty() || samples <= 0) return 0;
  Vector directions[kBakeRays];
  drawBakeDirections(directions);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < samples; i++) {
    const Column& c = columns[size_t(i) * columns.size() / size_t(samples)];
    c.node->tMap[c.x] = bakeTexel(bsp, *c.node, c.x, (i * 7) % c.node->tMapHeight, directions);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / samples;
}

void bakeScene(BSPObject& bsp, int threads, const char* label) {
  std::vector<Column> columns;
  long total = 0;
  collectColumns(bsp.object, columns, total);
  Vector directions[kBakeRays];
  drawBakeDirections(directions);

  std::atomic<size_t> next{0};
  std::atomic<long> done{0};
  auto worker = [&] {
    for (size_t j; (j = next.fetch_add(1)) < columns.size();) {
      Polygon& node = *columns[j].node;
      const int x = columns[j].x;
      for (int y = 0; y < node.tMapHeight; y++)
        node.tMap[(y << node.tMapWidthShift) + x] = bakeTexel(bsp, node, x, y, directions);
      done += node.tMapHeight;
    }
  };
  if (threads <= 0) threads = int(std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (int i = 0; i < threads; i++) pool.emplace_back(worker);

  // Progress in steps of a tenth, from the thread that waits.
  int shown = 0;
  while (label && done.load() < total) {
    int tenth = int(done.load() * 10 / total);
    if (tenth > shown) {
      shown = tenth;
      std::printf("%s: baked %d%% of %ld texels\n", label, tenth * 10, total);
      std::fflush(stdout);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (std::thread& t : pool) t.join();
  if (label) {
    std::printf("%s: baked 100%% of %ld texels on %d threads\n", label, total, threads);
    std::fflush(stdout);
  }
}

}  // namespace scenes
