// v_bitmap.cpp: creating and destroying image descriptors.
#include "dosvid/v_bitmap.h"

#include <cstddef>
#include <cstdint>

#include "dosvid/sys.h"
#include "dosvid/v_vid.h"
#include "platform/pc.h"

Bitmap* CreateBitmap(int width, int height) {
  PC_ASSERT("dosvid/v_bitmap", vid_currMode != NULL);
  int32_t bytesPerPixel = (vid_currMode->bpp + 7) / 8;
  // A size whose byte counts do not fit the descriptor's fields is refused, as is a negative one.
  if (width < 0 || height < 0) return nullptr;
  int64_t row = int64_t(width) * bytesPerPixel;
  int64_t image = row * height;
  if (row > INT32_MAX || image > INT32_MAX) return nullptr;
  int32_t bytesPerRow = int32_t(row);
  int32_t bytesPerImage = int32_t(image);
  Bitmap* bitmap = static_cast<Bitmap*>(Sys_Malloc(sizeof(Bitmap)));
  if (!bitmap) return nullptr;
  bitmap->data = static_cast<char*>(Sys_Malloc(size_t(bytesPerImage)));
  if (!bitmap->data) {
    Sys_Free(bitmap);
    return nullptr;
  }
  bitmap->width = width;
  bitmap->height = height;
  bitmap->bytesPerPixel = bytesPerPixel;
  bitmap->bytesPerRow = bytesPerRow;
  bitmap->bytesPerImage = bytesPerImage;
  return bitmap;
}

void DestroyBitmap(Bitmap* bitmap) {
  PC_ASSERT("dosvid/v_bitmap", bitmap != NULL);
  Sys_Free(bitmap->data);
  Sys_Free(bitmap);
}
