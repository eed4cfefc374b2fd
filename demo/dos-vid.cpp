// dos-vid.cpp: the display glue: opens a hicolor mode, presents buffer (directly or doubled), closes.
#include "demo/dos-vid.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "demo/general.h"
#include "dosvid/sys.h"
#include "dosvid/v_vid.h"

namespace {
constexpr int kDoubledWidth = 640;
constexpr int kDoubledHeight = 480;
constexpr int kBandRows = 40;  // black rows above and below the doubled picture

Bitmap directScreen() {
  return Bitmap{kScreenWidth, kScreenHeight, 2, kScreenWidth * 2, kScreenPixels * 2,
                reinterpret_cast<char*>(buffer)};
}

Bitmap doubledScreen() {
  return Bitmap{kDoubledWidth, kDoubledHeight, 2, kDoubledWidth * 2,
                kDoubledWidth * kDoubledHeight * 2, reinterpret_cast<char*>(doubledBuffer)};
}

// The video mode library's own report of what failed, when it made one, on standard output.
void showReport() {
  if (const char* report = Sys_LastError()) {
    size_t n = std::strlen(report);
    std::printf("%s%s", report, n && report[n - 1] == '\n' ? "" : "\n");
    std::fflush(stdout);
  }
}

// A failure once a mode was tried: the screen goes back to the mode found at start-up before the exit
// path prints the message (the exit path closes only a display that is marked open).
void failOpen(const char* msg) {
  Vid_Shutdown();
  showReport();
  error(msg);
}
}  // namespace

Bitmap screen = directScreen();
pixel* doubledBuffer = nullptr;
bool pixelDouble = false;
bool isOpen = false;

void vidOpen() {
  if (isOpen) return;
  Vid_Init();
  pixelDouble = false;
  VidMode* mode = Vid_SelectMode(kScreenWidth, kScreenHeight, 16);
  if (!mode) {
    mode = Vid_SelectMode(kDoubledWidth, kDoubledHeight, 16);
    if (mode) pixelDouble = true;
  }
  if (!mode) {
    // Nothing was set yet: the display stays as it was.
    showReport();
    error("vidOpen(): No compatible video mode.");
    return;
  }
  if (!Vid_SetMode(mode)) {
    failOpen("vidOpen(): The video mode could not be set.");
    return;
  }
  if (pixelDouble) {
    if (!doubledBuffer) doubledBuffer = new (std::nothrow) pixel[kDoubledWidth * kDoubledHeight];
    if (!doubledBuffer) {
      failOpen("vidOpen(): Out of memory for the doubled screen.");
      return;
    }
    screen = doubledScreen();
    std::memset(doubledBuffer, 0, size_t(screen.bytesPerImage));
  } else {
    screen = directScreen();
  }
  if (!Vid_SetBuffer(&screen)) {
    failOpen("vidOpen(): The frame could not be installed.");
    return;
  }
  isOpen = true;
}

void vidShow() {
  if (!isOpen) return;  // no present function to call
  if (pixelDouble) {
    for (int r = 0; r < kScreenHeight; ++r) {
      const pixel* src = buffer + r * kScreenWidth;
      pixel* top = doubledBuffer + (kBandRows + 2 * r) * kDoubledWidth;
      pixel* bottom = top + kDoubledWidth;
      for (int c = 0; c < kScreenWidth; ++c) {
        uint32_t both = uint32_t(src[c]) * 0x10001u;  // the pixel in both halves
        std::memcpy(top + 2 * c, &both, 4);
        std::memcpy(bottom + 2 * c, &both, 4);
      }
    }
  }
  Vid_ShowBuff();
}

void vidClose() {
  if (!isOpen) return;
  Vid_Shutdown();
  isOpen = false;
}
