// pixel.h: the frame buffer every effect draws into: 320x200 RGB565, rows top to bottom.
#pragma once

#include <cstdint>

typedef uint16_t pixel;

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kScreenPixels = kScreenWidth * kScreenHeight;

extern pixel buffer[kScreenPixels];

// The title and credits pictures, in the layout of buffer (generated at build time).
extern const pixel titleData[kScreenPixels];
extern const pixel creditsData[kScreenPixels];
