/*
 * Sizes, fills, reads and writes an in-memory picture, converting between float colours and the
 * four bytes per pixel that it stores row by row.
 */
#include "engine/image.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
constexpr int kMaxSide = 16384;

// Clamps, then rounds to the nearest: 0.5 becomes 127.5 and so 128, while 1.7 becomes 255.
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
  // Row offset plus column, times four bytes: in a picture 10 wide, pixel (3, 2) starts at byte
  // 92.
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

}  // namespace eng
