// filebytes.h: a whole module file held in memory, read through bounds-checked accessors. Every read
// outside the file yields zero bytes, so a reader that follows a bad count or pointer sees empty data
// (a row of zeros ends at once) instead of memory that is not the file's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

class FileBytes {
 public:
  // Reads the whole file; false when it cannot be opened.
  bool Open(const char* FileName) {
    std::FILE* f = std::fopen(FileName, "rb");
    if (!f) return false;
    bytes_.clear();
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes_.insert(bytes_.end(), chunk, chunk + got);
    std::fclose(f);
    return true;
  }
  void Assign(const uint8_t* data, size_t size) { bytes_.assign(data, data + size); }

  size_t Size() const { return bytes_.size(); }
  // Bytes present from Offset on (0 when Offset lies at or beyond the end).
  size_t Available(size_t Offset) const { return Offset < bytes_.size() ? bytes_.size() - Offset : 0; }

  uint8_t U8(size_t Offset) const { return Offset < bytes_.size() ? bytes_[Offset] : 0; }
  uint16_t Le16(size_t Offset) const { return uint16_t(U8(Offset) | U8(Offset + 1) << 8); }
  uint32_t Le32(size_t Offset) const { return uint32_t(Le16(Offset)) | uint32_t(Le16(Offset + 2)) << 16; }
  uint16_t Be16(size_t Offset) const { return uint16_t(U8(Offset) << 8 | U8(Offset + 1)); }
  // Copies Count bytes from Offset into To, zero-filling what lies beyond the end.
  void Copy(size_t Offset, void* To, size_t Count) const {
    size_t have = Available(Offset);
    size_t n = have < Count ? have : Count;
    if (n) std::memcpy(To, bytes_.data() + Offset, n);
    std::memset(static_cast<char*>(To) + n, 0, Count - n);
  }

 private:
  std::vector<uint8_t> bytes_;
};
