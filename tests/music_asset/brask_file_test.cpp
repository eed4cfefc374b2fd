// Layout of the generated brask.s3m: the header fields other players need, parapointers that find
// every part inside the file without overlaps, orders padded to an even count, sample flags and
// loops, well-formed patterns, and the song's length.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "tests/music_asset/s3m_view.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace {

const s3mview::File& brask() {
  static const s3mview::File file = s3mview::read(BRASK_S3M_PATH);
  return file;
}

TEST(BraskFile, HeaderFields) {
  const auto& f = brask();
  EXPECT_EQ(f.text(0, 5), "brask");
  EXPECT_EQ(f.u8(28), 0x1A);
  EXPECT_EQ(f.u8(29), 16);
  EXPECT_EQ(f.text(44, 4), "SCRM");
  EXPECT_EQ(f.sampleFormat, 1);  // signed samples
  EXPECT_EQ(f.speed, 6);
  EXPECT_EQ(f.tempo, 125);       // the tempo the show's player starts with anyway
  EXPECT_EQ(f.globalVolume, 64);
  EXPECT_NE(f.masterVolume & 0x80, 0);  // stereo
  EXPECT_EQ(f.u8(53), 0);        // no panning table follows
  // Twelve channels, alternately on the left (0-7) and the right (8-15), each setting used once.
  std::array<bool, 16> used{};
  for (size_t c = 0; c < 32; c++) {
    int s = f.channelSettings[c];
    if (c >= 12) { EXPECT_EQ(s, 255) << c; continue; }
    ASSERT_LT(s, 16) << c;
    EXPECT_EQ(s >= 8, c % 2 == 1) << c;
    EXPECT_FALSE(used[size_t(s)]) << c;
    used[size_t(s)] = true;
  }
}

TEST(BraskFile, OrdersArePaddedToAnEvenCount) {
  const auto& f = brask();
  EXPECT_EQ(f.orderCount % 2, 0);
  ASSERT_GE(f.orderCount, f.patternCount + 1);
  for (int o = 0; o < f.orderCount; o++) {
    EXPECT_EQ(f.orders[size_t(o)], o < f.patternCount ? o : 255) << o;
  }
}

TEST(BraskFile, PartsLieInsideTheFileWithoutOverlapping) {
  const auto& f = brask();
  std::vector<std::pair<size_t, size_t>> parts;  // [begin, end)
  size_t tables = 96 + size_t(f.orderCount) + 2 * size_t(f.sampleCount + f.patternCount);
  parts.push_back({0, tables});
  for (const auto& s : f.samples) {
    parts.push_back({s.headerAt, s.headerAt + 80});
    if (s.length > 0) parts.push_back({s.dataAt, s.dataAt + s.length});
  }
  for (const auto& p : f.patterns) parts.push_back({p.at, p.at + p.packedLength});
  std::sort(parts.begin(), parts.end());
  for (size_t i = 0; i < parts.size(); i++) {
    EXPECT_LE(parts[i].second, f.bytes.size()) << "part at " << parts[i].first;
    EXPECT_EQ(parts[i].first % 16, 0u) << "part at " << parts[i].first;
    if (i > 0) {
      EXPECT_LE(parts[i - 1].second, parts[i].first) << "overlap at " << parts[i].first;
    }
  }
}

TEST(BraskFile, SamplesAreSignedBytesWithSoundLoops) {
  const auto& f = brask();
  ASSERT_GE(f.sampleCount, 8);
  int looping = 0;
  for (const auto& s : f.samples) {
    EXPECT_EQ(s.type, 1);
    EXPECT_EQ(s.tag, "SCRS");
    EXPECT_EQ(s.pack, 0);
    EXPECT_EQ(s.flags & ~1, 0);  // mono, 8-bit; bit 0 is the loop
    EXPECT_LE(s.volume, 64);
    EXPECT_GT(s.length, 0u);
    EXPECT_LE(s.length, 64000u);
    EXPECT_GE(s.c4Speed, 8000u);
    EXPECT_LE(s.c4Speed, 65535u);
    if (s.flags & 1) {
      looping++;
      EXPECT_LT(s.loopStart + 1, s.loopEnd);
      EXPECT_EQ(s.loopEnd, s.length);
    } else {
      EXPECT_EQ(s.loopStart, 0u);
      EXPECT_EQ(s.loopEnd, 0u);
    }
  }
  EXPECT_GE(looping, 4);  // bass, lead and the pads sustain
}

