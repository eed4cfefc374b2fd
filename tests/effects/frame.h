// frame.h: small helpers the effects tests share: frame checksums, span reading and vectors in
// failure messages.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <utility>

#include "demo/pixel.h"
#include "demo/vector.h"
#include "tests/support/sanitizer.h"

// Vectors in failure messages as their three components.
inline void PrintTo(const Vector& v, std::ostream* os) {
  *os << "(" << v[0] << ", " << v[1] << ", " << v[2] << ")";
}

// FNV-1a over raw bytes: golden values of frames and states.
inline uint64_t checksum(const void* data, size_t bytes) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < bytes; i++) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

inline uint64_t frameChecksum() { return checksum(buffer, sizeof(buffer)); }

inline void clearFrame() { std::memset(buffer, 0, sizeof(buffer)); }

inline pixel at(int x, int y) { return buffer[kScreenWidth * y + x]; }

inline bool frameIsZero() {
  for (pixel p : buffer)
    if (p != 0) return false;
  return true;
}

// The covered columns of row y as [first, last] after integrate, or (-1, -1) for an empty row; fails
// when the row is not one span of a single colour c.
inline std::pair<int, int> span(int y, pixel c) {
  int first = -1, last = -1;
  for (int x = 0; x < kScreenWidth; x++) {
    pixel p = at(x, y);
    if (p == 0) continue;
    EXPECT_EQ(p, c) << "row " << y << " column " << x;
    if (first < 0) first = x;
    EXPECT_TRUE(last < 0 || last == x - 1) << "row " << y << " has a gap before column " << x;
    last = x;
  }
  return {first, last};
}
