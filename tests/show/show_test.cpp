// The whole show, run as its viewers would see and hear it: headless, on the virtual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "demo/pixel.h"
#include "demo/timeline.h"
#include "run_show.h"

namespace {

// Tests that look at the screen through the captures' list of refreshes write only the first PNG.
const char* const kOnlyTheFirst = "1000000";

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

TEST(Show, WithoutSoundEveryEntryIsOneSecondLateAndTheCreditsEndIt) {
  std::string dir = makeShowDir("nosound");
  auto env = headlessEnv();
  env["ZELVO_SOUND_CARD"] = "none";
  env["ZELVO_FPS"] = "10";
  env["ZELVO_CAPTURE_EVERY"] = kOnlyTheFirst;
  ShowRun run = runShow(dir, env);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("Sound couldn't initialize. Oh well.\n"), std::string::npos) << run.out;
  std::vector<Refresh> refreshes = readRefreshes(dir + "/frames");
  // 20.1 s of opening, the timeline, 15 s of credits, at 10 refreshes a second. Each entry ends on the
  // first frame a second after its time; where that falls on a frame boundary the phase of the frames
  // decides, so allow one frame per entry.
  int expected = 201 + silentTimelineFrames(10) + 151;
  EXPECT_NEAR(double(refreshes.size()), expected, 84);
  std::vector<ScreenRun> runs = runsOf(refreshes);
  ASSERT_GE(runs.size(), 5u);
  EXPECT_EQ(runs.back().hash, pictureHash(creditsData));
  // Nothing is drawn before the first entry, taken one second into the timeline: the white frame of
  // 20.05 s stays for 1.05 s, then comes the flash.
  EXPECT_EQ(runs[1].hash, pictureHash(titleData));
  EXPECT_EQ(runs[2].hash, filledHash(0xFFFF));
  EXPECT_NEAR(double(runs[2].length), 11, 1);
  EXPECT_EQ(runs[3].hash, filledHash(31 * 2113));
}

TEST(Show, MissingMusicPlaysSilentlyWithLateCuts) {
  std::string dir = makeShowDir("nomusic", true, false);
  auto env = headlessEnv();
  env["ZELVO_FPS"] = "20";
  env["ZELVO_CAPTURE_EVERY"] = "20";
  ShowRun run = runShow(dir, env);
  EXPECT_EQ(run.exitCode, 0);
  size_t refreshes = readRefreshes(dir + "/frames").size();
  int expected = 402 + silentTimelineFrames(20) + 301;
  EXPECT_NEAR(double(refreshes), expected, 20);
  EXPECT_EQ(countFrames(dir), int((refreshes + 19) / 20));  // every 20th from the first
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
  // 1 s into the title wait, and about 5 s into the timeline.
  struct { const char* name; size_t refreshes; } cases[] = {{"title", 60}, {"timeline", 1500}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = makeShowDir(std::string("sigint-") + c.name);
    auto env = headlessEnv();
    env["ZELVO_CAPTURE_EVERY"] = kOnlyTheFirst;
    ShowRun run = runShow(dir, env, [&] { return readRefreshes(dir + "/frames").size() >= c.refreshes; });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find("Oops"), std::string::npos);
  }
}

TEST(Show, ControlCDuringTheCreditsEndsWithCodeOne) {
  std::string dir = makeShowDir("sigint-credits");
  auto env = headlessEnv();
  env["ZELVO_FPS"] = "2";  // the timeline's frames are few: the run is mostly sound
  env["ZELVO_CAPTURE_EVERY"] = kOnlyTheFirst;
  uint64_t credits = pictureHash(creditsData);
  ShowRun run = runShow(dir, env, [&] {
    std::vector<Refresh> refreshes = readRefreshes(dir + "/frames");
    return !refreshes.empty() && refreshes.back().hash == credits;
  });
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.find("Oops"), std::string::npos);
  // It was stopped in the credits, before their 15 s were over.
  std::vector<ScreenRun> runs = runsOf(readRefreshes(dir + "/frames"));
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(runs.back().hash, credits);
  EXPECT_LT(runs.back().length, 15u * 2);
}

// The WAV on a full device and a capture folder that is a file: the show still plays to its end, says
// once for each what it could not write, and ends with status 3.
TEST(Show, OutputThatCannotBeWrittenIsReportedAndTheRunEndsWithStatusThree) {
  std::string dir = makeShowDir("lost-output");
  std::string notAFolder = dir + "/not-a-folder";
  std::ofstream(notAFolder) << "x";
  auto env = headlessEnv();
  env["ZELVO_AUDIO"] = "wav:/dev/full";
  env["ZELVO_CAPTURE"] = notAFolder;
  env["ZELVO_CAPTURE_EVERY"] = kOnlyTheFirst;
  env["ZELVO_FPS"] = "10";
  ShowRun run = runShow(dir, env);
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "zelvo: cannot write /dev/full: No space left on device\n"
                     "zelvo: cannot write the frame capture " + notAFolder + ": Not a directory\n"
                     "zelvo: 1 of the 1 frames kept could not be written to the frame capture " +
                         notAFolder + "\n");
  EXPECT_EQ(run.out.find("Oops"), std::string::npos);
}

