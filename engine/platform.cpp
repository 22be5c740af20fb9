/*
 * Checks text before the program acts on it: window sizes and links. Both functions judge the
 * whole text and return false at the first rule it breaks. ParseWindowSize writes width and height
 * only once everything has passed, so a failure leaves the caller's values alone.
 */
#include "engine/platform.h"

#include <cctype>
#include <charconv>
#include <string>

namespace eng {

namespace {
// Only s is lowered, so prefix must be given in lower case. The cast matters because tolower is
// undefined for negative char values.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}
}  // namespace

bool ParseWindowSize(std::string_view text, int& width, int& height, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = std::string("window size \"") + std::string(text) + "\": " + why;
    return false;
  };
  size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return fail("expected WIDTHxHEIGHT, for example 540x960");
  int w = 0;
  int h = 0;
  auto a = std::from_chars(text.data(), text.data() + x, w);
  auto b = std::from_chars(text.data() + x + 1, text.data() + text.size(), h);
  // Each number must end exactly at its border: "540x960" splits at 3, while "1x2x3" stops at the
  // second x and fails.
  if (x == 0 || a.ec != std::errc() || a.ptr != text.data() + x || b.ec != std::errc() ||
      b.ptr != text.data() + text.size() || x + 1 == text.size()) {
    return fail("expected WIDTHxHEIGHT, for example 540x960");
  }
  if (w < kMinWindowSide || h < kMinWindowSide || w > kMaxWindowSide || h > kMaxWindowSide) {
    return fail("each side must be " + std::to_string(kMinWindowSide) + " to " + std::to_string(kMaxWindowSide) +
                " pixels");
  }
  width = w;
  height = h;
  return true;
}

bool IsOpenableUrl(std::string_view url) {
  if (url.size() > 4096) return false;
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7F) return false;
  }
  // The length test wants at least one character after the 8 of the scheme.
  if (StartsWithNoCase(url, "https://")) return url.size() > 8;
  if (StartsWithNoCase(url, "http://")) return url.size() > 7;
  if (StartsWithNoCase(url, "mailto:")) return url.size() > 7;
  return false;
}

}  // namespace eng
