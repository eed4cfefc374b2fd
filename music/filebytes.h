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
  // Reads the whole file; false when it cannot be opened or holds more than Limit bytes, which are then
  // not read.
  bool Open(const char* FileName, size_t Limit = SIZE_MAX) {
    std::FILE* f = std::fopen(FileName, "rb");
    if (!f) return false;
    bytes_.clear();
    // The size the file states is only a first guess: the reads decide (a file may be no regular file,
    // or change while it is read).
    size_t guess = 65536;
    if (std::fseek(f, 0, SEEK_END) == 0) {
      const long size = std::ftell(f);
      if (size > 0 && uint64_t(size) > Limit) return std::fclose(f), false;
      if (size > 0) guess = size_t(size) + 1;
      std::rewind(f);
    }
    size_t have = 0;
    for (;;) {
      if (bytes_.size() == have) bytes_.resize(have + guess);
      const size_t got = std::fread(bytes_.data() + have, 1, bytes_.size() - have, f);
      if (got == 0) break;
      have += got;
      if (have > Limit) {
        bytes_.clear();
        return std::fclose(f), false;
      }
    }
    std::fclose(f);
    bytes_.resize(have);
    return true;
  }
  void Assign(const uint8_t* data, size_t size) { bytes_.assign(data, data + size); }

  size_t Size() const { return bytes_.size(); }
  // Bytes present from Offset on (0 when Offset lies at or beyond the end).
  size_t Available(size_t Offset) const { return Offset < bytes_.size() ? bytes_.size() - Offset : 0; }

  // The byte at Offset, which must lie inside the file (Available(Offset) above 0), and those after it.
  const uint8_t* At(size_t Offset) const { return bytes_.data() + Offset; }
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