// Control-C keeps its status 1 when output was lost too, and the lines are said as before.
TEST(Show, ControlCKeepsItsStatusWhenOutputWasLost) {
  std::string dir = makeShowDir("lost-output-sigint");
  std::filesystem::create_directory(dir + "/frames/hashes.txt");
  auto env = headlessEnv();
  env["ZELVO_AUDIO"] = "wav:/dev/full";
  env["ZELVO_CAPTURE_EVERY"] = kOnlyTheFirst;
  ShowRun run = runShow(dir, env, [&] { return countFrames(dir) >= 1; });
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "zelvo: cannot write /dev/full: No space left on device\n"
                     "zelvo: cannot write the frame capture " + dir + "/frames/hashes.txt: Is a directory\n");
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

// The flash level a screen shows, -1 when it is no flash.
int flashLevel(uint64_t hash) {
  static const std::map<uint64_t, int> levels = [] {
    std::map<uint64_t, int> m;
    for (int level = 0; level <= 31; level++) m[filledHash(pixel(level * 2113))] = level;
    return m;
  }();
  auto found = levels.find(hash);
  return found == levels.end() ? -1 : found->second;
}

TEST(Show, FlashAndCutsFollowTheNotesOfTheFourthChannel) {
  std::string dir = makeShowDir("sparsebeat", true, false);
  auto module = sparseBeatModule();
  std::ofstream(dir + "/brask.s3m", std::ios::binary)
      .write(reinterpret_cast<const char*>(module.data()), std::streamsize(module.size()));
  auto env = headlessEnv();
  env["ZELVO_CAPTURE_EVERY"] = kOnlyTheFirst;
  // The opening, then 12 s of the timeline.
  ShowRun run = runShow(dir, env, refreshesReached(dir, kOpeningRefreshes + 720));
  EXPECT_EQ(run.exitCode, 1);
  std::vector<Refresh> refreshes = readRefreshes(dir + "/frames");
  std::vector<ScreenRun> runs = runsOf(refreshes);
  ASSERT_GE(runs.size(), 4u);
  size_t start = runs[3].first;  // the timeline's first frame
  ASSERT_GE(refreshes.size(), start + 720);
  auto level = [&](size_t j) { return flashLevel(refreshes[start + j].hash); };
  // Entry 0, the flash, is taken at once (the notes counted since the music started), at full level,
  // then fades by a level per frame or so until the next note relights it.
  EXPECT_EQ(level(0), 31);
  EXPECT_EQ(level(1), 30);
  std::vector<size_t> relit;
  size_t firstOther = 0;
  for (size_t j = 1; j < 720 && !firstOther; j++) {
    if (level(j) == 31) relit.push_back(j);
    if (level(j) < 0) firstOther = j;
  }
  // Notes at 7.68 s steps of music time; the timeline starts about 20.1 s in, so the next note comes
  // about 2.9 s into the timeline and the one after about 10.6 s in: late enough to end the 10 s entry.
  ASSERT_EQ(relit.size(), 1u);
  EXPECT_NEAR(double(relit[0]), (3 * 7.68 - 20.1) * 60, 6);
  EXPECT_NEAR(double(firstOther), double(relit[0]) + 7.68 * 60, 2);
}

TEST(Show, FiguresEntryShowsThemOnWhiteThenStaysWhite) {
  std::string dir = makeShowDir("figures");
  auto env = headlessEnv();
  env["ZELVO_FPS"] = "10";
  // 120 s: 100 s of the timeline, well past the first figures.
  ShowRun run = runShow(dir, env, [&] { return readRefreshes(dir + "/frames").size() >= 1200; });
  EXPECT_EQ(run.exitCode, 1);
  std::vector<Refresh> refreshes = readRefreshes(dir + "/frames");
  std::vector<ScreenRun> runs = runsOf(refreshes);
  ASSERT_GE(runs.size(), 4u);
  // The first mode 5 entry (after the fireworks of entry 18) is the timeline's first run of mostly
  // white frames.
  auto whiteShare = [&](size_t i) {
    Frame f = readFrame(dir, int(refreshes[i].number));
    size_t n = 0;
    for (uint16_t p : f.pixels) n += p == 0xFFFF;
    return f.pixels.empty() ? 0.0 : double(n) / double(f.pixels.size());
  };
  const uint64_t white = filledHash(0xFFFF);
  size_t start = 0, end = 0;
  for (size_t i = runs[3].first; i < refreshes.size(); i++) {
    double share = whiteShare(i);
    if (!start && share > 0.5 && flashLevel(refreshes[i].hash) < 0) start = i;
    if (start && share <= 0.5) {
      end = i;
      break;
    }
  }
  ASSERT_GT(start, 0u);
  ASSERT_GT(end, start + 10);  // the entry lasts 2 s or more: 20 frames or more
  bool figureSeen = false;
  for (size_t i = start; i < start + 10; i++) figureSeen |= refreshes[i].hash != white;
  EXPECT_TRUE(figureSeen);
  // The fades are over a second after the entry began: white until the next entry.
  for (size_t i = start + 11; i < end; i++) EXPECT_EQ(refreshes[i].hash, white) << refreshes[i].number;
}

}  // namespace
