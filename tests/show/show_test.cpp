// The whole show, run as its viewers would see and hear it: headless, on the virtual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "demo/pixel.h"
#include "demo/timeline.h"
#include "run_show.h"

namespace {

bool allPixels(const Frame& f, uint16_t value) {
  if (f.pixels.empty()) return false;
  for (uint16_t p : f.pixels)
    if (p != value) return false;
  return true;
}

bool samePicture(const Frame& f, const pixel* picture) {
  return f.width == 320 && f.height == 200 &&
         std::memcmp(f.pixels.data(), picture, 64000 * sizeof(pixel)) == 0;
}

// Frames of the timeline when no note is ever counted, at fps frames per second: every entry is
// left on the first frame a second after its time.
int silentTimelineFrames(int fps) {
  Timeline line;
  int frames = 0;
  for (int j = 0; !line.ended; j++) {
    line.step(double(j) / fps, 0);
    if (!line.ended) frames++;
  }
  return frames;
}

TEST(Show, OpeningShowsWhiteTitleWhiteThenTheFirstFlash) {
  std::string dir = makeShowDir("opening");
  auto env = headlessEnv();
  ShowRun run = runShow(dir, env, 12);
  EXPECT_EQ(run.exitCode, 1);  // stopped by Control-C
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(allPixels(readFrame(dir, 1), 0xFFFF));
  EXPECT_TRUE(samePicture(readFrame(dir, 2), titleData));
  EXPECT_TRUE(allPixels(readFrame(dir, 3), 0xFFFF));
  // Notes have been counted since the music started, so entry 0 (the flash) comes at once.
  EXPECT_TRUE(allPixels(readFrame(dir, 4), 0xFFDF));
}

TEST(Show, WithoutSoundEveryEntryIsOneSecondLateAndTheCreditsEndIt) {
  std::string dir = makeShowDir("nosound");
  auto env = headlessEnv();
  env["ZELVO_SOUND_CARD"] = "none";
  env["ZELVO_FPS"] = "10";
  ShowRun run = runShow(dir, env);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("Sound couldn't initialize. Oh well.\n"), std::string::npos) << run.out;
  int frames = countFrames(dir);
  // White, title, white, the timeline, the credits.
  // Each entry ends on the first frame a second after its time; where that falls on a frame boundary
  // the phase of the frames decides, so allow one frame per entry.
  int expected = 3 + silentTimelineFrames(10) + 1;
  EXPECT_NEAR(frames, expected, 84);
  EXPECT_TRUE(samePicture(readFrame(dir, frames), creditsData));
  // Nothing is drawn before the first entry, taken one second into the timeline.
  for (int k = 4; k < 4 + 9; k++) EXPECT_TRUE(allPixels(readFrame(dir, k), 0xFFFF)) << k;
  EXPECT_TRUE(allPixels(readFrame(dir, 4 + 11), 0xFFDF));
}

TEST(Show, PlaysToTheEndWithSound) {
  std::string dir = makeShowDir("sound");
  auto env = headlessEnv();
  env["ZELVO_AUDIO"] = "wav:" + dir + "/show.wav";
  env["ZELVO_CAPTURE_EVERY"] = "60";
  ShowRun run = runShow(dir, env);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.err, "");
  std::vector<uint8_t> wav = readFile(dir + "/show.wav");
  ASSERT_GT(wav.size(), 44u);
  double secondsPlayed = double(wav.size() - 44) / (44100 * 4);
  int frames = countFrames(dir) * 60;
  // 20.1 s of opening, the timeline (at least its 229.28 s, at most a second more per entry), 15 s of
  // credits.
  EXPECT_GT(secondsPlayed, 20.1 + 229.28 + 15 - 0.5);
  EXPECT_LT(secondsPlayed, 20.1 + 229.28 + 84 + 15 + 0.5);
  EXPECT_NEAR(frames / 60.0, secondsPlayed - 20.1 - 15, 2.0);
  // The first two halves are the silence put there at start-up.
  for (size_t k = 44; k < 44 + 2 * 4096; k++) ASSERT_EQ(wav[k], 0) << k;
}

TEST(Show, MissingMusicPlaysSilentlyWithLateCuts) {
  std::string dir = makeShowDir("nomusic", true, false);
  auto env = headlessEnv();
  env["ZELVO_FPS"] = "20";
  env["ZELVO_CAPTURE_EVERY"] = "20";
  ShowRun run = runShow(dir, env);
  EXPECT_EQ(run.exitCode, 0);
  int expected = 3 + silentTimelineFrames(20) + 1;
  EXPECT_NEAR(countFrames(dir), (expected + 19) / 20, 1);
}

struct FailureCase {
  const char* name;
  bool withScene;
  const char* cutScene;  // "" = leave the scene file whole
  std::map<std::string, std::string> env;
  const char* out;
  const char* err;
  bool displayTouched;
};

