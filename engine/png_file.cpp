// PNG files through libpng, which the font library loads anyway: a picture library for every image
// format would add seven libraries to the game's start for screenshots alone.
#include <png.h>

#include <string>
#include <vector>

#include "engine/image.h"
#include "engine/log.h"

namespace eng {

bool SavePng(const Image& image, const std::string& path) {
  if (image.empty() || image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
    Log::error("Cannot save {0}: the picture is empty", path);
    return false;
  }
  const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  std::vector<png_byte> rgb(pixels * 3);
  for (size_t i = 0; i < pixels; ++i) {
    rgb[3 * i] = image.rgba[4 * i];
    rgb[3 * i + 1] = image.rgba[4 * i + 1];
    rgb[3 * i + 2] = image.rgba[4 * i + 2];
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGB;
  // A file that could not be written whole is removed by libpng, not left half written.
  if (png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), image.width * 3, nullptr) == 0) {
    Log::error("Cannot save {0}: {1}", path, png.message);
    return false;
  }
  return true;
}

bool LoadPng(const std::string& path, Image& out) {
  out = Image{};
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
    Log::error("Cannot read the picture {0}: {1}", path, png.message);
    return false;
  }
  png.format = PNG_FORMAT_RGBA;
  // Resize refuses sides Image cannot hold, before any memory is taken for them.
  if (png.width > 16384 || png.height > 16384 || !out.Resize(static_cast<int>(png.width), static_cast<int>(png.height))) {
    Log::error("Cannot read the picture {0}: bad size {1}x{2}", path, png.width, png.height);
    png_image_free(&png);
    out = Image{};
    return false;
  }
  if (png_image_finish_read(&png, nullptr, out.rgba.data(), out.width * 4, nullptr) == 0) {
    Log::error("Cannot read the picture {0}: {1}", path, png.message);
    png_image_free(&png);
    out = Image{};
    return false;
  }
  return true;
}

}  // namespace eng
