// scene_bytes.h: small scene records composed byte by byte for the tests, and in-memory streams.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "bsp/bsp.h"

// A little-endian byte string built field by field.
struct Bytes {
  std::vector<uint8_t> b;

  Bytes& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes& raw(const void* p, size_t n) {
    size_t at = b.size();
    b.resize(at + n);
    if (n > 0) std::memcpy(b.data() + at, p, n);
    return *this;
  }
  Bytes& i32(int32_t v) { return raw(&v, 4); }
  Bytes& u16(uint16_t v) { return raw(&v, 2); }
  Bytes& f64(double v) { return raw(&v, 8); }
  Bytes& vec(double x, double y, double z) { return f64(x).f64(y).f64(z); }
  Bytes& append(const Bytes& o) { return raw(o.b.data(), o.b.size()); }
  size_t size() const { return b.size(); }
};

struct CornerSpec {
  int32_t id;
  double texX, texY;
};

// One node's fields after its tag: the frame of the plane z = 0 facing +z (texture axes +x and +y), the
// sizes, the corners and rows of texels (row y, column x = base + 16 y + x).
inline Bytes nodeFields(int32_t width, int32_t shift, int32_t height, const std::vector<CornerSpec>& corners,
                        uint16_t base = 0x100) {
  Bytes n;
  n.vec(0, 0, 1).vec(1, 0, 0).vec(0, 1, 0).vec(0, 0, 0);
  n.i32(width).i32(shift).i32(height).i32(int32_t(corners.size()));
  for (const CornerSpec& c : corners) n.i32(c.id).f64(c.texX).f64(c.texY);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) n.u16(uint16_t(base + 16 * y + x));
  return n;
}

// The vertex list of the unit square in z = 0: (0,0,0), (1,0,0), (1,1,0), (0,1,0).
inline Bytes squareVertices() {
  Bytes v;
  v.i32(4).vec(0, 0, 0).vec(1, 0, 0).vec(1, 1, 0).vec(0, 1, 0);
  return v;
}

inline std::vector<CornerSpec> squareCorners() { return {{0, 4, 4}, {1, 34, 4}, {2, 34, 34}, {3, 4, 34}}; }

// A read-only stream over a copy of the bytes.
struct MemFile {
  std::vector<uint8_t> data;
  FILE* f;
  // fmemopen needs a buffer even for no bytes: one spare byte, outside the stream's size.
  explicit MemFile(const Bytes& bytes) : data(bytes.size() + 1) {
    if (bytes.size() > 0) std::memcpy(data.data(), bytes.b.data(), bytes.size());
    f = fmemopen(data.data(), bytes.size(), "rb");
  }
  ~MemFile() {
    if (f) std::fclose(f);
  }
  long position() const { return std::ftell(f); }
};

// The bytes a writer produces.
inline std::vector<uint8_t> written(const std::function<void(FILE*)>& write) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  write(f);
  std::fclose(f);
  std::vector<uint8_t> out(buf, buf + len);
  std::free(buf);
  return out;
}
