// The screen hash that the captures write: its values on small screens, worked out from its rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/display.h"

namespace {

// The rule: h starts at 0xcbf29ce484222325; each value v mixes in as h = (h ^ v) x 0x100000001b3
// (modulo 2^64), then h ^= h >> 32. The values are the width, the height, the depth, then the bytes
// eight at a time as little-endian words, and the bytes left over one at a time. The expected values
// were worked out with a separate few-line program of that rule.
TEST(ScreenHash, MixesSizeDepthAndBytesByItsRule) {
  struct Case {
    const char* what;
    pc::Screen screen;
    uint64_t hash;
  } cases[] = {
      // Step by step: width 1 gives 0x44bd2ad473ccf5e6, folded 0x44bd2ad43771df32; height 1 gives
      // 0x3f4ef99a367e43a9, folded 0x3f4ef99a0930ba33; depth 16 gives 0xc3ec43bd9dcc4979, folded
      // 0xc3ec43bd5e200ac4; byte 0x34 gives 0x0a820ac6f07295d0, folded 0x0a820ac6faf09f16; byte 0x12
      // gives 0xcb97541c66de33cc, folded 0xcb97541cad4967d0.
      {"1x1 pixel 0x1234", {1, 1, 16, {0x34, 0x12}}, 0xcb97541cad4967d0ull},
      // Six bytes, all left over.
      {"3x1 pixels 1, 2, 3", {3, 1, 16, {1, 0, 2, 0, 3, 0}}, 0xbef673d620bad92eull},
      // The same bytes in a column.
      {"1x3 pixels 1, 2, 3", {1, 3, 16, {1, 0, 2, 0, 3, 0}}, 0x8891fb61c6db1849ull},
      // Bytes 1 to 10: the word 0x0807060504030201, then bytes 9 and 10.
      {"5x1 bytes 1 to 10", {5, 1, 16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, 0xe847fe48d1d3d7deull},
      {"text screen", {0, 0, 0, {}}, 0xc5b8c4bd61e9f66aull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::screenHash(c.screen), c.hash)
        << c.what << ": 0x" << std::hex << pc::screenHash(c.screen) << ", expected 0x" << c.hash;
  }
}

}  // namespace
