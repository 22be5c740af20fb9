#include "engine/image.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cmath>

#include "engine/log.h"

namespace eng {

namespace {
constexpr int kMaxSide = 16384;

uint8_t ToByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
}  // namespace

bool Image::Resize(int w, int h, Color fill) {
  if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) {
    width = height = 0;
    rgba.clear();
    return false;
  }
  width = w;
  height = h;
  rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  const uint8_t px[4] = {ToByte(fill.r), ToByte(fill.g), ToByte(fill.b), ToByte(fill.a)};
  for (size_t i = 0; i < rgba.size(); i += 4) std::copy(px, px + 4, rgba.begin() + static_cast<std::ptrdiff_t>(i));
  return true;
}

Color Image::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return Color{};
  size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
  return Color{rgba[i] / 255.0f, rgba[i + 1] / 255.0f, rgba[i + 2] / 255.0f, rgba[i + 3] / 255.0f};
}

void Image::Set(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
  rgba[i] = ToByte(c.r);
  rgba[i + 1] = ToByte(c.g);
  rgba[i + 2] = ToByte(c.b);
  rgba[i + 3] = ToByte(c.a);
}

bool SavePng(const Image& image, const std::string& path) {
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

bool LoadPng(const std::string& path, Image& out) {
  out = Image{};
  SDL_Surface* loaded = IMG_Load(path.c_str());
  if (loaded == nullptr) {
    Log::error("Cannot read the picture {0}: {1}", path, IMG_GetError());
    return false;
  }
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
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
