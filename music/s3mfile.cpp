// s3mfile.cpp: the S3M reader. It reads the song header, the channel layout with each channel's side, the
// order list, the samples as signed 8-bit PCM and every packed pattern cell into the player's model.
// Nothing in the file is trusted: counts are checked against the reader's tables, pointers and lengths
// against the file, and whatever lies outside the file reads as empty.
#include <algorithm>
#include <cstring>

#include "music/filebytes.h"
#include "music/mods3m.h"

namespace {

constexpr Note kEmptyCell = {nullptr, -1, None, 0, 255};

// The furthest a module reaches: the longest sample the player keeps, at the last paragraph a 24-bit
// data position names. A larger file is no module the player can hold.
constexpr size_t kMaxFileSize = size_t(0xFFFFFF) * 16 + MaxSampleLength;
// The most a pattern can hold, its two length bytes included, with one packet of at most 6 bytes for
// each of the 32 channels in every row and the row's end: a walk that goes further is no pattern.
constexpr size_t kMaxPackedPattern = 2 + 64 * (32 * 6 + 1);

// Translates an S3M command number and info byte into a cell's effect.
void TranslateCommand(Note& cell, int command, int info) {
  const int x = info >> 4, y = info & 15;
  EffectEnum type = static_cast<EffectEnum>(command);
  int data = info;
  switch (command) {
    case 0: type = None; break;
    case 1: type = Set_Speed; break;
    case 2: type = Pattern_Jump; break;
    case 3: type = Pattern_Break; break;
    case 4: type = Volume_Slide; break;
    case 5:
    case 6:
      // Ex/Fx: Fy and Ey are slides done once per row, by 4 x y and by y period units.
      type = command == 5 ? Porta_Down : Porta_Up;
      data = x == 15 ? y * 16384 : x == 14 ? y * 4096 : info * 4;
      break;
    case 7: type = Porta_Note; data = info * 4; break;
    case 8: type = Vibrato; data = x * 4096 + y * 4; break;
    case 9: type = Tremor; break;
    case 10: type = Arpeggio; break;
    case 11: type = Vibrato_Volume_Slide; break;
    case 12: type = Porta_Volume_Slide; break;
    case 15: type = Sample_Offset; break;
    case 17: type = Retrig; break;
    case 18: type = Tremolo; break;
    case 19:
      data = y;
      switch (x) {
        case 1: type = Glissando; break;
        case 2: type = Finetune; break;
        case 3: type = Vibrato_Waveform; break;
        case 4: type = Tremolo_Waveform; break;
        case 11: type = Pattern_Loop; break;
        case 12: type = Note_Cut; break;
        case 13: type = Note_Delay; break;
        case 14: type = Pattern_Delay; break;
        default: type = None; break;  // sub-commands the player does not have
      }
      break;
    case 20: type = Set_Tempo; break;
    case 21: type = Vibrato; data = x * 4096 + y; break;
    case 22: type = Global_Volume; break;
    case 13:
    case 14:
    case 16: break;  // kept as their own numbers, which no effect uses
    default: type = None; break;  // letters beyond V, whose numbers belong to other effects
  }
  cell.EffectType = type;
  cell.EffectData = data;
}

}  // namespace

