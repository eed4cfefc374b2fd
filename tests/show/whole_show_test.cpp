// The whole show, rendered once headless on the virtual clock at 60 frames a second with its sound, and
// read by every test here: the waits of the opening and the end, the captures against the sound, the
// ending, and the golden run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <utility>

#include "demo/pixel.h"
#include "run_show.h"

namespace {

const std::string kDir = ZELVO_WHOLE_SHOW_DIR;
constexpr int kFps = 60;
constexpr int kEvery = 60;  // one capture a second

// Renders the show into kDir, once per process.
const ShowRun& render() {
  static std::optional<ShowRun> run;
  if (!run) {
    fillShowDir(kDir);
    auto env = headlessEnv();
    env["ZELVO_AUDIO"] = "wav:" + kDir + "/show.wav";
    env["ZELVO_CAPTURE_EVERY"] = std::to_string(kEvery);
    run = runShow(kDir, env);
  }
  return *run;
}

TEST(WholeShowRender, PlaysToTheEnd) {
  const ShowRun& run = render();
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
}

class WholeShow : public ::testing::Test {
 protected:
  // Under CTest the render is a test of its own that these wait for; run by hand, they render first.
  static void SetUpTestSuite() {
    if (!std::getenv("ZELVO_WHOLE_SHOW_RENDERED")) render();
    refreshes = readRefreshes(kDir + "/frames");
    runs = runsOf(refreshes);
    wav = readFile(kDir + "/show.wav");
  }
  static std::vector<Refresh> refreshes;
  static std::vector<ScreenRun> runs;
  static std::vector<uint8_t> wav;
};

std::vector<Refresh> WholeShow::refreshes;
std::vector<ScreenRun> WholeShow::runs;
std::vector<uint8_t> WholeShow::wav;

const uint64_t kWhite = filledHash(0xFFFF);

TEST_F(WholeShow, OpeningShowsWhiteTitleWhiteThenTheFirstFlash) {
  // The screens of the opening are told apart by their hashes alone.
  ASSERT_NE(pictureHash(titleData), kWhite) << "the title and a white screen hash alike";
  ASSERT_NE(filledHash(31 * 2113), filledHash(30 * 2113)) << "two flash levels hash alike";
  ASSERT_GE(runs.size(), 5u);
  // White from the time origin until 0.05 s, the title until 20.05 s, white until 20.1 s: at 60
  // refreshes a second 3, 1200 and 3 refreshes.
  EXPECT_EQ(runs[0].hash, kWhite);
  EXPECT_EQ(runs[0].length, 3u);
  EXPECT_EQ(runs[1].hash, pictureHash(titleData));
  EXPECT_EQ(runs[1].length, 1200u);
  EXPECT_EQ(runs[2].hash, kWhite);
  EXPECT_EQ(runs[2].length, 3u);
  // Notes have been counted since the music started, so entry 0 (the flash) comes on the timeline's
  // first frame, at level 31, and fades a level on the next.
  EXPECT_EQ(runs[3].hash, filledHash(31 * 2113));
  EXPECT_EQ(runs[3].length, 1u);
  EXPECT_EQ(runs[4].hash, filledHash(30 * 2113));
}

TEST_F(WholeShow, TitleStaysUpTwentySecondsAndTheCreditsFifteen) {
  uint64_t title = pictureHash(titleData), credits = pictureHash(creditsData);
  size_t titleShown = 0;
  for (const Refresh& r : refreshes) titleShown += r.hash == title;
  EXPECT_EQ(titleShown, 20u * kFps);
  // The credits end the captures: the display is closed after them. Their 15 s are counted from the
  // refresh that first shows them, so the refresh 15 s later still does.
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.back().hash, credits);
  EXPECT_EQ(runs.back().length, 15u * kFps + 1);
  size_t creditsShown = 0;
  for (const Refresh& r : refreshes) creditsShown += r.hash == credits;
  EXPECT_EQ(creditsShown, runs.back().length);
}

