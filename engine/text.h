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

// Pixel size used for a requested size: rounded, at least 1 and at most 512.
int FontPixelSize(float sizePx);

// Where the files were found (empty when not found), for logs and tests.
std::string FontPath(Font font);
std::string IconMapPath();

// A piece of one line drawn with one font in one direction. Roboto draws what it has; emoji, Arabic,
// Hebrew and other scripts fall back to Noto fonts, and what no font has is drawn as a box.
struct TextRun {
  uint32_t begin = 0;   // byte offset into the line
  uint32_t length = 0;  // bytes
  float x = 0.0f;       // left edge from the line's left edge, runs in the order they are seen
  float width = 0.0f;
  float ascent = 0.0f;  // the run's baseline below its top, as drawn
  int face = -1;             // which font draws it; -1: fonts are missing, nothing can be drawn
  int sizePx = 0;
  float scale = 1.0f;        // drawn size / rasterised size (colour emoji come in one fixed size)
  bool rtl = false;          // shaped and drawn right to left
  bool color = false;        // colour glyphs: drawn as they are, only faded by the text's alpha
  const char* script = "Zzzz";
};
// Splits one line (no "\n") into runs in visual order; the widths add up to the line's width as
// LayoutText measures it. `out` is cleared and reused. The text itself is never changed.
void LayoutTextRuns(std::string_view line, int sizePx, Font font, std::vector<TextRun>& out);
// True when the text's first strong character belongs to a right-to-left script (Arabic, Hebrew):
// such a paragraph reads from the right, and is aligned there.
bool StartsRightToLeft(std::string_view utf8);

// Where the fallback fonts are looked for: empty (the default) means the system's font folders.
// Takes effect at the next InitText (call ShutdownText first).
void SetFallbackFontDir(std::string dir);
// Where a fallback font was found, empty when missing: 0 emoji, 1 Arabic, 2 Hebrew, 3 other scripts.
std::string FallbackFontPath(int index);

}  // namespace eng
