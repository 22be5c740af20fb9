/*
 * Turns text with colour tags into measured, wrapped lines and draws them, with a few UTF-8
 * helpers beside. Tags are paired and the text merged into coloured spans; LayoutRichText cuts
 * those into words, splits words too wide for a line and fills lines, which DrawRichText puts out
 * run by run. RichLayoutCache keeps the last layout and tries a shorter path for plain one-line
 * text. Layout and drawing need the same size and font, since runs carry positions already
 * measured in pixels.
 */
#include "ui/rich_text.h"

#include <algorithm>
#include <cmath>

#include "engine/text.h"
#include "engine/utf8.h"

namespace ui {
namespace {

struct Token {
  enum Kind { Text, Open, Close } kind = Text;
  std::string text;  // the literal text (for tags: the tag itself)
  eng::Color color;
  bool matched = false;
};

// Reads "<color=#RRGGBB>" / "<color=#RRGGBBAA>" (the colour may also be quoted) at the start of s.
bool ReadOpenTag(std::string_view s, size_t& length, eng::Color& color) {
  constexpr std::string_view kPrefix = "<color=";
  if (s.substr(0, kPrefix.size()) != kPrefix) return false;
  size_t end = s.find('>');
  if (end == std::string_view::npos) return false;
  std::string value(s.substr(kPrefix.size(), end - kPrefix.size()));
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  if (value.size() != 7 && value.size() != 9) return false;
  eng::Color c;
  if (!eng::Color::FromHex(value.c_str(), c)) return false;
  color = c;
  length = end + 1;
  return true;
}

// Splits the text in one pass, then pairs the tags with a stack. Nothing is dropped: the tokens'
// texts joined give the input back.
std::vector<Token> Tokenize(std::string_view text) {
  std::vector<Token> tokens;
  auto appendText = [&](std::string_view t) {
    if (t.empty()) return;
    if (!tokens.empty() && tokens.back().kind == Token::Text) tokens.back().text.append(t);
    else tokens.push_back({Token::Text, std::string(t), {}, false});
  };
  constexpr std::string_view kClose = "</color>";
  size_t i = 0;
  while (i < text.size()) {
    size_t lt = text.find('<', i);
    if (lt == std::string_view::npos) {
      appendText(text.substr(i));
      break;
    }
    appendText(text.substr(i, lt - i));
    std::string_view rest = text.substr(lt);
    size_t length = 0;
    eng::Color color;
    if (ReadOpenTag(rest, length, color)) {
      tokens.push_back({Token::Open, std::string(rest.substr(0, length)), color, false});
      i = lt + length;
    } else if (rest.substr(0, kClose.size()) == kClose) {
      tokens.push_back({Token::Close, std::string(kClose), {}, false});
      i = lt + kClose.size();
    } else {
      // A '<' that starts no tag is text, and the scan goes on one character later, so a tag
      // directly behind it is still found.
      appendText("<");
      i = lt + 1;
    }
  }
  // Pair the tags; whatever stays unpaired reads as text.
  std::vector<size_t> open;
  // A closing tag takes the nearest open one. With two opening tags and one closing tag, the inner
  // pair matches and the outer opening tag stays as text.
  for (size_t k = 0; k < tokens.size(); ++k) {
    if (tokens[k].kind == Token::Open) {
      open.push_back(k);
    } else if (tokens[k].kind == Token::Close && !open.empty()) {
      tokens[open.back()].matched = true;
      tokens[k].matched = true;
      open.pop_back();
    }
  }
  return tokens;
}

struct Chunk {
  std::string text;
  bool colored = false;
  eng::Color color;
  float width = 0.0f;
};
struct Word {
  std::vector<Chunk> chunks;  // empty: a forced line break
  float width = 0.0f;
};
float Width(std::string_view s, float size, eng::Font font) { return eng::MeasureText(s, size, font).width; }

}  // namespace

// Keeps a stack of colours, so the innermost open tag decides and closing it brings the outer
// colour back. Unmatched tags fall through and are added as text in the colour in force there.
std::vector<RichSpan> ParseRichText(std::string_view text) {
  std::vector<RichSpan> spans;
  std::vector<eng::Color> stack;
  for (const Token& t : Tokenize(text)) {
    if (t.kind == Token::Open && t.matched) {
      stack.push_back(t.color);
      continue;
    }
    if (t.kind == Token::Close && t.matched) {
      stack.pop_back();
      continue;
    }
    const bool colored = !stack.empty();
    const eng::Color color = colored ? stack.back() : eng::Color{};
    // Spans of one look are joined, so an unmatched tag does not split the text around it.
    if (!spans.empty() && spans.back().colored == colored && (!colored || spans.back().color == color)) {
      spans.back().text += t.text;
    } else {
      spans.push_back({t.text, colored, color});
    }
  }
  return spans;
}

std::string PlainText(std::string_view text) {
  std::string out;
  for (const RichSpan& s : ParseRichText(text)) out += s.text;
  return out;
}

RichLayout LayoutRichText(std::string_view text, float sizePx, eng::Font font, float wrapWidth) {
  RichLayout layout;
  const eng::TextMetrics probe = eng::MeasureText("Ag", sizePx, font);
  layout.lineHeight = probe.lineHeight > 0 ? probe.lineHeight : sizePx * 1.2f;
  float spaceWidth = Width("a a", sizePx, font) - Width("aa", sizePx, font);
  if (spaceWidth <= 0) spaceWidth = sizePx * 0.25f;

  // Words: runs of non-space characters, each possibly in several colours; "\n" is a word of its own.
  std::vector<Word> words;
  // Kept across spans, because a colour change is no word break: a word whose end is coloured
  // becomes one word with two chunks.
  bool inWord = false;
  for (const RichSpan& span : ParseRichText(text)) {
    size_t i = 0;
    while (i < span.text.size()) {
      const char c = span.text[i];
      if (c == ' ' || c == '\t' || c == '\r') {
        inWord = false;
        ++i;
        continue;
      }
      if (c == '\n') {
        words.push_back({});
        inWord = false;
        ++i;
        continue;
      }
      size_t end = span.text.find_first_of(" \t\r\n", i);
      if (end == std::string::npos) end = span.text.size();
      if (!inWord) {
        words.push_back({});
        inWord = true;
      }
      words.back().chunks.push_back({span.text.substr(i, end - i), span.colored, span.color, 0.0f});
      i = end;
    }
  }

  // Words too wide for a line are cut between code points; the pieces follow each other as words.
  std::vector<Word> fitted;
  std::vector<bool> continued;  // the piece goes on a new line even if it would fit
  for (Word& w : words) {
    std::string whole;
    for (Chunk& c : w.chunks) {
      c.width = Width(c.text, sizePx, font);
      whole += c.text;
    }
    w.width = Width(whole, sizePx, font);
    if (wrapWidth <= 0 || w.width <= wrapWidth || w.chunks.empty()) {
      fitted.push_back(std::move(w));
      continued.push_back(false);
      continue;
    }
    Word piece;
    std::string pieceText;
    bool firstPiece = true;
    for (const Chunk& c : w.chunks) {
      size_t i = 0;
      while (i < c.text.size()) {
        size_t n = NextCodePoint(c.text, i) - i;
        std::string glyph = c.text.substr(i, n);
        float gw = Width(glyph, sizePx, font);
        // The piece is closed before the code point that would overflow it. An empty piece takes
        // its code point whatever the width, so no piece without chunks is stored, which would
        // read as a line break.
        if (!piece.chunks.empty() && Width(pieceText + glyph, sizePx, font) > wrapWidth) {
          fitted.push_back(std::move(piece));
          continued.push_back(!firstPiece);
          firstPiece = false;
          piece = Word{};
          pieceText.clear();
        }
        if (piece.chunks.empty() || piece.chunks.back().colored != c.colored || !(piece.chunks.back().color == c.color))
          piece.chunks.push_back({"", c.colored, c.color, 0.0f});
        piece.chunks.back().text += glyph;
        pieceText += glyph;
        piece.chunks.back().width += gw;
        piece.width += gw;
        i += n;
      }
    }
    if (!piece.chunks.empty()) {
      fitted.push_back(std::move(piece));
      continued.push_back(!firstPiece);
    }
  }

  RichLine line;
  std::string linePlain;  // the line's text so far, for measuring it whole
  // Runs are placed by measuring the line up to them, so that kerning and spaces come out as the
  // renderer draws a whole line.
  auto finishLine = [&] {
    // While the line was filled, x and width were sums of single words; x and the line's width are
    // now measured from the joined text, while the runs keep their summed width.
    std::string prefix;
    for (RichRun& run : line.runs) {
      run.x = prefix.empty() ? 0.0f : Width(prefix, sizePx, font);
      prefix += run.text;
    }
    while (!prefix.empty() && prefix.back() == ' ') prefix.pop_back();
    if (!line.runs.empty()) line.width = Width(prefix, sizePx, font);
    line.rtl = eng::StartsRightToLeft(prefix);
    if (line.rtl) {
      for (RichRun& run : line.runs) run.x = std::max(0.0f, line.width - run.x - run.width);
    }
    layout.width = std::max(layout.width, line.width);
    layout.lines.push_back(std::move(line));
    line = RichLine{};
  };
  for (size_t k = 0; k < fitted.size(); ++k) {
    const Word& w = fitted[k];
    // A break closes the line even when it is empty, so "a\n\nb" gives three lines.
    if (w.chunks.empty()) {
      finishLine();
      linePlain.clear();
      continue;
    }
    std::string wordText;
    for (const Chunk& c : w.chunks) wordText += c.text;
    // The first word of a line goes in without a test, as a break before it would only add an
    // empty line. For later words the whole line is measured as one string.
    if (!line.runs.empty() &&
        (continued[k] || (wrapWidth > 0 && Width(linePlain + " " + wordText, sizePx, font) > wrapWidth))) {
      finishLine();
      linePlain.clear();
    }
    linePlain += linePlain.empty() ? wordText : " " + wordText;
    float x = line.width;
    if (!line.runs.empty()) {
      // The space joins the run before it, so a word in a new colour starts its run without one.
      line.runs.back().text += ' ';
      line.runs.back().width += spaceWidth;
      x += spaceWidth;
    }
    for (const Chunk& c : w.chunks) {
      RichRun* last = line.runs.empty() ? nullptr : &line.runs.back();
      const bool same = last && last->colored == c.colored && (!c.colored || last->color == c.color);
      if (same) {
        last->text += c.text;
        // Counted from the run's start, which takes in the space just added: a run at 0 with width
        // 30, a space of 5 and a word of 20 give 55.
        last->width = x + c.width - last->x;
      } else {
        line.runs.push_back({c.text, c.colored, c.color, x, c.width});
      }
      x += c.width;
    }
    line.width = x;
  }
  // A trailing break adds no empty line, and empty text leaves no lines and a height of 0.
  if (!line.runs.empty()) finishLine();
  layout.height = layout.lineHeight * static_cast<float>(layout.lines.size());
  return layout;
}

namespace {

// Words joined by single spaces, with no tags, tabs or breaks, that fit on one line: laid out into
// `out` reusing its room, as LayoutRichText lays them out (the same measurements in the same
// order). False, `out` untouched, for any other text.
bool LayoutPlainLineInto(std::string_view text, float sizePx, eng::Font font, float wrapWidth, RichLayout& out) {
  // As the last character is no space, text[i + 1] below is read only inside the text.
  if (text.empty() || text.front() == ' ' || text.back() == ' ') return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<' || c == '\n' || c == '\t' || c == '\r' || (c == ' ' && text[i + 1] == ' ')) return false;
  }
  const eng::TextMetrics probe = eng::MeasureText("Ag", sizePx, font);
  float spaceWidth = Width("a a", sizePx, font) - Width("aa", sizePx, font);
  if (spaceWidth <= 0) spaceWidth = sizePx * 0.25f;
  // The run's width as LayoutRichText sums it: each word, and a space before all but the first.
  // A word wider than the line, or a line that would break before a word, is not one line.
  float x = 0.0f;
  // Each word is checked alone, and the text up to its end as a whole, as in LayoutRichText. `out`
  // is written only after this loop, so a refusal leaves it as it was.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const float w = Width(text.substr(start, end - start), sizePx, font);
    if (wrapWidth > 0 && (w > wrapWidth || (start > 0 && Width(text.substr(0, end), sizePx, font) > wrapWidth)))
      return false;
    if (start > 0) x += spaceWidth;
    x += w;
    start = end + 1;
  }
  out.lineHeight = probe.lineHeight > 0 ? probe.lineHeight : sizePx * 1.2f;
  out.lines.resize(1);
  RichLine& line = out.lines.front();
  line.runs.resize(1);
  RichRun& run = line.runs.front();
  run.text.assign(text);
  run.colored = false;
  run.color = eng::Color{};
  run.x = 0.0f;
  run.width = x;
  line.width = Width(text, sizePx, font);
  line.rtl = eng::StartsRightToLeft(text);
  if (line.rtl) run.x = std::max(0.0f, line.width - run.x - run.width);
  out.width = std::max(0.0f, line.width);
  out.height = out.lineHeight;
  return true;
}

}  // namespace

