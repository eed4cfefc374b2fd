// fixtures.h: small module files and models built by the tests themselves: a MOD writer, an S3M writer,
// a scratch folder for the files, a fresh module object, and a builder that fills a MOD's model directly.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "music/mods3m.h"
#include "tests/support/scratch.h"

namespace fixtures {

using Bytes = std::vector<uint8_t>;

// Grows the buffer with zero bytes when the field lies past its end, so a writer can place fields
// in any order. Bits above the low 16 are dropped: 0x1320 is stored as 20 13.
inline void Put16le(Bytes& b, size_t at, unsigned v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
// The low half goes first, so the four bytes run from lowest to highest: 0x00012345 becomes 45 23
// 01 00.
inline void Put32le(Bytes& b, size_t at, uint32_t v) {
  Put16le(b, at, v & 0xFFFF);
  Put16le(b, at + 2, v >> 16);
}
// The high byte comes first, the order of the 16-bit words in a MOD sample header.
inline void Put16be(Bytes& b, size_t at, unsigned v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}

// A scratch folder of the running test (see testDir) for the files it writes.
class TempDir {
 public:
  TempDir() : path_(testDir("music")) {}
  std::string Write(const std::string& name, const Bytes& bytes) const {
    std::string full = path_ + "/" + name;
    std::FILE* f = std::fopen(full.c_str(), "wb");
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return full;
  }
  std::string Path(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// ---- MOD files ----
struct ModSample {
  // Lengths and loop points are in words of two bytes, as the file stores them. A loop length of 1
  // word is the MOD way of saying that the sample does not loop.
  unsigned LengthWords = 0, Finetune = 0, Volume = 64, LoopStartWords = 0, LoopLengthWords = 1;
  Bytes Data;  // written after the patterns; may be shorter or longer than LengthWords x 2
};

struct ModFile {
  std::string SignatureText = "M.K.";  // empty: a 15-sample file
  int Channels = 4;
  unsigned SongLength = 1;
  std::array<uint8_t, 128> Orders{};
  std::vector<ModSample> Samples = std::vector<ModSample>(31);
  int PatternCount = 1;
  std::vector<std::array<uint8_t, 4>> Cells;  // PatternCount x 64 x Channels

  int NumSamples() const { return SignatureText.empty() ? 15 : 31; }
  // Sizes the whole grid on demand, so PatternCount and Channels must be final before the first
  // cell is set: a later change of Channels would leave the bytes in place but shift them to other
  // cells. With 4 channels, pattern 1, row 2, channel 3 is entry (64 + 2) x 4 + 3 = 267.
  std::array<uint8_t, 4>& Cell(int p, int r, int c) {
    Cells.resize(size_t(PatternCount) * 64 * Channels);
    return Cells[(size_t(p) * 64 + r) * Channels + c];
  }
  // Sets a cell from its sample number, file period, command and parameter.
  void SetCell(int p, int r, int c, int sample, int period, int command, int parameter) {
    // The sample number is split around the 12-bit period. Sample 0x12, period 428 (0x1AC),
    // command 12 and parameter 0x20 give 11 AC 2C 20. A period above 0xFFF or a command above 15
    // would spill into the sample bits.
    Cell(p, r, c) = {uint8_t((sample & 0xF0) | (period >> 8)), uint8_t(period), uint8_t((sample & 15) << 4 | command),
                     uint8_t(parameter)};
  }
  Bytes Build() const {
    const int S = NumSamples();
    // With 31 samples this is 1080 bytes, the offset at which the signature is then appended; with
    // 15 it is 600, and the cells follow directly.
    Bytes b(20 + 30 * S + 2 + 128, 0);
    std::memcpy(b.data(), "test module", 11);
    for (int i = 0; i < S; i++) {
      const ModSample& s = Samples[i];
      size_t at = 20 + 30 * i;
      Put16be(b, at + 22, s.LengthWords);
      b[at + 24] = uint8_t(s.Finetune);
      b[at + 25] = uint8_t(s.Volume);
      Put16be(b, at + 26, s.LoopStartWords);
      Put16be(b, at + 28, s.LoopLengthWords);
    }
    b[20 + 30 * S] = uint8_t(SongLength);
    b[21 + 30 * S] = 127;
    std::memcpy(b.data() + 22 + 30 * S, Orders.data(), 128);
    if (!SignatureText.empty()) b.insert(b.end(), SignatureText.begin(), SignatureText.end());
    // Works on a copy because Build is const; cells that no test touched become four zero bytes.
    std::vector<std::array<uint8_t, 4>> cells = Cells;
    cells.resize(size_t(PatternCount) * 64 * Channels);
    for (auto& c : cells) b.insert(b.end(), c.begin(), c.end());
    // The data goes out at its own size whatever the header claims, which lets a test build a file
    // that ends early or has bytes left over.
    for (int i = 0; i < S; i++) b.insert(b.end(), Samples[i].Data.begin(), Samples[i].Data.end());
    return b;
  }
};

// ---- S3M files ----
struct S3MInstrument {
  Bytes Data;
  // Wider than the 32-bit field it fills, so -1 can mean "not set" while every 32-bit length
  // remains possible.
  int64_t Length = -1;  // -1: the size of Data
  uint32_t LoopStart = 0, LoopEnd = 0;
  uint8_t Volume = 64, Flags = 0;
  uint32_t C4Speed = 8363;
  int64_t DataParagraph = -1;  // -1: where the writer puts the data
};

// A field left at -1 is omitted from the packed pattern. Note and instrument share one flag, so an
// instrument alone is written with note byte 255, and Info is written only with a command.
struct S3MCell {
  int Row, Channel;  // Channel is the file channel 0 to 31
  int NoteByte = -1, Instrument = 0, Volume = -1, Command = -1, Info = 0;
};

struct S3MFile {
  uint8_t Speed = 6, Tempo = 125;
  unsigned Format = 2;  // 2: unsigned sample bytes
  std::array<uint8_t, 32> ChannelSettings = MakeSettings();
  Bytes Orders = {0};
  std::vector<S3MInstrument> Instruments;
  std::vector<std::vector<S3MCell>> Patterns = {{}};
  std::vector<int> PatternParagraph;  // optional overrides (-1 keeps the writer's)
  // These change only the counts in the header. The order list and pointer tables keep their real
  // sizes, so a header can claim more or fewer entries than follow.
  int OrderCountOverride = -1, InstrumentCountOverride = -1, PatternCountOverride = -1;

  // Four channels are in use, alternating between the left settings (0, 1) and the right ones (8,
  // 9); 255 marks a channel as unused.
  static std::array<uint8_t, 32> MakeSettings() {
    std::array<uint8_t, 32> s;
    s.fill(255);
    s[0] = 0;
    s[1] = 8;
    s[2] = 1;
    s[3] = 9;
    return s;
  }
  // Scans the whole list for each row, so cells may be listed in any row order; within a row they
  // keep list order. A note byte 0x40 with instrument 1 on channel 1 packs as 21 40 01.
  static Bytes PackPattern(const std::vector<S3MCell>& cells) {
    // Room for the length, which is known only at the end and counts these two bytes too: an empty
    // pattern is 2 + 64 row ends = 66 bytes.
    Bytes p = {0, 0};
    for (int r = 0; r < 64; r++) {
      for (const S3MCell& c : cells) {
        if (c.Row != r) continue;
        uint8_t h = uint8_t(c.Channel & 31);
        if (c.NoteByte >= 0 || c.Instrument) h |= 0x20;
        if (c.Volume >= 0) h |= 0x40;
        if (c.Command >= 0) h |= 0x80;
        p.push_back(h);
        if (h & 0x20) {
          p.push_back(uint8_t(c.NoteByte >= 0 ? c.NoteByte : 255));
          p.push_back(uint8_t(c.Instrument));
        }
        if (h & 0x40) p.push_back(uint8_t(c.Volume));
        if (h & 0x80) {
          p.push_back(uint8_t(c.Command));
          p.push_back(uint8_t(c.Info));
        }
      }
      p.push_back(0);
    }
    Put16le(p, 0, unsigned(p.size()));
    return p;
  }
  Bytes Build() const {
    const size_t ins = Instruments.size(), pats = Patterns.size();
    Bytes b(96, 0);
    std::memcpy(b.data(), "test song", 9);
    b[28] = 0x1A;
    b[29] = 16;
    Put16le(b, 32, OrderCountOverride >= 0 ? unsigned(OrderCountOverride) : unsigned(Orders.size()));
    Put16le(b, 34, InstrumentCountOverride >= 0 ? unsigned(InstrumentCountOverride) : unsigned(ins));
    Put16le(b, 36, PatternCountOverride >= 0 ? unsigned(PatternCountOverride) : unsigned(pats));
    Put16le(b, 40, 0x1320);
    Put16le(b, 42, Format);
    std::memcpy(b.data() + 44, "SCRM", 4);
    b[48] = 64;
    b[49] = Speed;
    b[50] = Tempo;
    b[51] = 0xB0;
    std::memcpy(b.data() + 64, ChannelSettings.data(), 32);
    b.insert(b.end(), Orders.begin(), Orders.end());
    // The pointer tables are reserved here and filled in as each block is placed, since its
    // address is not known before.
    const size_t insPtrAt = b.size();
    b.resize(b.size() + 2 * ins + 2 * pats);
    // Pointers count paragraphs of 16 bytes, so each block must start on a multiple of 16: a size
    // of 97 grows to 112, while 96 stays.
    auto align = [&b] { b.resize((b.size() + 15) / 16 * 16); };
    for (size_t i = 0; i < ins; i++) {
      const S3MInstrument& in = Instruments[i];
      align();
      const size_t head = b.size();
      Put16le(b, insPtrAt + 2 * i, unsigned(head / 16));
      b.resize(head + 80);
      b[head] = 1;
      Put32le(b, head + 16, uint32_t(in.Length >= 0 ? in.Length : int64_t(in.Data.size())));
      Put32le(b, head + 20, in.LoopStart);
      Put32le(b, head + 24, in.LoopEnd);
      b[head + 28] = in.Volume;
      b[head + 31] = in.Flags;
      Put32le(b, head + 32, in.C4Speed);
      std::memcpy(b.data() + head + 76, "SCRS", 4);
      align();
      const size_t dataAt = b.size();
      const uint32_t para = in.DataParagraph >= 0 ? uint32_t(in.DataParagraph) : uint32_t(dataAt / 16);
      // The data pointer has 24 bits with its top byte stored first, apart from the low word:
      // paragraph 0x12345 is written as 01 45 23.
      b[head + 13] = uint8_t(para >> 16);
      Put16le(b, head + 14, para & 0xFFFF);
      b.insert(b.end(), in.Data.begin(), in.Data.end());
    }
    for (size_t p = 0; p < pats; p++) {
      align();
      int para = int(b.size() / 16);
      // Only the pointer is redirected; the pattern itself is still written at its usual place.
      if (p < PatternParagraph.size() && PatternParagraph[p] >= 0) para = PatternParagraph[p];
      Put16le(b, insPtrAt + 2 * ins + 2 * p, unsigned(para));
      Bytes packed = PackPattern(Patterns[p]);
      b.insert(b.end(), packed.begin(), packed.end());
    }
    return b;
  }
};

// A module object as the show makes one (Init), released (Done) with the test.
struct FreshModule {
  MOD* m = new MOD;
  explicit FreshModule(int stereo = 1) { m->Init("modfile", "quon", stereo); }
  ~FreshModule() { m->Done(); }
  FreshModule(const FreshModule&) = delete;
  FreshModule& operator=(const FreshModule&) = delete;
};

// ---- Models filled directly ----
// A MOD with the given channels (sides 0, 1, 1, 0, ...), samples and patterns, every cell empty, one
// order entry per pattern; the test fills cells and samples and then calls Play.
struct Model {
  FreshModule fresh;
  MOD* m = fresh.m;
  Model(int channels, int samples, int patterns) {
    m->NoChannels = short(channels);
    m->Channels = new Channel[channels];
    for (int c = 0; c < channels; c++) {
      m->Channels[c].No = char(c);
      m->Channels[c].Pan = ((c + 1) / 2) % 2;
    }
    m->NoSamples = short(samples);
    m->Samples = new Sample[samples];
    for (int i = 0; i < samples; i++) {
      m->Samples[i].No = i;
      m->Samples[i].C4Speed = 8363;
      m->Samples[i].Volume = 64;
    }
    m->NoPatterns = short(patterns);
    m->Patterns = new Note[size_t(patterns) * 64 * channels];
    for (size_t n = 0; n < size_t(patterns) * 64 * channels; n++) m->Patterns[n] = {nullptr, -1, None, 0, 255};
    m->NoSequences = short(patterns);
    for (int p = 0; p < patterns; p++) m->SequenceTable[p] = uint8_t(p);
    m->InitialSpeed = 6;
    m->InitialTempo = 125;
    m->BuildPostTable();
  }
  Note& Cell(int p, int r, int c) { return m->Patterns[size_t(m->NoChannels) * (size_t(p) * 64 + r) + c]; }
  // Gives sample i the bytes given, looping from loopStart to its end when loopStart >= 0.
  void SetSample(int i, const std::vector<int8_t>& data, int loopStart = -1) {
    Sample& s = m->Samples[i];
    delete[] s.Data;
    s.Length = int(data.size());
    s.Data = new char[data.size()];
    if (!data.empty()) std::memcpy(s.Data, data.data(), data.size());
    s.RepeatPoint = loopStart >= 0 ? loopStart : 0;
    s.RepeatLength = loopStart >= 0 ? s.Length : 0;
  }
  // Renders the next block and returns its 2048 values.
  std::vector<short> Block() {
    m->EvalData();
    return std::vector<short>(m->Buffers->Data, m->Buffers->Data + 2048);
  }
};

// An empty vector counts as all zero.
inline bool AllZero(const std::vector<short>& v) {
  for (short s : v)
    if (s) return false;
  return true;
}

// A module read by one of the two readers from a file the test wrote, released with the test.
enum class Format { Mod, S3m };
struct ReadModule {
  TempDir dir;
  FreshModule fresh;
  MOD* m = fresh.m;
  bool ok = false;
  ReadModule(const Bytes& file, Format format) {
    ok = format == Format::Mod ? m->LoadMOD(dir.Write("song.mod", file).c_str())
                               : m->LoadS3M(dir.Write("song.s3m", file).c_str());
  }
  const Note& Cell(int p, int r, int c) const { return m->Patterns[size_t(m->NoChannels) * (p * 64 + r) + c]; }
};

}  // namespace fixtures
