#pragma once
// The rich text of the game's texts: "<color=#0288D1>START</color>" colours a run. Colour tags may
// nest; a tag that is not a well-formed, matched colour tag (unknown names, bad colours, an opening
// tag never closed, a stray closing tag) is kept as literal text.
#include <string>
#include <string_view>
#include <vector>

#include "engine/draw_list.h"
#include "engine/math.h"

namespace ui {

struct RichSpan {
  std::string text;
  bool colored = false;  // false: the text's base colour
  eng::Color color;
};

// Consecutive text of the same colour forms one span; empty text gives no spans.
std::vector<RichSpan> ParseRichText(std::string_view text);
// The text as it reads on screen, tags removed.
std::string PlainText(std::string_view text);

struct RichRun {
  std::string text;
  bool colored = false;
  eng::Color color;
  float x = 0.0f;  // from the line's left edge, pixels
  float width = 0.0f;
};
struct RichLine {
  std::vector<RichRun> runs;
  float width = 0.0f;
  bool rtl = false;  // reads from the right: runs are placed from the right, and the line aligns there
};
struct RichLayout {
  std::vector<RichLine> lines;
  float width = 0.0f;       // widest line
  float height = 0.0f;      // lines × lineHeight
  float lineHeight = 0.0f;
};

// The layout of no text, for views that have none.
inline const RichLayout kEmptyLayout{};

// Breaks at spaces to fit wrapWidth (> 0); a word wider than that is broken between code points so
// that no line is ever wider than wrapWidth. "\n" always breaks.
RichLayout LayoutRichText(std::string_view text, float sizePx, eng::Font font, float wrapWidth);

// A layout kept until its text, size, font or width changes: views lay out every frame, texts
// rarely change.
class RichLayoutCache {
 public:
  const RichLayout& Get(std::string_view text, float sizePx, eng::Font font, float wrapWidth);

 private:
  std::string _text;
  float _size = -1.0f;
  float _wrap = -1.0f;
  eng::Font _font = eng::Font::Regular;
  RichLayout _layout;
};

// Draws a laid-out text with its top-left at `topLeft`; align centres or right-aligns each line
// within `boxWidth` (a left-aligned line that reads from the right goes to the right). Uncoloured runs
// take `base`; every colour is multiplied by `alpha`.
void DrawRichText(eng::DrawList& list, const RichLayout& layout, eng::Vec2 topLeft, float boxWidth, float sizePx,
                  eng::Font font, eng::Color base, eng::TextAlign align, int layer, float alpha = 1.0f);

// One line that fits maxWidth: the text itself, or its start with "…" appended.
std::string Ellipsize(std::string_view text, float sizePx, eng::Font font, float maxWidth);

// UTF-8 helpers for text entry: code points counted, byte offsets of code point boundaries.
size_t CodePointCount(std::string_view utf8);
// Offset of the code point before / after `offset` (clamped to the text).
size_t PrevCodePoint(std::string_view utf8, size_t offset);
size_t NextCodePoint(std::string_view utf8, size_t offset);
// Valid UTF-8 with control characters removed; invalid bytes are dropped.
std::string SanitizeUtf8(std::string_view utf8, bool keepNewlines = false);

}  // namespace ui