TEST(Show, FailuresEndWithTheirMessages) {
  FailureCase cases[] = {
      {"noblaster", true, "", {{"BLASTER", ""}},
       "Install sound software, silly. (BLASTER environment string not set)\n", "", false},
      {"novbe", true, "", {{"ZELVO_VIDEO_CARD", "novbe"}}, "",
       "Oops: vidOpen(): No compatible video mode.\n", false},
      {"noscene", false, "", {}, "", "Oops: zelvo.dat: cannot be opened\n", true},
      {"cutscene", true, "cut", {}, "", "zelvo.dat", true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = makeShowDir(c.name, c.withScene);
    if (std::string(c.cutScene) == "cut") {
      auto bytes = readFile(dir + "/zelvo.dat");
      std::filesystem::resize_file(dir + "/zelvo.dat", bytes.size() - 1000);
    }
    auto env = headlessEnv();
    for (auto& [k, v] : c.env) {
      if (v.empty()) env.erase(k);
      else env[k] = v;
    }
    ShowRun run = runShow(dir, env);
    EXPECT_EQ(run.exitCode, 1);
    if (*c.out) {
      EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    }
    if (std::string(c.err) == "zelvo.dat") {
      EXPECT_EQ(run.err.rfind("Oops: zelvo.dat", 0), 0u) << run.err;
    } else {
      EXPECT_EQ(run.err, c.err);
    }
    EXPECT_EQ(countFrames(dir) > 0, c.displayTouched);
  }
}

TEST(Show, ControlCEndsTheShowOnceWithNothingPrinted) {
  struct { const char* name; int frame; } cases[] = {{"title", 2}, {"timeline", 200}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = makeShowDir(std::string("sigint-") + c.name);
    ShowRun run = runShow(dir, headlessEnv(), c.frame);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find("Oops"), std::string::npos);
  }
}

}  // namespace

namespace {

// A 4-channel MOD whose only note is on the fourth channel at row 0 of its one pattern: at speed 6 and
// 125 BPM a note every 64 x 0.12 = 7.68 s, the song long enough for the whole show.
std::vector<uint8_t> sparseBeatModule() {
  std::vector<uint8_t> m(20, 0);
  auto put16be = [&](int v) { m.push_back(uint8_t(v >> 8)); m.push_back(uint8_t(v)); };
  for (int s = 0; s < 31; s++) {
    m.insert(m.end(), 22, 0);
    put16be(s == 0 ? 16 : 0);  // length in words
    m.push_back(0);            // finetune
    m.push_back(s == 0 ? 64 : 0);
    put16be(0);                // loop start
    put16be(s == 0 ? 16 : 1);  // loop length
  }
  m.push_back(60);  // song length
  m.push_back(127);
  for (int o = 0; o < 128; o++) m.push_back(0);
  for (char c : std::string("M.K.")) m.push_back(uint8_t(c));
  for (int row = 0; row < 64; row++)
    for (int ch = 0; ch < 4; ch++) {
      bool note = row == 0 && ch == 3;
      m.push_back(note ? uint8_t(428 >> 8) : 0);
      m.push_back(note ? uint8_t(428 & 0xFF) : 0);
      m.push_back(note ? 0x10 : 0);
      m.push_back(0);
    }
  for (int i = 0; i < 32; i++) m.push_back(i < 16 ? 0x40 : 0xC0);
  return m;
}

int flashLevel(const Frame& f) {
  if (f.pixels.empty()) return -1;
  uint16_t p = f.pixels[0];
  if (p % 2113 != 0 || p / 2113 > 31 || !allPixels(f, p)) return -1;
  return p / 2113;
}

TEST(Show, FlashAndCutsFollowTheNotesOfTheFourthChannel) {
  std::string dir = makeShowDir("sparsebeat", true, false);
  auto module = sparseBeatModule();
  std::ofstream(dir + "/brask.s3m", std::ios::binary)
      .write(reinterpret_cast<const char*>(module.data()), std::streamsize(module.size()));
  ShowRun run = runShow(dir, headlessEnv(), 720);
  EXPECT_EQ(run.exitCode, 1);
  // Entry 0, the flash, is taken at once (the notes counted since the music started), at full level,
  // then fades by a level per frame or so until the next note relights it.
  EXPECT_EQ(flashLevel(readFrame(dir, 4)), 31);
  EXPECT_EQ(flashLevel(readFrame(dir, 5)), 30);
  std::vector<int> relit;
  int firstOther = 0;
  for (int k = 5; k <= 720 && !firstOther; k++) {
    int level = flashLevel(readFrame(dir, k));
    if (level == 31) relit.push_back(k);
    if (level < 0) firstOther = k;
  }
  // Notes at 7.68 s steps of music time; the timeline starts about 20.1 s in, so the next note comes
  // about 2.9 s into the timeline and the one after about 10.6 s in: late enough to end the 10 s entry.
  ASSERT_EQ(relit.size(), 1u);
  EXPECT_NEAR(relit[0], 4 + (3 * 7.68 - 20.1) * 60, 6);
  EXPECT_NEAR(firstOther, relit[0] + 7.68 * 60, 2);
}

TEST(Show, FiguresEntryShowsThemOnWhiteThenStaysWhite) {
  std::string dir = makeShowDir("figures");
  auto env = headlessEnv();
  env["ZELVO_FPS"] = "10";
  ShowRun run = runShow(dir, env, 1000);
  EXPECT_EQ(run.exitCode, 1);
  // The first mode 5 entry (after the fireworks of entry 18) is the first run of mostly white frames.
  auto whiteShare = [](const Frame& f) {
    size_t n = 0;
    for (uint16_t p : f.pixels) n += p == 0xFFFF;
    return f.pixels.empty() ? 0.0 : double(n) / double(f.pixels.size());
  };
  int start = 0, end = 0;
  for (int k = 40; k <= 1000; k++) {
    double share = whiteShare(readFrame(dir, k));
    if (!start && share > 0.5 && flashLevel(readFrame(dir, k)) < 0) start = k;
    if (start && share <= 0.5) {
      end = k;
      break;
    }
  }
  ASSERT_GT(start, 0);
  ASSERT_GT(end, start + 10);  // the entry lasts 2 s or more: 20 frames or more
  bool figureSeen = false;
  for (int k = start; k < start + 10; k++) figureSeen |= !allPixels(readFrame(dir, k), 0xFFFF);
  EXPECT_TRUE(figureSeen);
  // The fades are over a second after the entry began: white until the next entry.
  for (int k = start + 11; k < end; k++) EXPECT_TRUE(allPixels(readFrame(dir, k), 0xFFFF)) << k;
}

}  // namespace

