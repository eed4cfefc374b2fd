// frame.h: small helpers the effects tests share: frame checksums and span reading.
#pragma once

#include <cstdint>
#include <cstring>

#include "demo/pixel.h"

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
