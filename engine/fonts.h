#pragma once
// The fonts behind the engine's text: found on the system when text starts, opened per pixel size
// and kept for the whole process (main thread only). For the text layout and the renderers; the game
// uses engine/text.h, which shows no font library type.
#include <SDL2/SDL_ttf.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/draw_list.h"

namespace eng {

// The font at a whole pixel size (cached), or null when fonts are not available.
TTF_Font* FontHandle(Font font, int sizePx);

namespace text_detail {

// Faces: Roboto Regular and Medium and the icon font (the Font values), then the fallbacks, tried
// in order for a code point Roboto lacks. The emoji font is a colour bitmap font with fixed sizes.
inline constexpr int kFontCount = 3;
inline constexpr int kFallbackCount = 4;
inline constexpr int kEmojiFace = kFontCount;
inline constexpr const char* kFallbackScripts[kFallbackCount] = {"Zyyy", "Arab", "Hebr", "Zzzz"};

struct IconHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct TextState {
  bool attempted = false;
  bool ready = false;
  bool ttfStarted = false;
  std::array<std::string, kFontCount> paths;
  std::string iconPath;
  std::map<std::pair<int, int>, TTF_Font*> fonts;  // (font, px) -> handle
  // Each face's file, read once: every size opens on these bytes, so that opening one and loading its
  // glyphs costs no file reads (a first frame opens half a dozen sizes). Outlive the handles above.
  std::array<std::vector<unsigned char>, kFontCount + kFallbackCount> faceBytes;
  std::unordered_map<std::string, uint32_t, IconHash, std::equal_to<>> icons;
  std::string scratch;
  bool reportedEstimate = false;
  std::array<std::string, kFallbackCount> fallbackPaths;
  std::string fallbackDir;
  bool shapingChecked = false;
  bool shaping = false;  // the font library shapes text itself (joining forms, right to left)
};

// Never destroyed: fonts stay usable by anything that draws during exit, and are released with the
// process (ShutdownText closes them earlier when wanted).
TextState& State();
// The face at `px` pixels, opened on first use; null (logged) when it cannot be.
TTF_Font* OpenFont(TextState& s, int face, int px);

}  // namespace text_detail
}  // namespace eng
