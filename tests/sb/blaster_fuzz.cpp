// Fuzz target: the BLASTER parser on arbitrary strings. The string lives in a buffer that ends at its
// terminating zero, so a read past the end is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "sb/sb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t length = strnlen(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<char[]> text(new char[length + 1]);
  std::memcpy(text.get(), data, length);
  text[length] = '\0';
  SBSettings settings;
  if (SBParseBlaster(text.get(), &settings)) {
    if (settings.base < 0x200 || settings.base > 0x290 || settings.irq < 2 || settings.irq > 15 ||
        settings.dma8 < 0 || settings.dma8 > 3 || (settings.dma16 != -1 && (settings.dma16 < 5 || settings.dma16 > 7)))
      __builtin_trap();
  } else if (settings.badField == 0 || !std::strchr("AIDH", settings.badField)) {
    __builtin_trap();
  }
  return 0;
}
