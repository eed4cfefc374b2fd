// display.h: where the emulated screen goes: the screen image, the window backend, PNG files, and the
// captures of the screen on the display clock.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace pc {

// What video memory shows in the current mode: the visible rows in the mode's own pixel format (16 bits
// RGB565, 15 bits RGB555, both little-endian, or 8-bit indices), packed without padding. A text screen
// has no pixels (bpp 0): the console is not drawn.
struct Screen {
  int width = 0;
  int height = 0;
  int bpp = 0;
  std::vector<uint8_t> bytes;
};

// What the monitor shows: width x height pixels of 8-bit red, green and blue, rows top to bottom.
struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// The monitor's picture of a screen; a text screen is 640x400 black.
ScreenImage toImage(const Screen& screen);

// A 64-bit hash of a screen's size, depth and pixels: equal screens hash alike.
uint64_t screenHash(const Screen& screen);

// A backend that shows screen images. pump() handles the backend's events on the main thread and
// returns true when the user asked to interrupt the program (Control-C, Control-Break, closing).
class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  virtual void show(const ScreenImage& image) = 0;
  virtual bool pump() = 0;
};

// An SDL2 window, or null (with *why set) when no window can be opened or SDL2 is not built in.
std::unique_ptr<DisplayBackend> createWindowDisplay(std::string* why);

// PNG files of screen images (8-bit RGB). Both return false on any failure.
bool encodePng(const ScreenImage& image, std::vector<uint8_t>* png);
bool readPng(const std::string& path, ScreenImage* image);

// Captures of the screen as the monitor shows it at every refresh of the display clock: refresh k is at
// k / fps seconds of the machine's clock (the timer count at which a frame paced to that rate may
// start). For every refresh that shows a graphics screen, dir/hashes.txt gets a line "k hash" (the
// screenHash, in hex), and every Nth of them, counted from the first, is written as dir/frame-k.png
// (six digits). A screen held over many refreshes is encoded once.
//
// A capture that cannot be written says so on the error stream and notes lost output (output.h): once
// for the folder when it cannot be made, once for hashes.txt (which is then written no more), once for
// the first PNG that fails, and when it closes, how many of the kept frames are missing.
class ScreenCapture {
 public:
  ScreenCapture(std::string dir, int fps, int every);
  ~ScreenCapture();
  ScreenCapture(const ScreenCapture&) = delete;
  ScreenCapture& operator=(const ScreenCapture&) = delete;

  // The screen becomes `screen` at timer count `now`: the refreshes up to now are written first, with
  // the screen shown until then.
  void show(uint64_t now, Screen screen);
  // Writes the refreshes up to timer count `now` that are not written yet.
  void catchUp(uint64_t now);

 private:
  void capture(uint64_t refresh);
  void writeHash(uint64_t refresh);
  void writeFrame(uint64_t refresh);
  void hashesFailed(int error);
  void frameFailed(const std::string& path, const char* reason);
  void warn(const std::string& what, const char* reason);

  std::string dir_;
  int fps_;
  int every_;
  uint64_t next_ = 1;   // the next refresh to write
  uint64_t first_ = 0;  // the first refresh with a graphics screen; 0 while there is none
  Screen held_;         // on screen since the last show()
  bool hashed_ = false;
  uint64_t hash_ = 0;
  std::vector<uint8_t> png_;  // held_ encoded, once a kept refresh has needed it
  FILE* hashes_ = nullptr;
  bool noFolder_ = false;       // the folder could not be made: nothing is written
  bool hashesFailed_ = false;   // hashes.txt failed once and is written no more
  uint64_t framesKept_ = 0;     // refreshes kept as PNGs
  uint64_t framesLost_ = 0;     // of those, the ones that could not be written
};

}  // namespace pc
