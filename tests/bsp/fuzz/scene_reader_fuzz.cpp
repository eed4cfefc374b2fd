// Fuzz target for the scene reader: any byte string is read as two scene records in turn through the
// checking reader (which reports a malformed record instead of ending the program). A record that reads
// must write back and read again to the same bytes, and the ray test must walk its tree safely.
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

void checkRoundTrip(BSPObject& obj) {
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
    checkRoundTrip(obj);
  }
  std::fclose(f);
  return 0;
}
