// expected_screen.h: the screen that a frame buffer should come out as, for tests of the display glue.
#pragma once

#include <cstddef>
#include <cstdint>

#include "demo/pixel.h"
#include "platform/display.h"

// The picture as the screen shows it in 8-bit RGB: 320x200, or doubled into the middle of 640x480
// between black bands of 40 rows.
inline pc::ScreenImage expectedScreen(const pixel* picture, bool doubled) {
  pc::ScreenImage image;
  image.width = doubled ? 640 : 320;
  image.height = doubled ? 480 : 200;
  image.rgb.assign(size_t(image.width) * image.height * 3, 0);
  for (int y = 0; y < image.height; ++y) {
    if (doubled && (y < 40 || y >= 440)) continue;
    for (int x = 0; x < image.width; ++x) {
      unsigned p = doubled ? picture[(y - 40) / 2 * 320 + x / 2] : picture[y * 320 + x];
      uint8_t* out = &image.rgb[(size_t(y) * image.width + x) * 3];
      unsigned r = p >> 11, g = (p >> 5) & 63, b = p & 31;
      out[0] = uint8_t((r << 3) | (r >> 2));
      out[1] = uint8_t((g << 2) | (g >> 4));
      out[2] = uint8_t((b << 3) | (b >> 2));
    }
  }
  return image;
}
