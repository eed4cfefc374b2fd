// xserver.cpp: starting and stopping Xvfb, and reading XWD files.
#include "tests/support/xserver.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

VirtualX::VirtualX() {
  int fds[2];
  if (pipe(fds) != 0) return;
  // Taken before the fork so that the child can compare: if the parent dies before prctl takes
  // effect, no death signal comes, and a changed getppid tells the child to exit.
  pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    close(fds[0]);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(127);
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
           "-nolisten", "unix", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's write end closed, a child that exits early gives end of file on the pipe, so
  // the wait ends with no display instead of running to the timeout.
  close(fds[1]);
  // The server writes its number to the pipe once it accepts clients.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

VirtualX::~VirtualX() {
  // pid_ is still -1 when the pipe or the fork failed, and kill with -1 would signal every process
  // the user may reach.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

bool readXwd(const std::vector<uint8_t>& b, Photo* photo) {
  if (b.size() < 100) return false;
  uint32_t headerSize = be32(b, 0), format = be32(b, 8), width = be32(b, 16), height = be32(b, 20);
  uint32_t byteOrder = be32(b, 28), bitsPerPixel = be32(b, 44), bytesPerLine = be32(b, 48);
  uint32_t masks[3] = {be32(b, 56), be32(b, 60), be32(b, 64)};
  uint32_t colours = be32(b, 76);
  if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24) || width == 0 || height == 0) return false;
  // Each mask needs a set bit, since __builtin_ctz below is undefined for zero.
  for (uint32_t m : masks)
    if (m == 0) return false;
  size_t bytes = bitsPerPixel / 8;
  size_t data = size_t(headerSize) + size_t(colours) * 12;  // each colour entry is 12 bytes
  // Rows may end in padding, so bytesPerLine can exceed the pixels' bytes; checking the total here
  // keeps the pixel reads below inside b.
  if (bytesPerLine < width * bytes || b.size() < data + size_t(bytesPerLine) * height) return false;
  photo->width = int(width);
  photo->height = int(height);
  photo->pixels.resize(size_t(width) * height);
  for (size_t y = 0; y < height; y++) {
    for (size_t x = 0; x < width; x++) {
      const uint8_t* p = &b[data + y * bytesPerLine + x * bytes];
      uint32_t v = 0;
      for (size_t k = 0; k < bytes; k++) {
        size_t shift = byteOrder == 0 ? 8 * k : 8 * (bytes - 1 - k);  // 0: least significant first
        v |= uint32_t(p[k]) << shift;
      }
      uint32_t rgb = 0;
      // The masks run red, green, blue: with 0xFF0000, 0xFF00 and 0xFF, v = 0x123456 builds 0x12,
      // 0x1234, then 0x123456.
      for (uint32_t m : masks) rgb = rgb << 8 | (v & m) >> __builtin_ctz(m);
      photo->pixels[y * width + x] = rgb;
    }
  }
  return true;
}