// Holds one entry, compared by exact values. The reference is to that entry, so a later call with
// other arguments changes what an earlier caller sees.
const RichLayout& RichLayoutCache::Get(std::string_view text, float sizePx, eng::Font font, float wrapWidth) {
  if (text != _text || sizePx != _size || wrapWidth != _wrap || font != _font) {
    // A plain one-line text (a count in a message, say) is laid out in the room of the last one.
    if (!LayoutPlainLineInto(text, sizePx, font, wrapWidth, _layout)) _layout = LayoutRichText(text, sizePx, font, wrapWidth);
    _text.assign(text);
    _size = sizePx;
    _wrap = wrapWidth;
    _font = font;
  }
  return _layout;
}

void DrawRichText(eng::DrawList& list, const RichLayout& layout, eng::Vec2 topLeft, float boxWidth, float sizePx,
                  eng::Font font, eng::Color base, eng::TextAlign align, int layer, float alpha) {
  eng::TextStyle style;
  style.size = sizePx;
  style.font = font;
  style.layer = layer;
  style.space = eng::Space::Screen;
  style.valign = eng::TextVAlign::Top;
  float y = topLeft.y;
  for (const RichLine& line : layout.lines) {
    float dx = 0.0f;
    // Centring also holds for lines read from the right: a line of 120 in a box of 200 starts at
    // 40.
    if (align == eng::TextAlign::Center) dx = (boxWidth - line.width) * 0.5f;
    else if (align == eng::TextAlign::Right || line.rtl) dx = boxWidth - line.width;
    for (const RichRun& run : line.runs) {
      if (run.text.find_first_not_of(' ') == std::string::npos) continue;
      eng::Color c = run.colored ? run.color : base;
      style.color = c.withAlpha(c.a * alpha);
      // Positions are rounded down to whole pixels, but y itself keeps its fraction, so the
      // rounding does not add up over the lines.
      list.AddText(run.text, {std::floor(topLeft.x + dx + run.x), std::floor(y)}, style);
    }
    y += layout.lineHeight;
  }
}

