// scenefile.cpp: camera-try measures, tree totals and the writer of the show's scene file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "demo/random.h"
#include "effects/water.h"
#include "tools/scene/scenes.h"

namespace scenes {

// A result equal to bound is ambiguous: either the last try was clear or none was. An empty tree
// counts as clear on the first try.
int cameraTries(BSPObject& bsp, int bound) {
  for (int tries = 1; tries <= bound; tries++) {
    // Each draw has its own statement because C++ leaves the evaluation order of function
    // arguments open, and the order decides which number goes where.
    double r1 = uniformRandom();
    double r2 = uniformRandom();
    double r3 = uniformRandom();
    double r4 = uniformRandom();
    double r5 = uniformRandom();
    double r6 = uniformRandom();
    double r7 = uniformRandom();
    double r8 = uniformRandom();
    double theta = r1 * 2 * 3.141592;
    Transform eye;
    eye.orient(Vector(std::sin(theta), std::cos(theta), -r2 * 0.1), Vector(r3 / 4, r4 / 4, 1));
    Vector jitter(r5 / 8, r6 / 8, r7 / 16);
    // Steps back six times the jittered view direction, then shifts the height: with no jitter and
    // r8 = 0.25 the eye is at v[0] * -6 + (0, 0, 0.25).
    eye.offset = (eye.v[0] + jitter) * -6.0 + Vector(0, 0, 0.5 - r8);
    if (!bsp.object || !bsp.object->doesRayIntersect(bsp, eye.offset, eye.v[0])) return tries;
  }
  return bound;
}

// Seeds once, so each reset continues the random sequence where the previous one stopped.
TriesMeasure measureTries(BSPObject& bsp, int resets, int bound, unsigned seed) {
  std::srand(seed);
  TriesMeasure m{0, 0, 0};
  long sum = 0;
  for (int i = 0; i < resets; i++) {
    int t = cameraTries(bsp, bound);
    sum += t;
    if (t > m.worst) m.worst = t;
    if (t >= bound) m.atBound++;
  }
  m.mean = resets > 0 ? double(sum) / resets : 0;
  return m;
}

TreeSize treeSize(const Polygon* root) {
  if (!root) return {0, 0};
  TreeSize f = treeSize(root->front), b = treeSize(root->back);
  // Widening to long before multiplying keeps a large map's texel count from being computed in
  // int.
  return {f.nodes + b.nodes + 1, f.texels + b.texels + long(root->tMapWidth) * root->tMapHeight};
}

namespace {

// The value carries over from call to call, so the order of the bytes fed in matters but not how
// they are split into calls.
struct Hash {
  uint64_t value = 1469598103934665603ull;  // FNV-1a
  void bytes(const void* p, size_t n) {
    for (size_t i = 0; i < n; i++) value = (value ^ static_cast<const uint8_t*>(p)[i]) * 1099511628211ull;
  }
  void vector(const Vector& v) { bytes(v.v, sizeof v.v); }
};

void describeNodes(const Polygon* p, std::string& out) {
  if (!p) return;
  Hash hash;
  for (const Vector& v : p->pos.v) hash.vector(v);
  hash.vector(p->pos.offset);
  for (int i = 0; i < p->vert.length; i++) {
    const PolygonVert& c = p->vert.data[i];
    // Corner fields are hashed one by one, so any padding in the struct stays out of the result.
    hash.bytes(&c.id, sizeof c.id);
    hash.bytes(&c.texX, sizeof c.texX);
    hash.bytes(&c.texY, sizeof c.texY);
  }
  // Rows start 1 << tMapWidthShift texels apart: with width 77 and shift 7, row 2 starts at texel
  // 256 and 154 bytes of it are hashed.
  for (int y = 0; y < p->tMapHeight; y++) hash.bytes(p->tMap + (y << p->tMapWidthShift), 2 * size_t(p->tMapWidth));
  char line[128];
  std::snprintf(line, sizeof line, "node %d %d %d %d %016llx\n", p->tMapWidth, p->tMapWidthShift, p->tMapHeight,
                p->vert.length, static_cast<unsigned long long>(hash.value));
  out += line;
  describeNodes(p->front, out);
  describeNodes(p->back, out);
}

}  // namespace

std::string describeScene(const BSPObject& bsp) {
  Hash hash;
  for (int i = 0; i < bsp.vert.length; i++) hash.vector(bsp.vert.data[i]);
  char line[128];
  std::snprintf(line, sizeof line, "scene %d vertices %016llx\n", bsp.vert.length,
                static_cast<unsigned long long>(hash.value));
  std::string out = line;
  describeNodes(bsp.object, out);
  return out;
}

bool writeSceneFile(const std::string& path, BSPObject& scene0, BSPObject& scene1) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  save(&scene0, f);
  save(&scene1, f);
  // Seeding directly before the clear keeps earlier random draws from influencing the water state.
  std::srand(1);
  Water::clear();
  for (int16_t value : h) {
    // Writes the low byte first whatever the host's byte order: -2 becomes FE FF.
    uint8_t b[2] = {uint8_t(uint16_t(value)), uint8_t(uint16_t(value) >> 8)};
    std::fwrite(b, 1, 2, f);
  }
  bool ok = !std::ferror(f);
  // The close comes first in the condition so that it runs even after a write error, and its own
  // failure, such as a failed flush, also gives false.
  return std::fclose(f) == 0 && ok;
}

}  // namespace scenes
