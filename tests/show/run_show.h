// run_show.h: runs the show binary in a folder of its own and reads back what it produced.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ShowRun {
  int exitCode = -1;      // exit status, or 128 + signal
  std::string out, err;   // standard output and error
  std::string dir;        // the folder it ran in (captures in dir/frames)
};

// A fresh folder with the show's assets (zelvo.dat, brask.s3m) copied in unless told otherwise.
std::string makeShowDir(const std::string& name, bool withScene = true, bool withMusic = true);

// Runs the show in dir with the given environment (nothing else is inherited but PATH).
// When interruptAtFrame > 0, SIGINT is sent once the capture of that frame exists.
ShowRun runShow(const std::string& dir, const std::map<std::string, std::string>& env,
                int interruptAtFrame = 0);

// The settings of a headless virtual-clock run.
std::map<std::string, std::string> headlessEnv();

// A captured frame as RGB565 pixels (width x height), empty when missing.
struct Frame {
  int width = 0, height = 0;
  std::vector<uint16_t> pixels;
};
Frame readFrame(const std::string& dir, int number);
int countFrames(const std::string& dir);
uint64_t checksum(const std::vector<uint16_t>& pixels);
std::vector<uint8_t> readFile(const std::string& path);
