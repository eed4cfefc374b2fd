// s3m_view.h: a small, strict reader of S3M files for the tests of the generated music. It knows
// only the layout, so that the tests check the file as any player would see it.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace s3mview {

struct Cell {
  int note = 255, instrument = 0, volume = 255, command = 0, info = 0;
  bool startsNote() const { return (note < 254) || instrument != 0; }
};

struct Sample {
  size_t headerAt = 0, dataAt = 0;
  uint32_t length = 0, loopStart = 0, loopEnd = 0, c4Speed = 0;
  int type = 0, volume = 0, flags = 0, pack = 0;
  std::string tag;
};

struct Pattern {
  size_t at = 0, packedLength = 0, bytesRead = 0;
  std::vector<std::vector<Cell>> rows;  // 64 rows of 32 channels
};

struct File {
  std::vector<uint8_t> bytes;
  int orderCount = 0, sampleCount = 0, patternCount = 0, sampleFormat = 0;
  int speed = 0, tempo = 0, globalVolume = 0, masterVolume = 0;
  std::vector<int> channelSettings, orders;
  std::vector<uint16_t> samplePointers, patternPointers;
  std::vector<Sample> samples;
  std::vector<Pattern> patterns;

  size_t u8(size_t at) const {
    if (at >= bytes.size()) throw std::runtime_error("read past the end at " + std::to_string(at));
    return bytes[at];
  }
  size_t u16(size_t at) const { return u8(at) | u8(at + 1) << 8; }
  uint32_t u32(size_t at) const { return uint32_t(u16(at) | u16(at + 2) << 16); }
  std::string text(size_t at, size_t n) const {
    std::string s;
    for (size_t i = 0; i < n; i++) s += char(u8(at + i));
    return s;
  }
};

inline File read(const std::string& path) {
  File f;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  f.bytes.assign(std::istreambuf_iterator<char>(in), {});
  f.orderCount = int(f.u16(32));
  f.sampleCount = int(f.u16(34));
  f.patternCount = int(f.u16(36));
  f.sampleFormat = int(f.u16(42));
  f.globalVolume = int(f.u8(48));
  f.speed = int(f.u8(49));
  f.tempo = int(f.u8(50));
  f.masterVolume = int(f.u8(51));
  for (size_t c = 0; c < 32; c++) f.channelSettings.push_back(int(f.u8(64 + c)));
  size_t at = 96;
  for (int o = 0; o < f.orderCount; o++) f.orders.push_back(int(f.u8(at++)));
  for (int i = 0; i < f.sampleCount; i++, at += 2) f.samplePointers.push_back(uint16_t(f.u16(at)));
  for (int p = 0; p < f.patternCount; p++, at += 2) f.patternPointers.push_back(uint16_t(f.u16(at)));
  for (uint16_t pointer : f.samplePointers) {
    Sample s;
    s.headerAt = size_t(pointer) * 16;
    s.type = int(f.u8(s.headerAt));
    s.dataAt = (size_t(f.u8(s.headerAt + 13)) << 16 | f.u16(s.headerAt + 14)) * 16;
    s.length = f.u32(s.headerAt + 16);
    s.loopStart = f.u32(s.headerAt + 20);
    s.loopEnd = f.u32(s.headerAt + 24);
    s.volume = int(f.u8(s.headerAt + 28));
    s.pack = int(f.u8(s.headerAt + 30));
    s.flags = int(f.u8(s.headerAt + 31));
    s.c4Speed = f.u32(s.headerAt + 32);
    s.tag = f.text(s.headerAt + 76, 4);
    f.samples.push_back(s);
  }
  for (uint16_t pointer : f.patternPointers) {
    Pattern p;
    p.at = size_t(pointer) * 16;
    p.packedLength = f.u16(p.at);
    size_t pos = p.at + 2;
    for (int r = 0; r < 64; r++) {
      std::vector<Cell> row(32);
      for (size_t header; (header = f.u8(pos++)) != 0;) {
        Cell& c = row[header & 31];
        if (header & 0x20) { c.note = int(f.u8(pos)); c.instrument = int(f.u8(pos + 1)); pos += 2; }
        if (header & 0x40) c.volume = int(f.u8(pos++));
        if (header & 0x80) { c.command = int(f.u8(pos)); c.info = int(f.u8(pos + 1)); pos += 2; }
      }
      p.rows.push_back(row);
    }
    p.bytesRead = pos - p.at;
    f.patterns.push_back(p);
  }
  return f;
}

// One row as it is played, with the time at which it starts.
struct PlayedRow {
  double seconds;
  const std::vector<Cell>* cells;
};

// The rows in playing order, timed as the show's player times them: it always starts at 125 beats
// per minute, whatever the header says; speed (A) and tempo (T) commands change the timing later,
// pattern breaks (C) and jumps (B) move on, and the song ends at an order of 255 or the list's end.
inline std::vector<PlayedRow> play(const File& f, double* length = nullptr) {
  std::vector<PlayedRow> out;
  int speed = f.speed, tempo = 125;
  double t = 0;
  size_t order = 0;
  int row = 0, guard = 0;
  while (order < f.orders.size() && f.orders[order] != 255 && guard++ < 100000) {
    int p = f.orders[order];
    if (p == 254 || p >= int(f.patterns.size())) { order++; row = 0; continue; }
    const auto& cells = f.patterns[size_t(p)].rows[size_t(row)];
    out.push_back({t, &cells});
    int nextOrder = -1, nextRow = -1;
    for (const Cell& c : cells) {
      if (c.command == 1 && c.info > 0) speed = c.info;
      if (c.command == 20 && c.info >= 32) tempo = c.info;
      if (c.command == 2) { nextOrder = c.info; nextRow = 0; }
      if (c.command == 3) { nextOrder = int(order) + 1; nextRow = (c.info >> 4) * 10 + (c.info & 15); }
    }
    // Samples per tick, as the player computes it at 44100 Hz: 5/tempo seconds per 2 ticks' worth
    // of stereo values, rounded down to whole frames.
    int valuesPerTick = (44100 * 5 / tempo) & ~1;
    t += speed * (valuesPerTick / 2) / 44100.0;
    if (nextOrder >= 0) { order = size_t(nextOrder); row = nextRow > 63 ? 0 : nextRow; }
    else if (++row == 64) { row = 0; order++; }
  }
  if (length) *length = t;
  return out;
}

}  // namespace s3mview
