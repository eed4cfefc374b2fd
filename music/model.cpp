// model.cpp: the module player's tables, the set-up and release of a MOD, and Load, which finds the file
// and hands it to the reader of its format.
#include <cstdio>
#include <cstring>
#include <string>

#include "music/filebytes.h"
#include "music/mods3m.h"

// Eleven octaves of twelve periods, each octave half the one before with the fraction dropped:
// (base x 16) >> octave for the bases 1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906.
const short PeriodTable[132] = {
    27392, 25856, 24384, 23040, 21696, 20480, 19328, 18240, 17216, 16256, 15360, 14496,
    13696, 12928, 12192, 11520, 10848, 10240, 9664, 9120, 8608, 8128, 7680, 7248,
    6848, 6464, 6096, 5760, 5424, 5120, 4832, 4560, 4304, 4064, 3840, 3624,
    3424, 3232, 3048, 2880, 2712, 2560, 2416, 2280, 2152, 2032, 1920, 1812,
    1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906,
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 169, 160, 151, 142, 134, 127, 120, 113,
    107, 101, 95, 90, 84, 80, 75, 71, 67, 63, 60, 56,
    53, 50, 47, 45, 42, 40, 37, 35, 33, 31, 30, 28,
    26, 25, 23, 22, 21, 20, 18, 17, 16, 15, 15, 14,
};

// One period of 255 x sin, starting at the negative half.
const int MODSineWave[64] = {
    0,   -24,  -49,  -74,  -97,  -120, -141, -161, -180, -197, -212, -224, -235, -244, -250, -253,
    -255, -253, -250, -244, -235, -224, -212, -197, -180, -161, -141, -120, -97,  -74,  -49,  -24,
    0,   24,   49,   74,   97,   120,  141,  161,  180,  197,  212,  224,  235,  244,  250,  253,
    255, 253,  250,  244,  235,  224,  212,  197,  180,  161,  141,  120,  97,   74,   49,   24};

signed char VolumeTable[65][256];

void InitVolTable() {
  for (int v = 0; v <= 64; v++)
    for (int j = 0; j < 256; j++) VolumeTable[v][j] = static_cast<signed char>(v * (j - 128) / 64);
}

int FINETUNE_TO_C4SPEED(int FineTune) {
  static constexpr int rates[16] = {8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757,
                                    7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280};
  if (FineTune < 0 || FineTune > 15) return 8363;
  return rates[FineTune];
}

int PERIOD_TO_NOTE(int Period) {
  if (Period == 0) return 0;
  for (int i = 0; i < 132; i++)
    if (PeriodTable[i] <= Period) return i;
  // Below the shortest period (including negative ones from a deep vibrato): the highest note.
  return 131;
}

void (*MODInvalidFile)() = [] { Quit(1, "Error - invalid MOD file.\n"); };

void MOD::Init(const char* _Name, const char* _Server, char _Stereo) {
  // The engine always renders stereo blocks: a mono request still gets blocks of 2048 values.
  SoundSource::Init(_Name, _Server, _Stereo ? _Stereo : char(1));
  Playing = false;
  // What Play starts from when no reader has set them (a module that did not load).
  InitialSpeed = 6;
  InitialTempo = 125;
  NoSamples = NoSequences = NoPatterns = NoChannels = 0;
  Samples = nullptr;
  Patterns = nullptr;
  Channels = nullptr;
  MODStopping = 0;
  std::memset(SequenceTable, 0, sizeof SequenceTable);
  std::memset(TotalBuffer, 0, sizeof TotalBuffer);
  std::memset(PostTable, 0, sizeof PostTable);
}

void MOD::Release() {
  Playing = false;
  delete[] Channels;
  delete[] Patterns;
  delete[] Samples;
  Channels = nullptr;
  Patterns = nullptr;
  Samples = nullptr;
  NoSamples = NoSequences = NoPatterns = NoChannels = 0;
}

void MOD::Done() {
  Release();
  SoundSource::Done();
}

void MOD::InitLoad(const char* _Name, const char* _Server, char _Stereo, const char* FileName) {
  Init(_Name, _Server, _Stereo);
  Load(FileName);
}

char MOD::Load(const char* FileName) {
  // The name is kept in a string, so a long name with an added extension still fits.
  std::string name = FileName;
  std::FILE* f = nullptr;
  if (name.find('.') == std::string::npos) {
    name = std::string(FileName) + ".mod";
    f = std::fopen(name.c_str(), "rb");
    if (!f) {
      name = std::string(FileName) + ".s3m";
      f = std::fopen(name.c_str(), "rb");
    }
  } else {
    f = std::fopen(name.c_str(), "rb");
  }
  if (!f) return false;
  // Only the four bytes at offset 44 choose the format; a shorter file is a MOD file.
  std::memset(Signature, 0, sizeof Signature);
  if (std::fseek(f, 44, SEEK_SET) == 0 && std::fread(Signature, 1, 4, f) != 4) std::memset(Signature, 0, 4);
  Signature[4] = 0;
  std::fclose(f);
  if (std::strcmp(Signature, "SCRM") == 0) return LoadS3M(name.c_str());
  return LoadMOD(name.c_str());
}

void MOD::BuildPostTable() {
  // Fewer than 2 channels would divide by zero: such a module gets the table of 2 channels.
  int pairs = NoChannels / 2 < 1 ? 1 : NoChannels / 2;
  int MasterVol = 128 / pairs;
  if (OutputBits == 8) MasterVol = MasterVol * 11 / 8;
  int Range = 32768 / MasterVol;
  int LeftClip = 1024 - Range / 2;
  int RightClip = 1024 + Range / 2;
  for (int i = 0; i < 2048; i++) {
    if (i < LeftClip)
      PostTable[i] = -32768;
    else if (i < RightClip)
      PostTable[i] = static_cast<short>(((i - 1024) * 65536) / Range);
    else
      PostTable[i] = 32767;
  }
}
