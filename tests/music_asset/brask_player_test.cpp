// brask.s3m through the show's own module player: it loads with every channel, sample and pattern,
// plays for its whole length, counts its notes on the fourth channel in the blocks where the file
// has them, and comes out loud enough without saturating.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "music/mods3m.h"
#include "tests/music_asset/s3m_view.h"

namespace {

struct Rendered {
  std::unique_ptr<MOD> music;
  bool played = false;
  std::vector<short> sound;       // every block, interleaved stereo
  std::set<size_t> drumBlocks;    // blocks after which the fourth channel had counted notes
};

const Rendered& rendered() {
  static const Rendered r = [] {
    Rendered out;
    out.music = std::make_unique<MOD>();
    out.music->InitLoad("modfile", "quon", 1, BRASK_S3M_PATH);
    out.played = out.music->Play();
    for (size_t block = 0; out.played && out.music->Playing && block < 20000; block++) {
      out.music->EvalData();
      const short* data = out.music->Buffers->Data;
      out.sound.insert(out.sound.end(), data, data + 2048);
      if (out.music->NoChannels > 3 && out.music->Channels[3].NoteFlag.exchange(0) != 0) out.drumBlocks.insert(block);
    }
    return out;
  }();
  return r;
}

TEST(BraskPlayer, LoadsEveryPart) {
  const auto& r = rendered();
  const MOD& m = *r.music;
  s3mview::File f = s3mview::read(BRASK_S3M_PATH);
  EXPECT_EQ(std::string(m.Signature), "SCRM");
  EXPECT_EQ(m.NoChannels, 12);
  EXPECT_EQ(m.NoSamples, f.sampleCount);
  EXPECT_EQ(m.NoPatterns, f.patternCount);
  EXPECT_EQ(m.NoSequences, f.orderCount);
  EXPECT_EQ(m.InitialSpeed, 6);
  EXPECT_EQ(m.InitialTempo, 125);
  for (int c = 0; c < m.NoChannels; c++) EXPECT_EQ(m.Channels[c].Pan, c % 2) << c;  // left, right, ...
  for (int i = 0; i < m.NoSamples; i++) {
    EXPECT_EQ(uint32_t(m.Samples[i].Length), f.samples[size_t(i)].length) << i;
    EXPECT_EQ(m.Samples[i].RepeatLength > 0, (f.samples[size_t(i)].flags & 1) != 0) << i;
  }
  EXPECT_TRUE(r.played);
}

TEST(BraskPlayer, PlaysForTheWholeSongAndStops) {
  const auto& r = rendered();
  double length = 0;
  s3mview::play(s3mview::read(BRASK_S3M_PATH), &length);
  double seconds = double(r.sound.size() / 2) / 44100.0;
  EXPECT_FALSE(r.music->Playing);
  EXPECT_NEAR(seconds, length, 0.05);
}

TEST(BraskPlayer, CountsTheFourthChannelsNotesWhereTheFileHasThem) {
  const auto& r = rendered();
  std::set<size_t> expected;
  s3mview::File f = s3mview::read(BRASK_S3M_PATH);
  for (const auto& row : s3mview::play(f))
    if ((*row.cells)[3].startsNote()) expected.insert(size_t(std::llround(row.seconds * 44100)) / 1024);
  EXPECT_EQ(r.drumBlocks, expected);
}

TEST(BraskPlayer, LoudWithoutSaturating) {
  const auto& r = rendered();
  ASSERT_GT(r.sound.size(), size_t(44100 * 2 * 60));
  size_t saturated = 0;
  for (short v : r.sound) saturated += (v == 32767 || v == -32768);
  EXPECT_LT(saturated, r.sound.size() / 100000);
  // Root mean square of ten seconds from the first downbeat, each side.
  for (size_t side = 0; side < 2; side++) {
    double sum = 0;
    size_t from = size_t(20.2 * 44100) * 2, to = size_t(30.2 * 44100) * 2;
    for (size_t i = from + side; i < to; i += 2) sum += double(r.sound[i]) * r.sound[i];
    EXPECT_GT(std::sqrt(sum / double((to - from) / 2)), 2500.0) << side;
  }
}

}  // namespace