TEST_F(WholeShow, PlaysToTheEndWithSound) {
  ASSERT_GT(wav.size(), 44u);
  double secondsPlayed = double(wav.size() - 44) / (44100 * 4);
  // 20.1 s of opening, the timeline (at least its 229.28 s, at most a second more per entry), 15 s of
  // credits.
  EXPECT_GT(secondsPlayed, 20.1 + 229.28 + 15 - 0.5);
  EXPECT_LT(secondsPlayed, 20.1 + 229.28 + 84 + 15 + 0.5);
  // The first two halves are the silence put there at start-up.
  for (size_t k = 44; k < 44 + 2 * 4096; k++) ASSERT_EQ(wav[k], 0) << k;
  // The sound plays from just before the display opens until just after it closes, and the captures
  // see every refresh in between: as many as the sound has frames of a 60th of a second.
  ASSERT_FALSE(refreshes.empty());
  EXPECT_NEAR(double(refreshes.size()), secondsPlayed * kFps, 1.0);
  for (size_t i = 0; i < refreshes.size(); i++)
    ASSERT_EQ(refreshes[i].number, refreshes[0].number + i) << "a refresh is missing at " << i;
}

TEST_F(WholeShow, CapturesShowTheScreenOfTheirRefresh) {
  ASSERT_FALSE(refreshes.empty());
  size_t kept = 0;
  Frame before;
  for (size_t i = 0; i < refreshes.size(); i += kEvery, kept++) {
    Frame f = readFrame(kDir, int(refreshes[i].number));
    ASSERT_EQ(f.width, kScreenWidth) << refreshes[i].number;
    ASSERT_EQ(f.height, kScreenHeight) << refreshes[i].number;
    EXPECT_EQ(pictureHash(f.pixels.data()), refreshes[i].hash) << refreshes[i].number;
    // A kept frame that differs from the one before must differ in its line too.
    if (kept > 0 && f.pixels != before.pixels) {
      EXPECT_NE(pictureHash(f.pixels.data()), pictureHash(before.pixels.data()))
          << "refresh " << refreshes[i].number << " hashes like the kept frame before it";
    }
    before = std::move(f);
  }
  EXPECT_EQ(countFrames(kDir), int(kept));
}

// The last entries: the white screen (5 s), the figures (5 s), then the credits.
TEST_F(WholeShow, EndsWithWhiteScreenFiguresAndCredits) {
  // Back from the credits: white (the figures have faded), the figures on white, then the white
  // screen, and before it the last scene entry.
  uint64_t credits = pictureHash(creditsData);
  ASSERT_GE(runs.size(), 5u);
  size_t k = runs.size() - 1;
  ASSERT_EQ(runs[k].hash, credits);
  auto whiteRun = [&](size_t& at) {
    size_t n = 0;
    while (at > 0 && runs[at - 1].hash == kWhite) n += runs[--at].length;
    return n;
  };
  auto otherRun = [&](size_t& at) {
    size_t n = 0;
    while (at > 0 && runs[at - 1].hash != kWhite && runs[at - 1].hash != credits) n += runs[--at].length;
    return n;
  };
  size_t whiteAfter = whiteRun(k);
  size_t figures = otherRun(k);
  size_t whiteScreen = whiteRun(k);
  size_t scene = otherRun(k);
  EXPECT_GE(whiteScreen, 5u * kFps);
  EXPECT_GT(figures, 0u);
  EXPECT_GE(whiteAfter, 2u * kFps);  // the fades are over well before the entry's 5 s
  EXPECT_GE(whiteScreen + figures + whiteAfter, 10u * kFps);
  EXPECT_GT(scene, 0u);
}

// What the show looks and sounds like, screen by screen at every refresh and sample by sample.
// When a change to an effect, a picture, the scenes or the music is meant, run this test, check the
// captures and the sound by eye and ear, and take the new values from its failure message.
// The scene file is made by the build's own compiler, and GCC and Clang compute a few of the scene
// design's values to a different last bit, so each has its own frames.
#if defined(__clang__)
constexpr uint64_t kGoldenFrames = 0x7c86d52bd68abd2a;
#else
constexpr uint64_t kGoldenFrames = 0x7aad90a156e4ed5e;
#endif
constexpr uint64_t kGoldenSound = 0x6f563ae8bd732810;

uint64_t hashBytes(const uint8_t* data, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; i++) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

TEST_F(WholeShow, GoldenRun) {
  std::vector<uint8_t> list = readFile(kDir + "/frames/hashes.txt");
  uint64_t frames = hashBytes(list.data(), list.size());
  uint64_t sound = hashBytes(wav.data(), wav.size());
  EXPECT_EQ(frames, kGoldenFrames) << "frames: 0x" << std::hex << frames << " (" << std::dec
                                   << refreshes.size() << " refreshes)";
  EXPECT_EQ(sound, kGoldenSound) << "sound: 0x" << std::hex << sound << " (" << std::dec << wav.size()
                                 << " bytes)";
}

}  // namespace
