// v_bitmap.h: image descriptors of the video mode library.
#pragma once

#include <cstdint>

struct Bitmap {
  int width;
  int height;
  int32_t bytesPerPixel;
  int32_t bytesPerRow;    // width x bytesPerPixel: rows follow each other without gaps
  int32_t bytesPerImage;  // height x bytesPerRow
  char* data;             // the pixels, row after row from the top
};

// A bitmap of width x height pixels at the depth of the current mode (pixels not cleared), or null
// when it cannot be allocated. Requires a current mode.
Bitmap* CreateBitmap(int width, int height);
void DestroyBitmap(Bitmap* bitmap);
