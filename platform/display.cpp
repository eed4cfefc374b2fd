// display.cpp: screens as the monitor shows them, their hashes, the captures on the display clock, and
// the window backend's stand-in when SDL2 is not built in.
#include "platform/display.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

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

ScreenCapture::ScreenCapture(std::string dir, int fps, int every)
    : dir_(std::move(dir)), fps_(fps > 0 ? fps : 1), every_(every > 0 ? every : 1) {
  // The result is ignored because the directory may exist already; if it cannot be used, opening
  // the files fails and warns.
  mkdir(dir_.c_str(), 0777);
}

// Does not catch up: refreshes that fell due after the last show() or catchUp() are not written.
ScreenCapture::~ScreenCapture() {
  if (hashes_ && std::fclose(hashes_) != 0) warn(dir_ + "/hashes.txt");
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
    // Rounded up to the first count not before the refresh: at 70 fps and 1193180 Hz, refresh 1 is
    // at 17046 and refresh 2 at 34091. Working from the refresh number keeps rounding from adding
    // up.
    uint64_t at = (next_ * kTimerHz + uint64_t(fps_) - 1) / uint64_t(fps_);
    if (at > now) break;
    capture(next_++);
    wrote = true;
  }
  if (wrote && hashes_) std::fflush(hashes_);
}

void ScreenCapture::capture(uint64_t refresh) {
  // The refresh number is used up all the same, so text screens leave gaps in the list.
  if (held_.bpp == 0) return;
  if (first_ == 0) first_ = refresh;
  if (!hashed_) {
    hash_ = screenHash(held_);
    hashed_ = true;
  }
  if (!hashes_) {
    hashes_ = std::fopen((dir_ + "/hashes.txt").c_str(), "w");
    if (!hashes_) warn(dir_ + "/hashes.txt");
  }
  if (hashes_) {
    std::fprintf(hashes_, "%llu %016llx\n", static_cast<unsigned long long>(refresh),
                 static_cast<unsigned long long>(hash_));
  }
  // With every_ at 3 and a first graphics refresh of 5, frames 5, 8 and 11 are written.
  if ((refresh - first_) % uint64_t(every_) == 0) writeFrame(refresh);
}

// Written under a temporary name and then renamed, so that a file of that name is always whole.
void ScreenCapture::writeFrame(uint64_t refresh) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(refresh));
  std::string path = dir_ + name, part = path + ".part";
  // The encoded image is kept for later refreshes of the same screen; after a failure it is
  // emptied, so the next one tries again.
  if (png_.empty() && !encodePng(toImage(held_), &png_)) {
    png_.clear();
    warn(path);
    return;
  }
  FILE* f = std::fopen(part.c_str(), "wb");
  bool ok = f && std::fwrite(png_.data(), 1, png_.size(), f) == png_.size();
  // Buffered data may fail to reach the disk only at the close, so this counts before the rename.
  if (f && std::fclose(f) != 0) ok = false;
  if (!ok || std::rename(part.c_str(), path.c_str()) != 0) {
    unlink(part.c_str());
    warn(path);
  }
}

void ScreenCapture::warn(const std::string& what) {
  if (warned_) return;
  warned_ = true;
  std::fprintf(stderr, "zelvo: cannot write the frame capture %s\n", what.c_str());
}

#ifndef ZELVO_HAVE_SDL2
std::unique_ptr<DisplayBackend> createWindowDisplay(std::string* why) {
  *why = "built without SDL2";
  return nullptr;
}
#endif

}  // namespace pc