namespace {

// What the show looks and sounds like, frame by frame at fixed virtual times and sample by sample.
// When a change to an effect, a picture, the scenes or the music is meant, run this test, check the
// captures and the sound by eye and ear, and take the new values from its failure message.
// The scene file is made by the build's own compiler, and GCC and Clang compute a few of the scene
// design's values to a different last bit, so each has its own frames.
#if defined(__clang__)
constexpr uint64_t kGoldenFrames = 0x295090fec6d8b8b5;
#else
constexpr uint64_t kGoldenFrames = 0x50a811098a8b920c;
#endif
constexpr uint64_t kGoldenSound = 0x6f563ae8bd732810;

uint64_t hashBytes(const uint8_t* data, size_t n, uint64_t h = 1469598103934665603ull) {
  for (size_t i = 0; i < n; i++) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

TEST(Show, GoldenRun) {
  std::string dir = makeShowDir("golden");
  auto env = headlessEnv();
  env["ZELVO_AUDIO"] = "wav:" + dir + "/show.wav";
  env["ZELVO_CAPTURE_EVERY"] = "600";
  ShowRun run = runShow(dir, env);
  ASSERT_EQ(run.exitCode, 0);
  uint64_t frames = 1469598103934665603ull;
  int count = countFrames(dir);
  for (int k = 0; k < count; k++) {
    Frame f = readFrame(dir, 1 + 600 * k);
    ASSERT_FALSE(f.pixels.empty()) << k;
    frames = hashBytes(reinterpret_cast<const uint8_t*>(f.pixels.data()), f.pixels.size() * 2, frames);
  }
  std::vector<uint8_t> wav = readFile(dir + "/show.wav");
  uint64_t sound = hashBytes(wav.data(), wav.size());
  EXPECT_EQ(frames, kGoldenFrames) << "frames: 0x" << std::hex << frames << " (" << std::dec << count
                                   << " captures)";
  EXPECT_EQ(sound, kGoldenSound) << "sound: 0x" << std::hex << sound << " (" << std::dec << wav.size()
                                 << " bytes)";
}

}  // namespace

namespace {

// The last entries at 5 frames a second: the white screen (5 s), the figures (5 s), then the credits.
TEST(Show, EndsWithWhiteScreenFiguresAndCredits) {
  std::string dir = makeShowDir("ending");
  auto env = headlessEnv();
  env["ZELVO_FPS"] = "5";
  ShowRun run = runShow(dir, env);
  ASSERT_EQ(run.exitCode, 0);
  int last = countFrames(dir);
  ASSERT_TRUE(samePicture(readFrame(dir, last), creditsData));
  // Back from the credits to the last frame of the last scene entry, which is not white.
  int k = last - 1;
  std::vector<Frame> ending;
  for (; k > 3; k--) {
    Frame f = readFrame(dir, k);
    size_t white = 0;
    for (uint16_t p : f.pixels) white += p == 0xFFFF;
    if (white * 2 < f.pixels.size()) break;
    ending.insert(ending.begin(), std::move(f));
  }
  // 5 s of white screen, then 5 s of figures that fade in and out on white, each at least 25 frames.
  ASSERT_GE(ending.size(), 50u);
  for (size_t i = 0; i < 25; i++) EXPECT_TRUE(allPixels(ending[i], 0xFFFF)) << i;
  size_t figures = 0;
  for (size_t i = 25; i < ending.size(); i++) figures += !allPixels(ending[i], 0xFFFF);
  EXPECT_GT(figures, 0u);
  for (size_t i = ending.size() - 10; i < ending.size(); i++) EXPECT_TRUE(allPixels(ending[i], 0xFFFF)) << i;
}

}  // namespace
