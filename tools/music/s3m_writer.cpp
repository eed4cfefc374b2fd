// s3m_writer.cpp: lays a song out as an S3M file. Every instrument header, pattern and sample body
// starts on a 16-byte boundary, as the parapointers that find them require.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tools/music/song.h"

namespace brask {
namespace {

class Bytes {
 public:
  std::vector<uint8_t> out;

  void u8(uint32_t v) { out.push_back(uint8_t(v)); }
  void u16(uint32_t v) { u8(v & 0xFF); u8(v >> 8); }
  void u32(uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
  void text(const std::string& s, size_t width) {
    for (size_t i = 0; i < width; i++) u8(i < s.size() ? uint8_t(s[i]) : 0);
  }
  void align16() { while (out.size() % 16 != 0) u8(0); }
  void put16(size_t at, uint32_t v) { out[at] = uint8_t(v); out[at + 1] = uint8_t(v >> 8); }
  size_t size() const { return out.size(); }
};

// Channel settings: alternate left (0-7) and right (8-15) so that each side gets every other channel.
uint8_t channelSetting(int channel) {
  int side = channel % 2;
  int index = channel / 2;
  return uint8_t(side * 8 + index);
}

void writePattern(Bytes& b, const std::vector<Row>& rows, size_t first) {
  size_t start = b.size();
  b.u16(0);  // packed length, filled in below
  for (int r = 0; r < kRowsPerPattern; r++) {
    size_t index = first + size_t(r);
    if (index < rows.size()) {
      const Row& row = rows[index];
      for (int c = 0; c < kChannels; c++) {
        const Cell& cell = row[size_t(c)];
        if (cell.empty()) continue;
        uint8_t header = uint8_t(c);
        bool noteInstrument = cell.note != kNoNote || cell.instrument != 0;
        if (noteInstrument) header |= 0x20;
        if (cell.volume != kNoVolume) header |= 0x40;
        if (cell.command != 0) header |= 0x80;
        b.u8(header);
        if (noteInstrument) { b.u8(cell.note); b.u8(cell.instrument); }
        if (cell.volume != kNoVolume) b.u8(cell.volume);
        if (cell.command != 0) { b.u8(cell.command); b.u8(cell.info); }
      }
    }
    b.u8(0);
  }
  b.put16(start, uint32_t(b.size() - start));
}

}  // namespace

std::vector<uint8_t> writeS3M(const Song& song) {
  size_t patterns = (song.rows.size() + kRowsPerPattern - 1) / kRowsPerPattern;
  size_t orders = patterns + 1 + (patterns + 1) % 2;  // the end marker, then padding to an even count
  size_t instruments = song.instruments.size();
  if (patterns > 200 || instruments > 99) throw std::runtime_error("song too large for an S3M file");

  Bytes b;
  b.text(song.title, 28);
  b.u8(0x1A);
  b.u8(16);                       // file type: module
  b.u16(0);
  b.u16(uint32_t(orders));
  b.u16(uint32_t(instruments));
  b.u16(uint32_t(patterns));
  b.u16(0);                       // flags
  b.u16(0x1320);                  // tracker version
  b.u16(1);                       // sample format: signed bytes
  b.text("SCRM", 4);
  b.u8(64);                       // global volume
  b.u8(kSpeed);
  b.u8(kTempo);
  b.u8(0x80 | 40);                // stereo, master volume 40
  b.u8(16);                       // ultra-click removal, as Scream Tracker writes it
  b.u8(0);                        // no panning table
  for (int i = 0; i < 8; i++) b.u8(0);
  b.u16(0);                       // special
  for (int c = 0; c < 32; c++) b.u8(c < kChannels ? channelSetting(c) : 255);
  for (size_t o = 0; o < orders; o++) b.u8(o < patterns ? uint32_t(o) : 255);
  size_t instrumentTable = b.size();
  for (size_t i = 0; i < instruments; i++) b.u16(0);
  size_t patternTable = b.size();
  for (size_t p = 0; p < patterns; p++) b.u16(0);

  // Instrument headers; their sample pointers are filled in once the sample bodies are placed.
  std::vector<size_t> headerAt(instruments);
  for (size_t i = 0; i < instruments; i++) {
    const Instrument& in = song.instruments[i];
    b.align16();
    headerAt[i] = b.size();
    b.put16(instrumentTable + 2 * i, uint32_t(b.size() / 16));
    uint32_t length = uint32_t(in.data.size());
    b.u8(1);                      // sampled instrument
    b.text(in.fileName, 12);
    b.u8(0); b.u16(0);            // sample pointer, below
    b.u32(length);
    b.u32(in.loops ? in.loopStart : 0);
    b.u32(in.loops ? in.loopEnd : 0);
    b.u8(std::min<uint8_t>(in.volume, 64));
    b.u8(0);
    b.u8(0);                      // not packed
    b.u8(in.loops ? 1 : 0);       // flags: loop; mono, 8-bit
    b.u32(in.c4Speed);
    for (int k = 0; k < 12; k++) b.u8(0);
    b.text(in.name, 28);
    b.text("SCRS", 4);
  }

  for (size_t p = 0; p < patterns; p++) {
    b.align16();
    b.put16(patternTable + 2 * p, uint32_t(b.size() / 16));
    writePattern(b, song.rows, p * kRowsPerPattern);
  }

  for (size_t i = 0; i < instruments; i++) {
    const Instrument& in = song.instruments[i];
    b.align16();
    uint32_t paragraph = uint32_t(b.size() / 16);
    b.out[headerAt[i] + 13] = uint8_t(paragraph >> 16);
    b.put16(headerAt[i] + 14, paragraph & 0xFFFF);
    for (int8_t v : in.data) b.u8(uint8_t(v));
  }
  b.align16();
  return b.out;
}

}  // namespace brask
