// run_show.h: runs the show binary in a folder of its own and reads back what it produced.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "demo/pixel.h"
#include "tests/support/files.h"

struct ShowRun {
  int exitCode = -1;      // exit status, or 128 + signal
  std::string out, err;   // standard output and error
  std::string dir;        // the folder it ran in (captures in dir/frames)
};

// A fresh folder of the running test (see testDir) with the show's assets (zelvo.dat, brask.s3m) copied
// in unless told otherwise.
std::string makeShowDir(const std::string& name, bool withScene = true, bool withMusic = true);
// The same at a path of the caller's choosing.
void fillShowDir(const std::string& dir, bool withScene = true, bool withMusic = true);

// Runs the show in dir with the given environment (nothing else is inherited but PATH). The show is
// killed if the test process dies first, or if this is left early by an exception.
// When interruptAtFrame > 0, SIGINT is sent once the capture of that frame exists.
ShowRun runShow(const std::string& dir, const std::map<std::string, std::string>& env,
                int interruptAtFrame = 0);
// The same, sending SIGINT once interruptWhen() is true (it is asked every few milliseconds).
ShowRun runShow(const std::string& dir, const std::map<std::string, std::string>& env,
                const std::function<bool()>& interruptWhen);

// The refreshes of the opening at 60 a second: 0.05 s of white, the title's 20 s, 0.05 s of white.
constexpr size_t kOpeningRefreshes = 1206;
// True once the captures in dir/frames have seen count refreshes: a moment to send SIGINT at.
std::function<bool()> refreshesReached(const std::string& dir, size_t count);

// The settings of a headless virtual-clock run.
std::map<std::string, std::string> headlessEnv();

// A captured frame as RGB565 pixels (width x height), empty when missing.
struct Frame {
  int width = 0, height = 0;
  std::vector<uint16_t> pixels;
};
Frame readFrame(const std::string& dir, int number);
int countFrames(const std::string& dir);

// The refreshes of the display clock that the captures in framesDir saw, from its hashes.txt (whole
// lines only): refresh k is the screen at k / ZELVO_FPS seconds; hash is the screen's hash.
struct Refresh {
  uint64_t number = 0;
  uint64_t hash = 0;
};
std::vector<Refresh> readRefreshes(const std::string& framesDir);
// The hash of a captured 320x200 screen showing picture, or filled with one value.
uint64_t pictureHash(const pixel* picture);
uint64_t filledHash(pixel value);
// Runs of equal screens, in order.
struct ScreenRun {
  uint64_t hash = 0;
  size_t first = 0, length = 0;  // indices into the refreshes
};
std::vector<ScreenRun> runsOf(const std::vector<Refresh>& refreshes);
