// files.cpp: reading whole files and finding programs.
#include "tests/support/files.h"

#include <cstdlib>
#include <fstream>

namespace {

template <typename Bytes>
Bytes readWhole(const std::string& path) {
  // Opening at the end lets tellg give the size for a single allocation, hence the seekg back to 0
  // before the read.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  Bytes bytes(size_t(in.tellg()), 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  // A read that comes up short leaves zeros at the tail; cutting to gcount drops them.
  bytes.resize(size_t(in.gcount()));
  return bytes;
}

}  // namespace

std::string readText(const std::string& path) { return readWhole<std::string>(path); }

std::vector<uint8_t> readFile(const std::string& path) { return readWhole<std::vector<uint8_t>>(path); }

bool onPath(const char* program) {
  std::string cmd = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}
