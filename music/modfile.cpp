// modfile.cpp: the MOD reader. It reads a 15- or 31-sample MOD module with 4, 6 or 8 channels into the
// player's model: samples with a base rate from their finetune, the order list, and every cell translated
// into a PeriodTable index and an EffectEnum value with a parameter scaled for the engine.
#include <cstring>

#include "music/filebytes.h"
#include "music/mods3m.h"

namespace {

struct SignatureKind {
  const char* Text;
  int Channels;
};
constexpr SignatureKind kSignatures[] = {{"M.K.", 4}, {"FLT4", 4}, {"6CHN", 6}, {"8CHN", 8}, {"FLT8", 8}};

// The furthest the reader looks: the 1084-byte header of a 31-sample file, 256 patterns of 8 channels (an
// order byte names pattern 255 at most) and 31 samples of the longest length a header can state. A larger
// file is no module the reader can hold, and is refused before it is read.
constexpr size_t kMaxFileSize = 1084 + size_t(256) * 64 * 8 * 4 + 31 * size_t(0xFFFF) * 2;

// The index of a file period in PeriodTable (the first entry within 1 of it), shifted two octaves down;
// -1 when no entry matches.
short MatchPeriod(int period) {
  if (period <= 10) return -1;
  for (int i = 0; i < 132; i++)
    if (PeriodTable[i] - 2 < period && period < PeriodTable[i] + 2) return static_cast<short>(i - 24);
  return -1;
}

// Translates a command nibble and its parameter into a cell's effect (and, for Cxx, its volume).
void TranslateCommand(Note& cell, int command, int parameter) {
  int x = parameter >> 4, y = parameter & 15;
  if (command == 14) {
    command = 0xE0 + x;
    parameter = y;
  }
  EffectEnum type = None;
  int data = parameter;
  switch (command) {
    case 0x0: type = parameter ? Arpeggio : None; break;
    case 0x1: type = Porta_Up; data = parameter * 4; break;
    case 0x2: type = Porta_Down; data = parameter * 4; break;
    case 0x3: type = Porta_Note; data = parameter * 4; break;
    case 0x4: type = Vibrato; data = x * 4096 + y * 4; break;
    case 0x5: type = Porta_Volume_Slide; break;
    case 0x6: type = Vibrato_Volume_Slide; break;
    case 0x7: type = Tremolo; break;
    case 0x8: type = None; break;  // panning: the player has no use for it, and it is no vibrato
    case 0x9: type = Sample_Offset; break;
    case 0xA: type = Volume_Slide; break;
    case 0xB: type = Pattern_Jump; break;
    case 0xC: type = None; data = 0; cell.Volume = static_cast<unsigned char>(parameter); break;
    case 0xD: type = Pattern_Break; break;
    case 0xE1: type = Porta_Up; data = y * 16384; break;
    case 0xE2: type = Porta_Down; data = y * 16384; break;
    case 0xE3: type = Glissando; break;
    case 0xE4: type = Vibrato_Waveform; break;
    case 0xE5: type = Finetune; break;
    case 0xE6: type = Pattern_Loop; break;
    case 0xE7: type = Tremolo_Waveform; break;
    case 0xE9: type = Retrig; break;
    case 0xEA: type = Volume_Slide; data = y * 16 + 15; break;
    case 0xEB: type = Volume_Slide; data = 0xF0 + y; break;
    case 0xEC: type = Note_Cut; break;
    case 0xED: type = Note_Delay; break;
    case 0xEE: type = Pattern_Delay; break;
    case 0xF: type = parameter <= 31 ? Set_Speed : Set_Tempo; break;
    default: type = static_cast<EffectEnum>(command); break;  // E0y, E8y, EFy: no effect
  }
  cell.EffectType = type;
  cell.EffectData = data;
}

}  // namespace

