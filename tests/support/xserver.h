// xserver.h: a virtual X server for the window tests, and the XWD photographs they take of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

// Xvfb on a display number of its own choosing; stopped when the object goes, and also when the test
// process dies first (the parent-death signal). It listens on an abstract socket only and takes no
// lock file, so a server that is killed leaves nothing in /tmp. It does not reset when its last client
// leaves: a reset drops a client that connects in the meantime, and the tests start a new client as
// the last one ends.
class VirtualX {
 public:
  VirtualX();
  ~VirtualX();
  VirtualX(const VirtualX&) = delete;
  VirtualX& operator=(const VirtualX&) = delete;
  // ":N", or empty when the server did not start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct Photo {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// A big-endian 32-bit field of an XWD file.
uint32_t be32(const std::vector<uint8_t>& b, size_t at);
// Reads an XWD dump of a TrueColor screen (ZPixmap, 24 or 32 bits a pixel); false when it is not one.
bool readXwd(const std::vector<uint8_t>& b, Photo* photo);
