// scratch.cpp: scratch folders, and the GoogleTest listener that ends those of each test.
#include "tests/support/scratch.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

ScratchDir::ScratchDir(const std::string& name) : maker_(getpid()) {
  std::string pattern = (fs::temp_directory_path() / ("zelvo-" + name + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder " + pattern);
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  if (kept_ || getpid() != maker_) return;
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void ScratchDir::keep() {
  if (!kept_) std::fprintf(stderr, "kept %s\n", path_.c_str());
  kept_ = true;
}

namespace {

// Holds the folders made during each test and ends them with it; those made outside a test stay to the
// end of the program (GoogleTest deletes its listeners at the exit, and what is left goes then).
class ScratchOwner : public ::testing::EmptyTestEventListener {
 public:
  void add(std::unique_ptr<ScratchDir> dir, bool inTest) {
    (inTest ? ofTest_ : ofProgram_).push_back(std::move(dir));
  }
  void OnTestEnd(const ::testing::TestInfo& info) override { release(ofTest_, info.result()->Failed()); }
  void OnTestProgramEnd(const ::testing::UnitTest& unit) override { release(ofProgram_, unit.Failed()); }

 private:
  static void release(std::vector<std::unique_ptr<ScratchDir>>& dirs, bool failed) {
    if (failed)
      for (auto& dir : dirs) dir->keep();
    dirs.clear();
  }
  std::vector<std::unique_ptr<ScratchDir>> ofTest_, ofProgram_;
};

// The listener, appended to GoogleTest's (which then owns it) on first use.
ScratchOwner& owner() {
  static ScratchOwner* const listener = [] {
    auto* l = new ScratchOwner;
    ::testing::UnitTest::GetInstance()->listeners().Append(l);
    return l;
  }();
  return *listener;
}

}  // namespace

std::string testDir(const std::string& name) {
  auto dir = std::make_unique<ScratchDir>(name);
  std::string path = dir->path();
  owner().add(std::move(dir), ::testing::UnitTest::GetInstance()->current_test_info() != nullptr);
  return path;
}
