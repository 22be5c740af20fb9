#pragma once
// A picture in memory (8-bit RGBA, rows top to bottom) and PNG files.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math.h"

namespace eng {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width × height × 4 bytes

  bool empty() const { return width <= 0 || height <= 0; }
  // Resizes to w × h, filled with `fill`; sizes outside 1..16384 give an empty image and false.
  bool Resize(int w, int h, Color fill = Color{0, 0, 0, 0});
  // Colour of a pixel; transparent black outside the image.
  Color At(int x, int y) const;
  void Set(int x, int y, Color c);
};

// Writes an RGB PNG (alpha is dropped, as screenshots have none). False with a log line on failure.
bool SavePng(const Image& image, const std::string& path);
// Reads any PNG into RGBA. False with a log line on failure; `out` is then empty.
bool LoadPng(const std::string& path, Image& out);

}  // namespace eng
