// display.cpp: screens as the monitor shows them, their hashes, the captures on the display clock, and
// the window backend's stand-in when SDL2 is not built in.
#include "platform/display.h"

#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/output.h"
#include "platform/pc.h"

namespace pc {

namespace {
// The top bits are repeated in the low ones so that the full range is reached: 31 becomes 248 | 7
// = 255, where a plain shift would stop at 248. The argument must already be within 0 to 31.
uint8_t expand5(unsigned v) { return uint8_t((v << 3) | (v >> 2)); }
uint8_t expand6(unsigned v) { return uint8_t((v << 2) | (v >> 4)); }
}  // namespace

// Reads width x height pixels without checking the size of screen.bytes, so the buffer must hold
// them all. A depth other than 0, 8, 15 or 16 comes out black.
ScreenImage toImage(const Screen& screen) {
  ScreenImage image;
  if (screen.bpp == 0) {
    image.width = 640;
    image.height = 400;
    image.rgb.assign(size_t(image.width) * image.height * 3, 0);
    return image;
  }
  image.width = screen.width;
  image.height = screen.height;
  size_t pixels = size_t(screen.width) * size_t(screen.height);
  image.rgb.resize(pixels * 3);
  const uint8_t* in = screen.bytes.data();
  uint8_t* out = image.rgb.data();
  for (size_t i = 0; i < pixels; ++i, out += 3) {
    if (screen.bpp == 15 || screen.bpp == 16) {
      // The low byte comes first: 00 F8 gives 0xF800, which at 16 bits is full red. At 15 bits the
      // top bit carries no colour, hence the mask on red there.
      unsigned p = unsigned(in[2 * i] | (in[2 * i + 1] << 8));
      if (screen.bpp == 16) {
        out[0] = expand5(p >> 11);
        out[1] = expand6((p >> 5) & 63);
      } else {
        out[0] = expand5((p >> 10) & 31);
        out[1] = expand5((p >> 5) & 31);
      }
      out[2] = expand5(p & 31);
    } else if (screen.bpp == 8) {
      out[0] = out[1] = out[2] = in[i];  // no palette: the index as a grey level
    } else {
      out[0] = out[1] = out[2] = 0;
    }
  }
  return image;
}

uint64_t screenHash(const Screen& screen) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) {
    h = (h ^ v) * 1099511628211ull;
    // A multiplication carries changes only towards higher bits; this brings them back down.
    h ^= h >> 32;
  };
  // Size and depth go in first, so that the same bytes in another shape count as a different
  // screen.
  mix(uint64_t(screen.width));
  mix(uint64_t(screen.height));
  mix(uint64_t(screen.bpp));
  const uint8_t* p = screen.bytes.data();
  size_t n = screen.bytes.size(), i = 0;
  // Whole words first, then the rest byte by byte: 20 bytes make two words and four single bytes.
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    mix(word);
  }
  for (; i < n; ++i) mix(p[i]);
  return h;
}

// An existing folder is used as it is; anything else of that name, or a folder that cannot be made,
// leaves the capture with nowhere to go.
ScreenCapture::ScreenCapture(std::string dir, int fps, int every)
    : dir_(std::move(dir)), fps_(fps > 0 ? fps : 1), every_(every > 0 ? every : 1) {
  if (mkdir(dir_.c_str(), 0777) == 0) return;
  int error = errno;
  struct stat st;
  if (error == EEXIST && stat(dir_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return;
  noFolder_ = true;
  noteLostOutput();
  warn(dir_, std::strerror(error == EEXIST ? ENOTDIR : error));
}

ScreenCapture::~ScreenCapture() {
  if (hashes_) {
    // What a failed write left in the buffer is dropped, so that nothing follows the failure.
    if (hashesFailed_) __fpurge(hashes_);
    if (std::fclose(hashes_) != 0 && !hashesFailed_) hashesFailed(errno);
  }
  if (framesLost_ > 0) {
    std::fprintf(stderr, "zelvo: %llu of the %llu frames kept could not be written to the frame capture %s\n",
                 static_cast<unsigned long long>(framesLost_), static_cast<unsigned long long>(framesKept_),
                 dir_.c_str());
  }
}

// A refresh falling exactly at `now` still gets the old screen. The hash and PNG belong to held_
// and must be dropped with it.
void ScreenCapture::show(uint64_t now, Screen screen) {
  catchUp(now);
  held_ = std::move(screen);
  hashed_ = false;
  png_.clear();
}

// The list is flushed each time, so that it is current while the program runs.
void ScreenCapture::catchUp(uint64_t now) {
  bool wrote = false;
  for (;;) {
    uint64_t at = (next_ * kTimerHz + uint64_t(fps_) - 1) / uint64_t(fps_);
    if (at > now) break;
    capture(next_++);
    wrote = true;
  }
  if (wrote && hashes_ && !hashesFailed_ && std::fflush(hashes_) != 0) hashesFailed(errno);
}

void ScreenCapture::capture(uint64_t refresh) {
  if (held_.bpp == 0) return;
  if (first_ == 0) first_ = refresh;
  if (!noFolder_ && !hashesFailed_) writeHash(refresh);
  if ((refresh - first_) % uint64_t(every_) == 0) writeFrame(refresh);
}

// The held screen is hashed once, when its first line is written.
void ScreenCapture::writeHash(uint64_t refresh) {
  if (!hashed_) {
    hash_ = screenHash(held_);
    hashed_ = true;
  }
  if (!hashes_) {
    hashes_ = std::fopen((dir_ + "/hashes.txt").c_str(), "w");
    if (!hashes_) {
      hashesFailed(errno);
      return;
    }
  }
  if (std::fprintf(hashes_, "%llu %016llx\n", static_cast<unsigned long long>(refresh),
                   static_cast<unsigned long long>(hash_)) < 0)
    hashesFailed(errno);
}

// Written under a temporary name and then renamed, so that a file of that name is always whole.
void ScreenCapture::writeFrame(uint64_t refresh) {
  framesKept_++;
  if (noFolder_) {
    framesLost_++;
    return;
  }
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(refresh));
  std::string path = dir_ + name, part = path + ".part";
  if (png_.empty() && !encodePng(toImage(held_), &png_)) {
    png_.clear();
    frameFailed(path, "the screen could not be encoded");
    return;
  }
  int error = 0;
  FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) error = errno;
  if (f && std::fwrite(png_.data(), 1, png_.size(), f) != png_.size()) error = errno;
  if (f && std::fclose(f) != 0 && error == 0) error = errno;
  if (error == 0 && std::rename(part.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    if (f) unlink(part.c_str());
    frameFailed(path, std::strerror(error));
  }
}

void ScreenCapture::hashesFailed(int error) {
  hashesFailed_ = true;
  noteLostOutput();
  warn(dir_ + "/hashes.txt", std::strerror(error));
}

// Only the first of the PNGs that fail is named: the rest are counted when the capture closes.
void ScreenCapture::frameFailed(const std::string& path, const char* reason) {
  noteLostOutput();
  if (framesLost_++ == 0) warn(path, reason);
}

void ScreenCapture::warn(const std::string& what, const char* reason) {
  std::fprintf(stderr, "zelvo: cannot write the frame capture %s: %s\n", what.c_str(), reason);
}

#ifndef ZELVO_HAVE_SDL2
std::unique_ptr<DisplayBackend> createWindowDisplay(std::string* why) {
  *why = "built without SDL2";
  return nullptr;
}
#endif

}  // namespace pc
