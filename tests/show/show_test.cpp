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
