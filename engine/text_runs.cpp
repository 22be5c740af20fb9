/*
 * Cuts a line into runs of one font and one direction, puts them in the order they are seen and
 * measures them. BuildRuns walks the code points, taking the font from FaceFor and the direction
 * from Direction, then gives each run a level and reverses by level. RunWidth measures each run on
 * the text PrepareRun returns. PrepareRun also changes the direction and script set on the font
 * itself, so call it right before the font is used for that run.
 */
#include "engine/text_runs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/log.h"
#include "engine/text_direction.h"
#include "engine/utf8.h"

namespace eng {
namespace text_detail {
namespace {

// Tries once, on the first font given, whether a direction can be set, and keeps the answer for
// every later font. SDL_ttf refuses when it was built without HarfBuzz.
bool Shaping(TextState& s, TTF_Font* f) {
  if (!s.shapingChecked) {
    s.shapingChecked = true;
    s.shaping = TTF_SetFontDirection(f, TTF_DIRECTION_LTR) == 0;
    if (!s.shaping) Log::warn("Text: the font library cannot shape text; right-to-left runs are reversed unshaped");
  }
  return s.shaping;
}

}  // namespace

const char* PrepareRun(TextState& s, TTF_Font* f, std::string_view text, bool rtl, const char* script) {
  if (Shaping(s, f)) {
    TTF_SetFontDirection(f, rtl ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
    TTF_SetFontScriptName(f, script);
    // The copy supplies the closing zero byte that the C functions need and a string_view does not
    // promise.
    s.scratch.assign(text);
    return s.scratch.c_str();
  }
  s.scratch.clear();
  if (!rtl) {
    s.scratch.assign(text);
    return s.scratch.c_str();
  }
  std::vector<std::string_view> clusters;
  for (size_t i = 0; i < text.size();) {
    size_t n = 1;
    uint32_t cp = CodepointAt(text, i, n);
    if (Attaches(cp) && !clusters.empty()) {
      // Clusters lie end to end in the text, so widening the last view by n bytes takes in the
      // mark that follows it.
      clusters.back() = text.substr(static_cast<size_t>(clusters.back().data() - text.data()), clusters.back().size() + n);
    } else {
      clusters.push_back(text.substr(i, n));
    }
    i += n;
  }
  // Letters A, B with a mark, C come out as C, B with its mark, A.
  for (auto it = clusters.rbegin(); it != clusters.rend(); ++it) s.scratch.append(*it);
  return s.scratch.c_str();
}

namespace {

// ASCII and icons stay with the primary font without a lookup. For the rest the first fallback
// that has the glyph wins, so the order of the fallback list matters.
int FaceFor(TextState& s, int primary, TTF_Font* primaryFont, uint32_t cp, int px) {
  if (cp < 0x80 || primary == static_cast<int>(Font::Icons) || TTF_GlyphIsProvided32(primaryFont, cp)) return primary;
  for (int k = 0; k < kFallbackCount; ++k) {
    if (s.fallbackPaths[static_cast<size_t>(k)].empty()) continue;
    TTF_Font* f = OpenFont(s, kFontCount + k, px);
    if (f != nullptr && TTF_GlyphIsProvided32(f, cp)) return kFontCount + k;
  }
  return primary;  // Roboto's box
}

// Ratio of the two font heights: text 24 high beside emoji 120 high gives 0.2. The height check
// keeps the division away from zero.
float EmojiScale(TextState& s, int primary, int px) {
  TTF_Font* p = OpenFont(s, primary, px);
  TTF_Font* e = OpenFont(s, kEmojiFace, px);
  if (p == nullptr || e == nullptr || TTF_FontHeight(e) <= 0) return 1.0f;
  return static_cast<float>(TTF_FontHeight(p)) / static_cast<float>(TTF_FontHeight(e));
}

float RunWidth(TextState& s, std::string_view line, const TextRun& run) {
  TTF_Font* f = OpenFont(s, run.face, run.sizePx);
  if (f == nullptr) return 0.0f;
  const char* text = PrepareRun(s, f, line.substr(run.begin, run.length), run.rtl, run.script);
  int w = 0;
  int h = 0;
  if (TTF_SizeUTF8(f, text, &w, &h) != 0) return 0.0f;
  // A colour run 128 wide at scale 0.2 is 25.6, rounded to 26 whole pixels.
  return run.color ? std::round(static_cast<float>(w) * run.scale) : static_cast<float>(w);
}

}  // namespace

void BuildRuns(TextState& s, std::string_view line, int px, Font font, std::vector<TextRun>& out) {
  out.clear();
  if (line.empty()) return;
  const int primary = static_cast<int>(font);
  TTF_Font* primaryFont = s.ready ? OpenFont(s, primary, px) : nullptr;
  // Without a font the whole line is one run with face -1. Ten code points at 20 pixels are
  // estimated at 110 wide.
  if (primaryFont == nullptr) {
    TextRun run;
    run.length = static_cast<uint32_t>(line.size());
    run.width = 0.55f * static_cast<float>(px) * static_cast<float>(CodepointCount(line));
    out.push_back(run);
    return;
  }
  // Logical runs: one font and one direction class each. Text is measured word by word while laying
  // out, so the buffers are kept from call to call.
  static thread_local std::vector<Dir> dirs;
  dirs.clear();
  Dir paragraph = Dir::Neutral;
  for (size_t i = 0; i < line.size();) {
    size_t n = 1;
    const uint32_t cp = CodepointAt(line, i, n);
    // A mark takes the font and direction of the run before it, so it never starts a run of its
    // own unless it opens the line.
    const bool attach = Attaches(cp) && !out.empty();
    const int face = attach ? out.back().face : FaceFor(s, primary, primaryFont, cp, px);
    const Dir d = attach ? dirs.back() : Direction(cp);
    // Neutral characters leave this unset, so the first code point with a direction that is not a
    // digit decides.
    if (paragraph == Dir::Neutral && !IsDigit(cp)) paragraph = d;
    if (attach || (!out.empty() && out.back().face == face && dirs.back() == d)) {
      out.back().length += static_cast<uint32_t>(n);
    } else {
      TextRun run;
      run.begin = static_cast<uint32_t>(i);
      run.length = static_cast<uint32_t>(n);
      run.face = face;
      run.sizePx = px;
      if (face >= kFontCount) run.script = kFallbackScripts[face - kFontCount];
      run.color = face == kEmojiFace;
      if (run.color) run.scale = EmojiScale(s, primary, px);
      out.push_back(run);
      dirs.push_back(d);
    }
    i += n;
  }
  // Levels, in the way of the usual bidirectional rules reduced to what titles and names need:
  // right-to-left letters at 1, left-to-right text at the paragraph's even level, and neutrals take
  // the direction of the strong text on both sides when it agrees, otherwise the paragraph's.
  const int base = paragraph == Dir::Rtl ? 1 : 0;
  // Left-to-right text in a right-to-left paragraph gets 2, so it is reversed twice below and its
  // runs keep their own order.
  auto levelOf = [&](Dir d) { return d == Dir::Rtl ? 1 : (base == 1 ? 2 : 0); };
  static thread_local std::vector<int> levels;
  levels.assign(out.size(), base);
  for (size_t k = 0; k < out.size(); ++k) {
    if (dirs[k] != Dir::Neutral) {
      levels[k] = levelOf(dirs[k]);
      continue;
    }
    // A neutral run with no directed run on one side uses the paragraph's direction there; an
    // undecided paragraph counts as left to right.
    Dir before = paragraph == Dir::Rtl ? Dir::Rtl : Dir::Ltr;
    Dir after = before;
    for (size_t j = k; j-- > 0;) {
      if (dirs[j] != Dir::Neutral) {
        before = dirs[j];
        break;
      }
    }
    for (size_t j = k + 1; j < out.size(); ++j) {
      if (dirs[j] != Dir::Neutral) {
        after = dirs[j];
        break;
      }
    }
    // In a left-to-right paragraph, a space between two Hebrew words gets 1 and moves with them;
    // between Hebrew and Latin it gets 0.
    levels[k] = before == after ? levelOf(before) : base;
  }
  for (size_t k = 0; k < out.size(); ++k) out[k].rtl = (levels[k] & 1) != 0;
  const int maxLevel = *std::max_element(levels.begin(), levels.end());
  // From the highest level down, each stretch at that level or above is reversed. In a
  // right-to-left paragraph, Hebrew A, space, 12, space, Hebrew B has levels 1 1 2 1 1 and ends as
  // B, space, 12, space, A.
  for (int level = maxLevel; level >= 1; --level) {
    for (size_t k = 0; k < out.size();) {
      if (levels[k] < level) {
        ++k;
        continue;
      }
      size_t e = k;
      while (e < out.size() && levels[e] >= level) ++e;
      std::reverse(out.begin() + static_cast<std::ptrdiff_t>(k), out.begin() + static_cast<std::ptrdiff_t>(e));
      // The levels move with their runs because the next lower pass reads them again; dirs is left
      // in the old order and no longer matches.
      std::reverse(levels.begin() + static_cast<std::ptrdiff_t>(k), levels.begin() + static_cast<std::ptrdiff_t>(e));
      k = e;
    }
  }
  // Positions are added up only now, after the reordering, while begin still points into the
  // unchanged line.
  float x = 0.0f;
  for (TextRun& run : out) {
    run.x = x;
    run.width = RunWidth(s, line, run);
    if (TTF_Font* f = OpenFont(s, run.face, run.sizePx)) run.ascent = std::round(static_cast<float>(TTF_FontAscent(f)) * run.scale);
    x += run.width;
  }
}

}  // namespace text_detail

void LayoutTextRuns(std::string_view line, int sizePx, Font font, std::vector<TextRun>& out) {
  text_detail::TextState& s = text_detail::State();
  // Lets a caller lay out runs without having called InitText first.
  if (!s.attempted) InitText();
  text_detail::BuildRuns(s, line, std::clamp(sizePx, 1, 512), font, out);
}

}  // namespace eng
