// png.cpp: screen images to and from PNG through libpng's simplified interface.
#include <png.h>

#include <cstring>

#include "platform/display.h"

namespace pc {

// Converts screen images between packed RGB and PNG, in memory for writing and from a file for
// reading.
bool encodePng(const ScreenImage& image, std::vector<uint8_t>* png) {
  png_image info;
  std::memset(&info, 0, sizeof info);
  info.version = PNG_IMAGE_VERSION;
  info.width = png_uint_32(image.width);
  info.height = png_uint_32(image.height);
  info.format = PNG_FORMAT_RGB;
  info.flags = PNG_IMAGE_FLAG_FAST;  // captures are written every frame: speed over size
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(info);
  png->resize(size);
  bool ok = png_image_write_to_memory(&info, png->data(), &size, 0, image.rgb.data(), 0, nullptr) != 0;
  png_image_free(&info);
  // Trims the worst-case buffer to the bytes written; on failure the vector is left empty.
  png->resize(ok ? size : 0);
  return ok;
}

bool readPng(const std::string& path, ScreenImage* image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  // Set before PNG_IMAGE_SIZE, which depends on it: at three bytes a pixel, 320x200 needs 192000
  // bytes.
  png.format = PNG_FORMAT_RGB;
  image->width = int(png.width);
  image->height = int(png.height);
  image->rgb.assign(PNG_IMAGE_SIZE(png), 0);
  // If decoding fails here, image already has its new size.
  bool ok = png_image_finish_read(&png, nullptr, image->rgb.data(), 0, nullptr) != 0;
  png_image_free(&png);
  return ok;
}

}  // namespace pc
