// PNG files in the browser build, through SDL_image (its own decoder and writer; the page has no
// libpng).
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>

#include "engine/image.h"
#include "engine/log.h"

namespace eng {

// Copies red, green and blue into a 24-bit surface and drops alpha, so the saved file is opaque
// whatever the picture's alpha holds.
bool SavePng(const Image& image, const std::string& path) {
  // The byte count must match the dimensions exactly, since the loop below reads width * height *
  // 4 bytes without further checks.
  if (image.empty() || image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
    Log::error("Cannot save {0}: the picture is empty", path);
    return false;
  }
  SDL_Surface* rgb = SDL_CreateRGBSurfaceWithFormat(0, image.width, image.height, 24, SDL_PIXELFORMAT_RGB24);
  if (rgb == nullptr) {
    Log::error("Cannot save {0}: {1}", path, SDL_GetError());
    return false;
  }
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* src = image.rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(image.width) * 4;
    // SDL may pad its rows: a picture 3 pixels wide needs 9 bytes a row but gets a pitch of 12, so
    // the row start comes from the pitch.
    auto* dst = static_cast<uint8_t*>(rgb->pixels) + static_cast<size_t>(y) * static_cast<size_t>(rgb->pitch);
    for (int x = 0; x < image.width; ++x) {
      dst[3 * x] = src[4 * x];
      dst[3 * x + 1] = src[4 * x + 1];
      dst[3 * x + 2] = src[4 * x + 2];
    }
  }
  bool ok = IMG_SavePNG(rgb, path.c_str()) == 0;
  if (!ok) Log::error("Cannot save {0}: {1}", path, IMG_GetError());
  SDL_FreeSurface(rgb);
  return ok;
}

// Clears `out` first, so a file that cannot be decoded does not leave the previous picture in it.
bool LoadPng(const std::string& path, Image& out) {
  out = Image{};
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (loaded == nullptr) {
    Log::error("Cannot read the picture {0}: {1}", path, IMG_GetError());
    return false;
  }
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  // Resize runs only after a successful conversion, which is how the message below can tell the
  // two failures apart.
  if (rgba == nullptr || !out.Resize(rgba->w, rgba->h)) {
    Log::error("Cannot read the picture {0}: {1}", path, rgba == nullptr ? SDL_GetError() : "bad size");
    if (rgba != nullptr) SDL_FreeSurface(rgba);
    return false;
  }
  for (int y = 0; y < rgba->h; ++y) {
    const auto* src = static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * static_cast<size_t>(rgba->pitch);
    std::copy(src, src + static_cast<size_t>(rgba->w) * 4,
              out.rgba.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * static_cast<size_t>(rgba->w) * 4));
  }
  SDL_FreeSurface(rgba);
  return true;
}

}  // namespace eng
