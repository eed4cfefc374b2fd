// fuzz_seeds.cpp: writes the seed corpus of the Load fuzz target: small MOD and S3M modules built with the
// test writers, covering every signature, the sample formats, loops and each command.
#include <cstdio>
#include <string>

#include "tests/music/fixtures.h"

using namespace fixtures;

namespace {

// If the file cannot be opened this returns silently and main still exits with 0, so the directory
// must exist beforehand.
void Save(const std::string& dir, const std::string& name, const Bytes& b) {
  std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
  if (!f) return;
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

Bytes ModSeed(const char* signature, int channels) {
  ModFile f;
  f.SignatureText = signature;
  f.Channels = channels;
  // The layout without a signature has 15 sample headers, and the table gets its size before its
  // entries are filled in.
  if (f.SignatureText.empty()) f.Samples.resize(15);
  f.SongLength = 2;
  f.Orders[1] = 1;
  f.PatternCount = 2;
  f.Samples[0] = {.LengthWords = 16, .Finetune = 3, .Volume = 40, .LoopStartWords = 4, .LoopLengthWords = 8,
                  .Data = Bytes(32, 0x40)};
  f.Samples[1] = {.LengthWords = 8, .Data = Bytes(16, 0xC0)};
  const int periods[] = {856, 428, 214, 113, 1712, 907};
  for (int r = 0; r < 64; r++) {
    // Commands 0 to 15 come round four times in 64 steps, with a different parameter each time:
    // command 1 gets 37 at r = 1 and 117 at r = 17.
    const int command = r % 16, parameter = (r * 37) & 0xFF;
    f.SetCell(r / 32, (r * 2) % 64, r % channels, 1 + r % 2, periods[r % 6], command, parameter);
  }
  return f.Build();
}

Bytes S3MSeed(unsigned format) {
  S3MFile f;
  f.Format = format;
  f.Orders = {0, 254, 1, 255};
  f.Patterns.resize(2);
  S3MInstrument a;
  a.Data = Bytes(64, 0x90);
  a.Flags = 1;
  a.LoopStart = 8;
  a.LoopEnd = 64;
  S3MInstrument b;
  b.Data = Bytes(40, 0x70);
  b.C4Speed = 16000;
  f.Instruments = {a, b};
  for (int r = 0; r < 64; r++) {
    // Runs through 1 to 22, the S3M commands A to V, nearly three times.
    const int command = 1 + r % 22, info = (r * 53) & 0xFF;
    // The note byte has the octave in its high four bits and the semitone, 0 to 11, in the low
    // four. Each third cell passes -1 where the others pass a volume from 63 down to 2.
    f.Patterns[r / 32].push_back({(r * 2) % 64, r % 4, 0x30 + (r % 5) * 16 + r % 12, 1 + r % 2, r % 3 ? 64 - r : -1,
                                  command, info});
  }
  return f.Build();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const std::string dir = argv[1];
  Save(dir, "mk.mod", ModSeed("M.K.", 4));
  Save(dir, "6chn.mod", ModSeed("6CHN", 6));
  Save(dir, "flt8.mod", ModSeed("FLT8", 8));
  Save(dir, "old.mod", ModSeed("", 4));
  Save(dir, "signed.s3m", S3MSeed(1));
  Save(dir, "unsigned.s3m", S3MSeed(2));
  return 0;
}
