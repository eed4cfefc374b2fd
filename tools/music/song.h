// song.h: the in-memory form of a tracker song that mks3m composes and writes as an S3M file.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace brask {

constexpr int kChannels = 12;   // every channel of the song is enabled
constexpr int kRowsPerPattern = 64;
constexpr int kSpeed = 6;       // ticks per row
constexpr int kTempo = 125;     // beats per minute: the tempo every player starts with
constexpr double kRowSeconds = kSpeed * 2.5 / kTempo;  // 0.12 s: four rows are one beat

// Note byte values of a cell besides real notes.
constexpr uint8_t kNoNote = 255;
constexpr uint8_t kNoteCut = 254;
constexpr uint8_t kNoVolume = 255;

struct Cell {
  uint8_t note = kNoNote;   // octave in the high nibble, semitone in the low nibble
  uint8_t instrument = 0;   // 1-based, 0 for none
  uint8_t volume = kNoVolume;
  uint8_t command = 0;      // letter A = 1 ... Z = 26, 0 for none
  uint8_t info = 0;

  bool empty() const { return note == kNoNote && instrument == 0 && volume == kNoVolume && command == 0; }
  // A cell that a player counts as a note event: a note or an instrument number.
  bool startsNote() const { return (note != kNoNote && note != kNoteCut) || instrument != 0; }
};

using Row = std::array<Cell, kChannels>;

struct Instrument {
  std::string name;       // up to 27 characters
  std::string fileName;   // up to 12 characters
  std::vector<int8_t> data;
  bool loops = false;
  uint32_t loopStart = 0;
  uint32_t loopEnd = 0;   // one past the last looped byte; the sample's length when it loops
  uint8_t volume = 64;
  uint32_t c4Speed = 8363;  // playback rate in Hz of the note C-4
};

struct Song {
  std::string title;
  std::vector<Instrument> instruments;
  std::vector<Row> rows;  // the whole song, row after row; the writer cuts it into patterns
};

// Note byte for a MIDI note number (60 = C-4, middle C).
inline uint8_t noteByte(int midi) {
  int octave = midi / 12 - 1;
  int semitone = midi % 12;
  return uint8_t(octave * 16 + semitone);
}

// The S3M file for a song: header, order list, instruments, patterns and sample data.
std::vector<uint8_t> writeS3M(const Song& song);

}  // namespace brask
