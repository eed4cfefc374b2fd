// test_folder.h: a folder of a test's own under the test temporary directory, removed when the test
// passes and kept, with its path printed, when it fails.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

struct TestFolder {
  explicit TestFolder(const std::string& name)
      : path(::testing::TempDir() + "zelvo-" + name + "-" + std::to_string(getpid())) {
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TestFolder() {
    if (::testing::Test::HasFailure())
      std::fprintf(stderr, "test files kept in %s\n", path.c_str());
    else
      std::filesystem::remove_all(path);
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  std::string path;
};
