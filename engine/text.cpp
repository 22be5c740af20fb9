/*
 * Breaks text into lines and measures them. LayoutText cuts at "\n" and, when wrapWidth is
 * positive, at spaces, and asks LineWidth how wide each candidate line is; LineWidth adds up the
 * runs that BuildRuns makes. MeasureText runs LayoutText and combines its lines with the font's
 * line height and ascent, or with estimates when no font opens.
 */
#include "engine/text.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/fonts.h"
#include "engine/log.h"
#include "engine/text_runs.h"

namespace eng {

using namespace text_detail;

namespace {

// Measures one line without wrapping; falls back to an estimate when fonts are missing.
float LineWidth(TextState& s, std::string_view text, int px, Font font) {
  if (text.empty()) return 0.0f;
  static thread_local std::vector<TextRun> runs;
  BuildRuns(s, text, px, font, runs);
  float w = 0.0f;
  for (const TextRun& r : runs) w += r.width;
  return w;
}

}  // namespace

void LayoutText(std::string_view text, float sizePx, Font font, float wrapWidth, std::vector<TextLine>& out) {
  out.clear();
  TextState& s = State();
  int px = FontPixelSize(sizePx);
  TTF_Font* f = FontHandle(font, px);
  if (f == nullptr && !s.reportedEstimate) {
    s.reportedEstimate = true;
    Log::warn("Text: fonts are not available; text sizes are estimates");
  }
  auto emit = [&](size_t begin, size_t end) {
    TextLine line;
    line.begin = static_cast<uint32_t>(begin);
    line.length = static_cast<uint32_t>(end - begin);
    line.width = LineWidth(s, text.substr(begin, end - begin), px, font);
    out.push_back(line);
  };

  // Each pass handles the text up to one "\n". Empty text still gives one empty line, and "a\n"
  // gives two: one at byte 0 with length 1, one at byte 2 with length 0.
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    if (wrapWidth <= 0.0f) {
      emit(start, end);
    } else {
      // Greedy: take words while the line still fits; a lone word wider than the width keeps its line.
      size_t lineBegin = start;
      while (true) {
        size_t lineEnd = lineBegin;
        size_t cursor = lineBegin;
        while (cursor < end) {
          size_t space = text.find(' ', cursor);
          size_t wordEnd = (space == std::string_view::npos || space > end) ? end : space;
          // The whole line so far is measured again with each word, so the spaces and any joined
          // runs count as they will in the finished line.
          float w = LineWidth(s, text.substr(lineBegin, wordEnd - lineBegin), px, font);
          if (w > wrapWidth && lineEnd > lineBegin) break;
          lineEnd = wordEnd;
          cursor = wordEnd < end ? wordEnd + 1 : end;
          // Only reached when a too wide word is the first on its line: it is taken, then the line
          // ends. This also guarantees progress.
          if (w > wrapWidth) break;
        }
        emit(lineBegin, lineEnd);
        // Spaces at the break belong to neither line, so the next one starts at a word. If only
        // spaces remain, no further line is made.
        size_t next = lineEnd;
        while (next < end && text[next] == ' ') ++next;
        if (next >= end) break;
        lineBegin = next;
      }
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
}

TextMetrics MeasureText(std::string_view text, float sizePx, Font font, float wrapWidth) {
  static thread_local std::vector<TextLine> lines;
  LayoutText(text, sizePx, font, wrapWidth, lines);
  TextMetrics m;
  int px = FontPixelSize(sizePx);
  if (TTF_Font* f = FontHandle(font, px)) {
    m.lineHeight = static_cast<float>(TTF_FontLineSkip(f));
    m.ascent = static_cast<float>(TTF_FontAscent(f));
  } else {
    // At 100 pixels this gives a line height of 117 and an ascent of 93.
    m.lineHeight = 1.17f * static_cast<float>(px);
    m.ascent = 0.93f * static_cast<float>(px);
  }
  m.lines = static_cast<int>(lines.size());
  for (const auto& l : lines) m.width = std::max(m.width, l.width);
  m.height = m.lineHeight * static_cast<float>(m.lines);
  return m;
}

}  // namespace eng
