// pictures.h: the effects' compiled-in pictures (generated at build time).
#pragma once

#include <cstdint>

#include "demo/pixel.h"

constexpr int kSkyWidth = 512;
constexpr int kSkyHeight = 256;

// 512x256 RGB565, every channel at most half its range (red, blue <= 15, green <= 31).
extern const pixel skyData[kSkyWidth * kSkyHeight];
extern const pixel waterData[kSkyWidth * kSkyHeight];

// Brush-ink figures, 8-bit intensity (0 ink, 255 paper), 200 rows each.
constexpr int kFigureHeight = 200;
extern const uint8_t figure1Data[77 * kFigureHeight];
extern const uint8_t figure2Data[80 * kFigureHeight];
extern const uint8_t figure3Data[78 * kFigureHeight];
extern const uint8_t figure4Data[52 * kFigureHeight];
extern const uint8_t figure5Data[80 * kFigureHeight];
extern const uint8_t figure6Data[84 * kFigureHeight];
extern const uint8_t figure7Data[186 * kFigureHeight];
extern const uint8_t figure8Data[111 * kFigureHeight];
