// vesa.h: the emulated video card: video memory, its VESA BIOS (interrupt 0x10), the banked write
// window at 0xA0000, the linear frame buffer, and the screen it shows.
//
// A frame is complete when a copy into video memory reaches the last byte of the visible screen; the card
// then shows the screen image on the window backend and waits for the next frame boundary of ZELVO_FPS,
// as a vertical retrace wait would. Captures (ZELVO_CAPTURE) see the screen at every such boundary, a
// frame held on screen at each of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/machine.h"

namespace pc {

struct VideoModeSpec {
  uint16_t number;
  uint16_t width, height;
  uint8_t bpp;
  uint8_t planes = 1;
  uint8_t memoryModel = 6;      // 0 text, 3 planar, 4 packed pixel, 6 direct colour
  bool graphics = true;
  bool supported = true;
  uint16_t pitch = 0;           // bytes per scan line; 0: width x bytes per pixel
  uint32_t bytesPerScanLine() const { return pitch ? pitch : uint32_t(width) * ((bpp + 7) / 8); }
};

struct VideoCardProfile {
  std::string name;
  bool vbe = true;              // false: the BIOS has no VBE and leaves 0x4F00 unanswered
  uint8_t versionMajor = 2, versionMinor = 0;
  bool linear = true;           // modes offer the linear frame buffer
  uint16_t granularityKB = 64, windowKB = 64;
  uint8_t winAAttributes = 7, winBAttributes = 0;
  uint32_t linearBase = 0xE0000000;
  uint32_t memoryBytes = 4u << 20;
  std::string oem = "zelvo emulated VGA";
  std::vector<VideoModeSpec> modes;
  std::vector<uint16_t> failingModes;  // VBE 0x4F02 refuses these
  // Faulty BIOS answers for tests: a failure status after filling in the block as usual.
  bool controllerFails = false;          // VBE 0x4F00
  std::vector<uint16_t> failingQueries;  // VBE 0x4F01 for these modes
};

// The named profiles of ZELVO_VIDEO_CARD; false when the name is none of them.
bool videoCardProfile(const std::string& name, VideoCardProfile* profile);
const char* videoCardProfileNames();

class VideoCard : public TimedDevice {
 public:
  // Registers interrupt 0x10, lays the write window over 0xA0000 and offers the linear frame buffer.
  // The backend (may be null) shows completed frames; captures follow the machine's configuration.
  VideoCard(Machine& machine, VideoCardProfile profile, std::unique_ptr<DisplayBackend> backend);
  ~VideoCard() override;
  void service(uint64_t) override {}

  // Inspection for tests.
  int biosMode() const { return legacyMode_; }        // mode of function 0x00 (3: text)
  const VideoModeSpec* vbeMode() const { return current_; }  // null in a BIOS mode
  bool linearActive() const { return linearActive_; }
  const std::vector<uint8_t>& videoMemory() const { return vram_; }
  uint32_t windowPosition(int window) const { return windowPos_[window & 1]; }
  struct WindowMove { int window; uint16_t position; };
  const std::vector<WindowMove>& windowMoves() const { return moves_; }
  uint64_t framesShown() const { return frames_; }
  int modeSets() const { return modeSets_; }
  Screen screen() const;
  ScreenImage screenImage() const { return toImage(screen()); }

 private:
  class BankWindow;
  class LinearWindow;
  void bios(RealModeRegs& r);
  void vbe(RealModeRegs& r);
  void controllerInfo(RealModeRegs& r);
  void modeInfo(RealModeRegs& r);
  void setVbeMode(RealModeRegs& r);
  void windowControl(RealModeRegs& r);
  void setBiosMode(int mode);
  const VideoModeSpec* findMode(uint16_t number) const;
  // The window (0 A, 1 B, -1 none) that exists and has the access bit (readable or writable).
  int windowWith(uint8_t access) const;
  static constexpr uint8_t kWindowReadable = 0x02, kWindowWritable = 0x04;
  void written(uint32_t vramOffset, size_t n);
  void frameComplete();
  void screenChanged();
  void pace();
  void idle();

  Machine& machine_;
  VideoCardProfile profile_;
  std::unique_ptr<DisplayBackend> backend_;
  std::unique_ptr<BankWindow> bankWindow_;
  std::unique_ptr<LinearWindow> linearWindow_;
  std::vector<uint8_t> vram_;
  int legacyMode_ = 3;
  const VideoModeSpec* current_ = nullptr;
  bool linearActive_ = false;
  uint32_t windowPos_[2] = {0, 0};
  std::vector<WindowMove> moves_;
  uint64_t frames_ = 0;
  int modeSets_ = 0;
  bool textShown_ = false;      // the backend shows the text screen already
  std::unique_ptr<ScreenCapture> capture_;
};

}  // namespace pc
