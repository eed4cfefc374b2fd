// The frame captures when their files cannot be written: each kind of failure is reported once with the
// system's reason, the run notes lost output, and what can still be written is.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/output.h"
#include "platform/pc.h"
#include "tests/demo/child_process.h"
#include "tests/support/files.h"
#include "tests/support/scratch.h"

namespace {

namespace fs = std::filesystem;

struct CaptureFailure {
  const char* name;
  const char* folder;  // under the test's folder
  std::function<void(const std::string& dir)> prepare;  // what is in the way before the capture starts
  rlim_t fileLimit;        // bytes a file may hold during the first three refreshes; 0 = no limit
  std::string err;         // "DIR" stands for the capture folder
  std::set<int> frames;    // the PNGs written, of refreshes 1 to 6
  size_t hashLines;        // whole lines in hashes.txt
  bool lost;
};

std::string withDir(std::string text, const std::string& dir) {
  for (size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, dir);
  return text;
}

std::string frameName(int k) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06d.png", k);
  return name;
}

size_t wholeLines(const std::string& path) {
  if (!fs::is_regular_file(path)) return 0;
  std::string text = readText(path);
  return size_t(std::count(text.begin(), text.end(), '\n'));
}

// One screen held for six refreshes at one refresh a second, every refresh kept; a file-size limit is
// lifted after the third.
TEST(CaptureFailures, AreReportedOnceWithTheirReasonAndNotedAsLostOutput) {
  auto folder = [](const std::string& dir) { fs::create_directory(dir); };
  auto squat = [](std::vector<std::string> names) {
    return [names](const std::string& dir) {
      fs::create_directory(dir);
      for (auto& name : names) fs::create_directory(dir + "/" + name);
    };
  };
  const std::string all = "zelvo: 6 of the 6 frames kept could not be written to the frame capture DIR\n";
  CaptureFailure cases[] = {
      {"new folder", "frames", [](const std::string&) {}, 0, "", {1, 2, 3, 4, 5, 6}, 6, false},
      {"existing folder", "frames", folder, 0, "", {1, 2, 3, 4, 5, 6}, 6, false},
      {"folder is a file", "frames", [](const std::string& dir) { std::ofstream(dir) << "x"; }, 0,
       "zelvo: cannot write the frame capture DIR: Not a directory\n" + all, {}, 0, true},
      {"folder under a missing one", "missing/frames", [](const std::string&) {}, 0,
       "zelvo: cannot write the frame capture DIR: No such file or directory\n" + all, {}, 0, true},
      {"directory on a PNG", "frames", squat({"frame-000002.png"}), 0,
       "zelvo: cannot write the frame capture DIR/frame-000002.png: Is a directory\n"
       "zelvo: 1 of the 6 frames kept could not be written to the frame capture DIR\n",
       {1, 3, 4, 5, 6}, 6, true},
      {"directories on temporary names", "frames",
       squat({"frame-000002.png.part", "frame-000005.png.part"}), 0,
       "zelvo: cannot write the frame capture DIR/frame-000002.png: Is a directory\n"
       "zelvo: 2 of the 6 frames kept could not be written to the frame capture DIR\n",
       {1, 3, 4, 6}, 6, true},
      {"directory on hashes.txt", "frames", squat({"hashes.txt"}), 0,
       "zelvo: cannot write the frame capture DIR/hashes.txt: Is a directory\n", {1, 2, 3, 4, 5, 6}, 0, true},
      // 50 bytes hold two 19-byte lines of hashes.txt and no PNG; once the failed list is left, lifting
      // the limit lets the PNGs be written again but not the list.
      {"file-size limit", "frames", folder, 50,
       "zelvo: cannot write the frame capture DIR/frame-000001.png: File too large\n"
       "zelvo: cannot write the frame capture DIR/hashes.txt: File too large\n"
       "zelvo: 3 of the 6 frames kept could not be written to the frame capture DIR\n",
       {4, 5, 6}, 2, true},
  };
  for (const CaptureFailure& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = testDir("capture-failure-" + std::to_string(&c - cases)) + "/" + c.folder;
    c.prepare(dir);
    ChildResult r = runChild([&] {
      std::signal(SIGXFSZ, SIG_IGN);
      rlimit before{};
      getrlimit(RLIMIT_FSIZE, &before);
      rlimit limited{c.fileLimit, before.rlim_max};
      if (c.fileLimit && setrlimit(RLIMIT_FSIZE, &limited) != 0) return childReport("no file-size limit\n");
      {
        pc::ScreenCapture capture(dir, 1, 1);
        capture.show(0, pc::Screen{2, 2, 16, std::vector<uint8_t>(8, 0x5A)});
        capture.catchUp(3 * kTimerHz);
        if (c.fileLimit) setrlimit(RLIMIT_FSIZE, &before);
        capture.catchUp(6 * kTimerHz);
      }
      childReport(pc::outputLost() ? "lost\n" : "kept\n");
    });
    EXPECT_TRUE(r.exitedWith(0)) << r.status;
    EXPECT_EQ(r.err, withDir(c.err, dir));
    EXPECT_EQ(r.report, c.lost ? "lost\n" : "kept\n");
    std::set<int> written;
    for (int k = 1; k <= 6; k++)
      if (fs::is_regular_file(dir + "/" + frameName(k))) written.insert(k);
    EXPECT_EQ(written, c.frames) << "the PNGs written";
    EXPECT_EQ(wholeLines(dir + "/hashes.txt"), c.hashLines) << "whole lines in hashes.txt";
    std::error_code ec;
    for (auto& entry : fs::directory_iterator(dir, ec))
      EXPECT_FALSE(entry.is_regular_file() && entry.path().extension() == ".part") << entry.path();
  }
}

}  // namespace
