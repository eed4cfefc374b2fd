// Fuzz target for the scene reader: any byte string is read as two scene records in turn through the
// checking reader (which reports a malformed record instead of ending the program). A record that reads
// must write back and read again to the same bytes, the ray test must walk its tree safely, and the scene
// effect must load it (tinting scene 0) and draw it from a few cameras: renderer, rasteriser and the 2x2
// average, under the sanitizers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bsp/bsp.h"
#include "platform/pc.h"

namespace {

std::vector<uint8_t> bytesOf(BSPObject& obj) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  save(&obj, f);
  std::fclose(f);
  std::vector<uint8_t> out(buf, buf + len);
  std::free(buf);
  return out;
}

// Loads the record into a scene effect as the show does and draws a whole frame from a random camera;
// then draws the scene (without the frame's clear and average, which depend on nothing in it) from fixed
// cameras around and inside the origin, and from one beside the scene's first vertex looking at the
// middle of its vertices.
void drawFromCameras(std::vector<uint8_t> record, int which) {
  FILE* f = fmemopen(record.data(), record.size(), "rb");
  BspEffect effect(which, f);
  std::fclose(f);
  std::srand(unsigned(record.size()));
  effect.exec(1.0, 1);
  auto lookFrom = [&effect](Vector from, Vector at) {
    effect.eye.orient(at - from, Vector(0.1, 0.2, 1));
    effect.eye.offset = from;
    effect.bsp.draw(effect.eye);
  };
  lookFrom(Vector(-1, 0.05, 0.3), Vector(0, 0, 0));
  lookFrom(Vector(0.04, 0.03, 0.5), Vector(0.05, 0.05, 0));
  lookFrom(Vector(0.3, -2, -0.2), Vector(0, 0, 0.1));
  const Array<Vector>& vert = effect.bsp.vert;
  if (vert.length > 0) {
    Vector middle;
    for (int i = 0; i < vert.length; i++) middle += vert[i] / vert.length;
    lookFrom(vert[0] + Vector(0.01, -0.02, 0.03), middle);
  }
}

void checkRoundTrip(BSPObject& obj, int which) {
  std::vector<uint8_t> first = bytesOf(obj);
  FILE* f = fmemopen(first.data(), first.size(), "rb");
  BSPObject again;
  char why[256];
  if (!readScene(&again, f, "written scene", why, sizeof(why))) {
    std::fprintf(stderr, "a scene that was read does not read back: %s\n", why);
    std::abort();
  }
  std::fclose(f);
  if (bytesOf(again) != first) {
    std::fprintf(stderr, "a scene written twice gives different bytes\n");
    std::abort();
  }
  drawFromCameras(first, which);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool masked = (fpu_mask_all_exceptions(), true);
  (void)masked;
  if (size == 0) return 0;
  std::vector<uint8_t> copy(data, data + size);
  FILE* f = fmemopen(copy.data(), copy.size(), "rb");
  char why[256];
  for (int scene = 0; scene < 2; scene++) {
    BSPObject obj;
    if (!readScene(&obj, f, "fuzzed scene", why, sizeof(why))) break;
    if (obj.object) {
      obj.object->doesRayIntersect(obj, Vector(0.1, 0.2, 0.3), Vector(1, 0.5, 0.25));
      obj.object->doesRayIntersect(obj, Vector(0, 0, 0), Vector(0, 0, 0));
    }
    checkRoundTrip(obj, scene);
  }
  std::fclose(f);
  return 0;
}