char MOD::LoadS3M(const char* FileName) {
  FileBytes file;
  if (!file.Open(FileName, kMaxFileSize)) return false;
  file.Copy(44, Signature, 4);
  Signature[4] = 0;
  if (std::strcmp(Signature, "SCRM") != 0) return false;
  Release();

  file.Copy(0, SongName, 28);
  const int orders = file.Le16(32), instruments = file.Le16(34), patterns = file.Le16(36);
  if (orders > MaxOrders || instruments > MaxInstruments || patterns > MaxPatterns) return false;
  const bool unsignedSamples = file.Le16(42) == 2;
  InitialSpeed = file.U8(49);
  InitialTempo = file.U8(50);
  NoSequences = static_cast<short>(orders);
  std::memset(SequenceTable, 0, sizeof SequenceTable);
  file.Copy(96, SequenceTable, orders);
  size_t at = 96 + size_t(orders);
  int SamplePointers[MaxInstruments];
  int PatternPointers[MaxPatterns];
  for (int i = 0; i < instruments; i++, at += 2) SamplePointers[i] = file.Le16(at);
  for (int i = 0; i < patterns; i++, at += 2) PatternPointers[i] = file.Le16(at);

  // Channels: enabled file channels get consecutive numbers; a setting of 16 or more gives a side that
  // stays silent.
  unsigned char ChannelRemap[32];
  int channels = 0;
  for (int fc = 0; fc < 32; fc++) ChannelRemap[fc] = file.U8(64 + fc) < 128 ? static_cast<unsigned char>(channels++) : 255;
  NoChannels = static_cast<short>(channels);
  Channels = new Channel[NoChannels];
  for (int fc = 0; fc < 32; fc++) {
    if (ChannelRemap[fc] == 255) continue;
    Channels[ChannelRemap[fc]].No = static_cast<char>(ChannelRemap[fc]);
    Channels[ChannelRemap[fc]].Pan = file.U8(64 + fc) / 8;
  }

  NoSamples = static_cast<short>(instruments);
  Samples = new Sample[NoSamples];
  for (int i = 0; i < NoSamples; i++) {
    Sample& s = Samples[i];
    s.No = i;
    // A pointer of 0 would point at the file header: the slot is an empty sample.
    if (SamplePointers[i] == 0) continue;
    const size_t head = size_t(SamplePointers[i]) * 16;
    const size_t dataAt = (size_t(file.U8(head + 13)) << 16 | file.Le16(head + 14)) * 16;
    // Lengths are cut to the bytes the file holds and to the mixer's position range.
    uint32_t length = file.Le32(head + 16);
    if (length > file.Available(dataAt)) length = static_cast<uint32_t>(file.Available(dataAt));
    if (length > uint32_t(MaxSampleLength)) length = MaxSampleLength;
    uint32_t loopStart = file.Le32(head + 20), loopEnd = file.Le32(head + 24);
    s.Volume = file.U8(head + 28);
    if (!(file.U8(head + 31) & 1)) {
      loopStart = loopEnd = 0;
    } else {
      if (length > loopEnd) length = loopEnd;
      if (loopEnd > length) loopEnd = length;  // a loop is never longer than the sample data
    }
    if (loopStart >= loopEnd || loopEnd - loopStart <= 1) loopStart = loopEnd = 0;
    s.Length = static_cast<int>(length);
    s.RepeatPoint = static_cast<int>(loopStart);
    s.RepeatLength = static_cast<int>(loopEnd);
    const uint32_t rate = file.Le32(head + 32);
    s.C4Speed = rate > 0x7fffffffu ? 0x7fffffff : static_cast<int>(rate);
    file.Copy(head + 48, s.Name, 28);
    if (s.Length > 0) {
      s.Data = new char[s.Length];
      file.Copy(dataAt, s.Data, s.Length);
      if (unsignedSamples) {
        // Adding 128 modulo 256 flips the top bit: eight bytes at a time, then the rest.
        const size_t length = size_t(s.Length);
        size_t k = 0;
        for (; k + 8 <= length; k += 8) {
          uint64_t word;
          std::memcpy(&word, s.Data + k, 8);
          word ^= 0x8080808080808080u;
          std::memcpy(s.Data + k, &word, 8);
        }
        for (; k < length; k++) s.Data[k] = static_cast<char>(static_cast<unsigned char>(s.Data[k]) ^ 0x80);
      }
    }
  }

  NoPatterns = static_cast<short>(patterns);
  const size_t rowCells = size_t(NoChannels);
  Patterns = new Note[size_t(NoPatterns) * 64 * rowCells];
  for (int p = 0; p < NoPatterns; p++) {
    Note* pattern = Patterns + size_t(p) * 64 * rowCells;
    for (size_t n = 0; n < 64 * rowCells; n++) pattern[n] = kEmptyCell;
    if (PatternPointers[p] == 0) continue;
    // Past the end of the file, and past the most a packed pattern can hold, every byte reads as 0, which
    // ends each remaining row at once.
    const size_t start = size_t(PatternPointers[p]) * 16;
    const size_t size = std::min(file.Available(start), kMaxPackedPattern);
    const uint8_t* const packed = size ? file.At(start) : nullptr;
    size_t pos = 2;
    auto next = [packed, size, &pos] { return pos < size ? packed[pos++] : uint8_t(0); };
    Note dropped = kEmptyCell;  // where the packets of disabled channels go
    for (int r = 0; r < 64; r++) {
      for (;;) {
        const uint8_t PacketHeader = next();
        if (PacketHeader == 0) break;
        const unsigned char target = ChannelRemap[PacketHeader & 31];
        Note& cell = target == 255 ? dropped : pattern[size_t(r) * rowCells + target];
        if (PacketHeader & 0x20) {
          const uint8_t note = next(), instrument = next();
          cell.Pitch = note == 254 ? -2 : note == 255 ? -1 : static_cast<short>((note >> 4) * 12 + (note & 15));
          cell.Instrument = instrument >= 1 && instrument <= NoSamples ? &Samples[instrument - 1] : nullptr;
        }
        if (PacketHeader & 0x40) cell.Volume = next();
        if (PacketHeader & 0x80) {
          const uint8_t command = next(), info = next();
          TranslateCommand(cell, command, info);
        }
      }
    }
  }

  BuildPostTable();
  return true;
}
