// mks3m: composes the show's music and writes it as "brask.s3m" to the path it is given.
#include <cstdio>
#include <exception>

#include "tools/music/score.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mks3m <output file>\n");
    return 2;
  }
  try {
    std::vector<uint8_t> bytes = brask::writeS3M(brask::composeBrask());
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
      std::fprintf(stderr, "mks3m: cannot write %s\n", argv[1]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mks3m: %s\n", e.what());
    return 1;
  }
  return 0;
}
