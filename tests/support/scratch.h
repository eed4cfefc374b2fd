// scratch.h: folders of their own under the temporary folder for what tests, fuzz targets and
// benchmarks write, so that a run leaves nothing behind.
#pragma once

#include <string>

// A fresh folder <temporary folder>/zelvo-<name>-XXXXXX, removed with all it holds when the object goes,
// unless keep() was called. Only the process that made it removes it: a forked child that exits (a death
// test's) leaves it to its parent.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // Leaves the folder in place and prints "kept <path>" to the standard error.
  void keep();

 private:
  std::string path_;
  int maker_;  // the process id
  bool kept_ = false;
};

// A scratch folder that belongs to the GoogleTest test running now: removed when that test ends having
// passed, kept with "kept <path>" printed when it failed. One made outside any test (a suite's set-up)
// belongs to the test program and goes, or stays, likewise when the program ends; in a program that runs
// no tests (a benchmark) it goes at the exit.
std::string testDir(const std::string& name);
