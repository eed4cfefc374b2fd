// display.h: where the emulated screen goes: the screen image, the window backend, PNG files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pc {

// What the monitor shows: width x height pixels of 8-bit red, green and blue, rows top to bottom.
struct ScreenImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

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
bool writePng(const std::string& path, const ScreenImage& image);
bool readPng(const std::string& path, ScreenImage* image);

}  // namespace pc
