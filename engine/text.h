#pragma once
// Fonts for every renderer and for layout: Roboto Regular and Medium, and the Material Icons font
// whose icon names map to codepoints. Works with no window (the UI kit measures text in tests).
//
// State is process-wide and main-thread only: fonts are files on the system, not scene objects.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/draw_list.h"

typedef struct _TTF_Font TTF_Font;

namespace eng {

// Opens the fonts and reads the icon names. Idempotent; false (with a clear log line naming what is
// missing and where it was looked for) when a font or the icon list cannot be found. Measuring
// still answers after a failure, with an estimate, so that layout never breaks.
bool InitText();
bool TextReady();
// Closes every font (for a clean exit); InitText may be called again afterwards.
void ShutdownText();

struct TextMetrics {
  float width = 0.0f;       // widest line
  float height = 0.0f;      // lines × lineHeight
  float lineHeight = 0.0f;  // distance between baselines
  float ascent = 0.0f;      // baseline below the top of a line
  int lines = 0;
};

// Size in pixels (rounded to whole pixels, as drawn). wrapWidth > 0 breaks lines at spaces to fit
// (a single word wider than that keeps its own line); "\n" always breaks.
TextMetrics MeasureText(std::string_view utf8, float sizePx, Font font = Font::Regular, float wrapWidth = 0.0f);

struct TextLine {
  uint32_t begin = 0;   // byte offset into the text
  uint32_t length = 0;  // bytes, without the break
  float width = 0.0f;
};
// The lines MeasureText counted, for renderers; `out` is cleared and reused.
void LayoutText(std::string_view utf8, float sizePx, Font font, float wrapWidth, std::vector<TextLine>& out);

// Codepoint of a Material icon ("brush", "favorite", "home"), 0 when the name is unknown.
uint32_t IconCodepoint(std::string_view name);
// The icon as UTF-8 text for Font::Icons; empty when the name is unknown.
std::string IconText(std::string_view name);
int IconCount();

// Appends the UTF-8 form of a codepoint; invalid codepoints append U+FFFD.
void AppendUtf8(std::string& out, uint32_t codepoint);

// For renderers: the font at a whole pixel size (cached), or null when fonts are not available.
TTF_Font* FontHandle(Font font, int sizePx);
// Pixel size used for a requested size: rounded, at least 1 and at most 512.
int FontPixelSize(float sizePx);

// Where the files were found (empty when not found), for logs and tests.
std::string FontPath(Font font);
std::string IconMapPath();

}  // namespace eng
