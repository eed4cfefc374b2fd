// fuzz_load.cpp: libFuzzer target for MOD::Load on both formats. Each input is written to a file, loaded,
// and, when it loads, played for a few seconds: no input may crash, read outside its data or hang.
#include <cstdint>
#include <cstdio>
#include <string>

#include "music/mods3m.h"
#include "tests/support/scratch.h"

namespace {

// The file each input is written to, in a scratch folder that goes when the fuzzer exits.
const std::string& InputPath() {
  static const ScratchDir dir("music-fuzz");
  static const std::string path = dir.path() + "/input.mod";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A cell naming a sample beyond the table would end the process; here the reader refuses the file.
  MODInvalidFile = [] {};
  std::FILE* f = std::fopen(InputPath().c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  MOD* m = new MOD;
  m->Init("modfile", "quon", 1);
  if (m->Load(InputPath().c_str()) && m->Play()) {
    for (int tick = 0; tick < 48 && m->Playing; tick++) m->GetData(tick);
  }
  m->Done();
  return 0;
}