TEST(BraskFile, PatternsAreWellFormed) {
  const auto& f = brask();
  for (size_t p = 0; p < f.patterns.size(); p++) {
    const auto& pattern = f.patterns[p];
    EXPECT_EQ(pattern.packedLength, pattern.bytesRead) << p;
    for (const auto& row : pattern.rows)
      for (size_t c = 0; c < row.size(); c++) {
        const auto& cell = row[c];
        if (c >= 12) { EXPECT_FALSE(cell.startsNote() || cell.command != 0) << p; continue; }
        if (cell.note < 254) {
          EXPECT_LE(cell.note & 15, 11) << p;
          EXPECT_LE(cell.note >> 4, 8) << p;
          EXPECT_GE(cell.instrument, 1) << p;  // every note names its instrument
        }
        EXPECT_LE(cell.instrument, f.sampleCount) << p;
        EXPECT_TRUE(cell.volume <= 64 || cell.volume == 255) << p;
        EXPECT_TRUE(cell.command == 0 || cell.command == 22) << p;  // only global volume is used
        if (cell.command == 22) {
          EXPECT_LE(cell.info, 64) << p;
        }
      }
  }
}

TEST(BraskFile, LastsAbout270Seconds) {
  double length = 0;
  auto rows = s3mview::play(brask(), &length);
  EXPECT_GT(length, 265.0);
  EXPECT_LT(length, 285.0);
  EXPECT_EQ(rows.size(), size_t(brask().patternCount) * 64);
}

// The generator writes the same bytes every time (and in every build).
TEST(BraskFile, TheGeneratorIsDeterministic) {
  std::string path = testDir("brask") + "/again.s3m";
  ASSERT_EQ(std::system((std::string("'") + MKS3M_PATH + "' '" + path + "'").c_str()), 0);
  s3mview::File again = s3mview::read(path);
  EXPECT_TRUE(again.bytes == brask().bytes);
}

// openmpt123 loads the file, finds what we wrote and reports nothing amiss; it renders sound.
TEST(BraskFile, AnIndependentPlayerAcceptsIt) {
  if (!onPath("openmpt123")) GTEST_SKIP() << "openmpt123 not installed";
  std::string command = std::string("openmpt123 --info '") + BRASK_S3M_PATH + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string out;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, n);
  std::string lower = out;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  EXPECT_EQ(lower.find("warn"), std::string::npos) << out;
  EXPECT_EQ(lower.find("error"), std::string::npos) << out;
  EXPECT_NE(out.find("s3m (Scream Tracker 3)"), std::string::npos) << out;
  EXPECT_NE(out.find("Channels...: 12"), std::string::npos) << out;
  EXPECT_NE(out.find("Samples....: " + std::to_string(brask().sampleCount)), std::string::npos) << out;
  EXPECT_NE(out.find("Duration...: 04:3"), std::string::npos) << out;

  // Ten seconds from the first downbeat on, rendered as 16-bit stereo: loud, and not clipped flat.
  std::string render = std::string("openmpt123 --batch --quiet --stdout --no-float --samplerate 44100 --seek 20 "
                                   "--end-time 30 '") + BRASK_S3M_PATH + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> audio(popen(render.c_str(), "r"), pclose);
  ASSERT_TRUE(audio);
  std::vector<int16_t> pcm;
  int16_t block[4096];
  while (size_t n = fread(block, sizeof(int16_t), 4096, audio.get())) pcm.insert(pcm.end(), block, block + n);
  ASSERT_GT(pcm.size(), size_t(44100 * 2 * 9));
  double sum = 0;
  size_t full = 0;
  for (int16_t v : pcm) { sum += double(v) * v; full += (v == 32767 || v == -32768); }
  double rms = std::sqrt(sum / double(pcm.size()));
  EXPECT_GT(rms, 3000.0);
  EXPECT_LT(full, pcm.size() / 10000);
}

}  // namespace