char MOD::LoadMOD(const char* FileName) {
  Playing = false;
  Release();
  FileBytes file;
  if (!file.Open(FileName, kMaxFileSize)) return false;

  file.Copy(0, SongName, 20);
  std::memset(SongName + 20, 0, sizeof SongName - 20);
  file.Copy(1080, Signature, 4);
  Signature[4] = 0;
  NoSamples = 15;
  NoChannels = 4;
  NoSignature = 1;
  for (const SignatureKind& kind : kSignatures) {
    if (std::memcmp(Signature, kind.Text, 4) == 0) {
      NoSamples = 31;
      NoChannels = static_cast<short>(kind.Channels);
      NoSignature = 0;
    }
  }
  InitialSpeed = 6;
  InitialTempo = 125;
  BuildPostTable();

  const size_t orderAt = 22 + 30 * size_t(NoSamples);
  // The file must hold everything up to the end of the order table.
  if (file.Size() < orderAt + 128) return Release(), false;

  Samples = new Sample[NoSamples];
  for (int i = 0; i < NoSamples; i++) {
    Sample& s = Samples[i];
    const size_t at = 20 + 30 * size_t(i);
    s.No = i;
    file.Copy(at, s.Name, 22);
    s.Length = file.Be16(at + 22) * 2;
    s.C4Speed = FINETUNE_TO_C4SPEED(file.U8(at + 24) & 15);
    if (file.U8(at + 25) > 64 && NoSignature) return Release(), false;
    s.Volume = 64;
    s.RepeatPoint = file.Be16(at + 26) * 2;
    s.RepeatLength = file.Be16(at + 28) * 2;
  }

  int songLength = file.U8(orderAt - 2);
  if (songLength == 0 && NoSignature) return Release(), false;
  // Only 128 orders are stored; a longer song would play entries the file never filled.
  NoSequences = static_cast<short>(songLength > MaxModSongLength ? MaxModSongLength : songLength);
  std::memset(SequenceTable, 0, sizeof SequenceTable);
  file.Copy(orderAt, SequenceTable, 128);
  int highest = 0;
  for (int i = 0; i < NoSequences; i++)
    if (SequenceTable[i] > highest) highest = SequenceTable[i];
  NoPatterns = static_cast<short>(highest + 1);

  // Patterns; cells beyond the end of the file read as zero bytes, that is empty cells.
  size_t at = orderAt + 128 + (NoSignature ? 0 : 4);
  const size_t cells = size_t(NoPatterns) * 64 * NoChannels;
  Patterns = new Note[cells];
  for (size_t n = 0; n < cells; n++, at += 4) {
    const uint8_t b0 = file.U8(at), b1 = file.U8(at + 1), b2 = file.U8(at + 2), b3 = file.U8(at + 3);
    Note& cell = Patterns[n];
    const int number = (b0 & 0xF0) + (b2 >> 4);
    if (number > NoSamples) {
      MODInvalidFile();
      return Release(), false;
    }
    cell.Instrument = number ? &Samples[number - 1] : nullptr;
    cell.Volume = 255;
    TranslateCommand(cell, b2 & 15, b3);
    cell.Pitch = MatchPeriod((b0 & 15) << 8 | b1);
  }

  // Sample data in order; a sample is cut to the bytes the file holds, and its loop to the sample.
  for (int i = 0; i < NoSamples; i++) {
    Sample& s = Samples[i];
    const size_t have = file.Available(at);
    const int stored = s.Length;
    const int kept = size_t(stored) < have ? stored : static_cast<int>(have);
    if (kept >= 1) {
      s.Data = new char[kept];
      file.Copy(at, s.Data, kept);
    }
    at += stored;
    s.Length = kept;
    if (s.RepeatLength > 2 && s.RepeatPoint < kept) {
      if (s.RepeatPoint + s.RepeatLength > kept) s.RepeatLength = kept - s.RepeatPoint;
    }
    if (s.RepeatLength > 2 && s.RepeatPoint < kept)
      s.Length = s.RepeatPoint + s.RepeatLength;
    else
      s.RepeatLength = 0;
  }

  Channels = new Channel[NoChannels];
  for (int c = 0; c < NoChannels; c++) {
    Channels[c].No = static_cast<char>(c);
    Channels[c].Pan = ((c + 1) / 2) % 2;
  }
  return true;
}