// Grows the start one code point at a time, measured together with the dots so that they have
// room. When not even the first code point fits, the dots alone come back, whatever their width.
std::string Ellipsize(std::string_view text, float sizePx, eng::Font font, float maxWidth) {
  if (Width(text, sizePx, font) <= maxWidth) return std::string(text);
  const std::string dots = "\xE2\x80\xA6";
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t next = NextCodePoint(text, i);
    std::string candidate = out + std::string(text.substr(i, next - i));
    if (Width(candidate + dots, sizePx, font) > maxWidth) break;
    out = std::move(candidate);
    i = next;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out + dots;
}

size_t CodePointCount(std::string_view utf8) {
  size_t n = 0;
  for (size_t i = 0; i < utf8.size(); i = NextCodePoint(utf8, i)) ++n;
  return n;
}

// Steps back over continuation bytes (10xxxxxx) to the lead byte: after one ASCII letter and a
// two-byte character, offset 3 gives 1.
size_t PrevCodePoint(std::string_view utf8, size_t offset) {
  if (offset == 0) return 0;
  size_t i = std::min(offset, utf8.size()) - 1;
  while (i > 0 && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80 && offset - i < 4) --i;
  return i;
}

// The loops over code points need this to move forward until the end; the cap keeps a cut-off
// sequence from leading past it.
size_t NextCodePoint(std::string_view utf8, size_t offset) {
  if (offset >= utf8.size()) return utf8.size();
  uint32_t cp = 0;
  size_t length = 1;
  eng::DecodeUtf8(utf8, offset, cp, length);
  return std::min(utf8.size(), offset + length);
}

std::string SanitizeUtf8(std::string_view utf8, bool keepNewlines) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    uint32_t cp = 0;
    size_t length = 1;
    const bool ok = eng::DecodeUtf8(utf8, i, cp, length);
    // Drops codes below 0x20, tabs included, and 0x7F; a newline stays only on request.
    if (ok && (cp >= 0x20 || (keepNewlines && cp == '\n')) && cp != 0x7F) out.append(utf8.substr(i, length));
    i += length;
  }
  return out;
}

}  // namespace ui
