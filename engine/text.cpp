#include "engine/text.h"

#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unordered_map>

#include "engine/log.h"

namespace eng {

namespace {

namespace fs = std::filesystem;

constexpr int kFontCount = 3;
const char* const kFontFiles[kFontCount] = {"Roboto-Regular.ttf", "Roboto-Medium.ttf", "MaterialIcons-Regular.ttf"};
const char* const kFontPackages[kFontCount] = {"fonts-roboto-unhinted", "fonts-roboto-unhinted",
                                               "fonts-material-design-icons-iconfont"};
// Tried in order for a code point Roboto lacks; the emoji font is a colour bitmap font with fixed sizes.
constexpr int kFallbackCount = 4;
const char* const kFallbackFiles[kFallbackCount] = {"NotoColorEmoji.ttf", "NotoSansArabic-Regular.ttf",
                                                     "NotoSansHebrew-Regular.ttf", "NotoSans-Regular.ttf"};
const char* const kFallbackScripts[kFallbackCount] = {"Zyyy", "Arab", "Hebr", "Zzzz"};
constexpr int kEmojiFace = kFontCount;  // face ids: the fonts above, then the fallbacks
constexpr const char* kIconMapFile = "_variables.scss";
constexpr const char* kIconMapDir = "fonts-material-design-icons-iconfont";
// Fonts are opened per pixel size; more distinct sizes than this means sizes are being animated,
// and the cache starts over rather than growing without end.
constexpr size_t kMaxOpenFonts = 96;
// The icon list has about 2200 names; anything far beyond that is not the file we expect.
constexpr size_t kMaxIcons = 20000;
constexpr std::uintmax_t kMaxIconFileBytes = 4u << 20;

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
TextState& State() {
  static TextState* state = new TextState();
  return *state;
}

std::vector<fs::path> SearchRoots() {
  std::vector<fs::path> roots;
  if (const char* env = std::getenv("TESSALY_FONT_DIR"); env != nullptr && *env != '\0') roots.emplace_back(env);
  roots.emplace_back(fs::path(TESSALY_ASSETS_DIR) / "Fonts");
  roots.emplace_back("/usr/share/fonts");
  roots.emplace_back("/usr/local/share/fonts");
  return roots;
}

// Recursive search with a bound, so that a huge or looping tree cannot stall start-up.
std::string FindFile(const std::vector<fs::path>& roots, const std::string& name, const std::string& parentHint = {}) {
  for (const auto& root : roots) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    int visited = 0;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (++visited > 200000) break;
      const fs::path& p = it->path();
      if (p.filename() != name) continue;
      if (!parentHint.empty() && p.string().find(parentHint) == std::string::npos) continue;
      if (it->is_regular_file(ec)) return p.string();
    }
  }
  return {};
}

bool ParseIconMap(const std::string& path, std::unordered_map<std::string, uint32_t, IconHash, std::equal_to<>>& out) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec || size > kMaxIconFileBytes) {
    Log::error("Text: the icon list {0} cannot be read or is too large", path);
    return false;
  }
  std::ifstream in(path);
  if (!in) {
    Log::error("Text: cannot open the icon list {0}", path);
    return false;
  }
  std::string line;
  while (std::getline(in, line) && out.size() < kMaxIcons) {
    // Entries look like:  "brush": e3ae,
    size_t q0 = line.find('"');
    if (q0 == std::string::npos) continue;
    size_t q1 = line.find('"', q0 + 1);
    if (q1 == std::string::npos || q1 == q0 + 1 || q1 - q0 > 80) continue;
    size_t colon = line.find(':', q1);
    if (colon == std::string::npos) continue;
    size_t h = line.find_first_not_of(" \t", colon + 1);
    if (h == std::string::npos) continue;
    uint32_t cp = 0;
    int digits = 0;
    while (h < line.size() && std::isxdigit(static_cast<unsigned char>(line[h])) && digits < 7) {
      char c = line[h++];
      cp = cp * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
      ++digits;
    }
    if (digits == 0 || cp == 0 || cp > 0x10FFFF) continue;
    out.emplace(line.substr(q0 + 1, q1 - q0 - 1), cp);
  }
  return !out.empty();
}

const std::string& FacePath(const TextState& s, int face) {
  return face < kFontCount ? s.paths[static_cast<size_t>(face)] : s.fallbackPaths[static_cast<size_t>(face - kFontCount)];
}

TTF_Font* OpenFont(TextState& s, int font, int px) {
  // A bitmap font takes the index of one of its fixed sizes instead of a pixel size.
  if (font == kEmojiFace) px = 0;
  auto key = std::make_pair(font, px);
  if (auto it = s.fonts.find(key); it != s.fonts.end()) return it->second;
  const std::string& path = FacePath(s, font);
  if (path.empty()) return nullptr;
  if (s.fonts.size() >= kMaxOpenFonts) {
    for (auto& [k, f] : s.fonts) TTF_CloseFont(f);
    s.fonts.clear();
  }
  TTF_Font* f = TTF_OpenFont(path.c_str(), px);
  if (f == nullptr) {
    Log::error("Text: cannot open {0} at {1} px: {2}", path, px, TTF_GetError());
    return nullptr;
  }
  TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
  s.fonts.emplace(key, f);
  return f;
}

size_t CodepointCount(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// One code point at `i`; malformed bytes read as U+FFFD one byte at a time, so that no input stalls
// or overreads.
uint32_t DecodeAt(std::string_view s, size_t i, size_t& length) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  length = 1;
  if (b0 < 0x80) return b0;
  size_t n = 0;
  uint32_t cp = 0;
  uint32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) { n = 1; cp = b0 & 0x1Fu; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { n = 2; cp = b0 & 0x0Fu; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { n = 3; cp = b0 & 0x07u; min = 0x10000; }
  else return 0xFFFD;
  if (i + n >= s.size()) return 0xFFFD;
  for (size_t k = 1; k <= n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  length = n + 1;
  return cp;
}

enum class Dir : uint8_t { Neutral, Ltr, Rtl };

// Digits read left to right but do not decide which way a paragraph reads.
bool IsDigit(uint32_t cp) {
  return (cp >= '0' && cp <= '9') || (cp >= 0x0660 && cp <= 0x0669) || (cp >= 0x06F0 && cp <= 0x06F9);
}

bool IsRtlLetter(uint32_t cp) {
  if ((cp >= 0x0660 && cp <= 0x0669) || (cp >= 0x06F0 && cp <= 0x06F9)) return false;  // digits read left to right
  return (cp >= 0x0590 && cp <= 0x08FF) || (cp >= 0xFB1D && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF);
}

Dir Direction(uint32_t cp) {
  if (IsRtlLetter(cp)) return Dir::Rtl;
  if ((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9')) return Dir::Ltr;
  if ((cp >= 0x0660 && cp <= 0x0669) || (cp >= 0x06F0 && cp <= 0x06F9)) return Dir::Ltr;
  if (cp >= 0x00C0 && cp <= 0x024F && cp != 0xD7 && cp != 0xF7) return Dir::Ltr;
  if ((cp >= 0x0370 && cp <= 0x052F) || (cp >= 0x1E00 && cp <= 0x1FFF) || (cp >= 0x3040 && cp <= 0x9FFF) ||
      (cp >= 0xAC00 && cp <= 0xD7AF))
    return Dir::Ltr;
  return Dir::Neutral;
}

// Marks, joiners and selectors belong with the character before them, whatever font has them.
bool Attaches(uint32_t cp) {
  return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x0483 && cp <= 0x0489) || (cp >= 0x0591 && cp <= 0x05BD) ||
         cp == 0x05BF || cp == 0x05C1 || cp == 0x05C2 || cp == 0x05C4 || cp == 0x05C5 || cp == 0x05C7 ||
         (cp >= 0x0610 && cp <= 0x061A) || (cp >= 0x064B && cp <= 0x065F) || cp == 0x0670 ||
         (cp >= 0x06D6 && cp <= 0x06ED) || (cp >= 0x1AB0 && cp <= 0x1AFF) || (cp >= 0x1DC0 && cp <= 0x1DFF) ||
         cp == 0x200C || cp == 0x200D || (cp >= 0x20D0 && cp <= 0x20FF) || (cp >= 0xFE00 && cp <= 0xFE0F) ||
         (cp >= 0xFE20 && cp <= 0xFE2F) || (cp >= 0x1F3FB && cp <= 0x1F3FF) || (cp >= 0xE0020 && cp <= 0xE007F) ||
         (cp >= 0xE0100 && cp <= 0xE01EF);
}

bool Shaping(TextState& s, TTF_Font* f) {
  if (!s.shapingChecked) {
    s.shapingChecked = true;
    s.shaping = TTF_SetFontDirection(f, TTF_DIRECTION_LTR) == 0;
    if (!s.shaping) Log::warn("Text: the font library cannot shape text; right-to-left runs are reversed unshaped");
  }
  return s.shaping;
}

// The run's text as the font library should get it: shaped by it when it can, otherwise reversed
// here cluster by cluster (a letter with its marks stays in order).
const char* PrepareRun(TextState& s, TTF_Font* f, std::string_view text, bool rtl, const char* script) {
  if (Shaping(s, f)) {
    TTF_SetFontDirection(f, rtl ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
    TTF_SetFontScriptName(f, script);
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
    uint32_t cp = DecodeAt(text, i, n);
    if (Attaches(cp) && !clusters.empty()) {
      clusters.back() = text.substr(static_cast<size_t>(clusters.back().data() - text.data()), clusters.back().size() + n);
    } else {
      clusters.push_back(text.substr(i, n));
    }
    i += n;
  }
  for (auto it = clusters.rbegin(); it != clusters.rend(); ++it) s.scratch.append(*it);
  return s.scratch.c_str();
}

int FaceFor(TextState& s, int primary, TTF_Font* primaryFont, uint32_t cp, int px) {
  if (cp < 0x80 || primary == static_cast<int>(Font::Icons) || TTF_GlyphIsProvided32(primaryFont, cp)) return primary;
  for (int k = 0; k < kFallbackCount; ++k) {
    if (s.fallbackPaths[static_cast<size_t>(k)].empty()) continue;
    TTF_Font* f = OpenFont(s, kFontCount + k, px);
    if (f != nullptr && TTF_GlyphIsProvided32(f, cp)) return kFontCount + k;
  }
  return primary;  // Roboto's box
}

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
  return run.color ? std::round(static_cast<float>(w) * run.scale) : static_cast<float>(w);
}

void BuildRuns(TextState& s, std::string_view line, int px, Font font, std::vector<TextRun>& out) {
  out.clear();
  if (line.empty()) return;
  const int primary = static_cast<int>(font);
  TTF_Font* primaryFont = s.ready ? OpenFont(s, primary, px) : nullptr;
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
    const uint32_t cp = DecodeAt(line, i, n);
    const bool attach = Attaches(cp) && !out.empty();
    const int face = attach ? out.back().face : FaceFor(s, primary, primaryFont, cp, px);
    const Dir d = attach ? dirs.back() : Direction(cp);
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
  auto levelOf = [&](Dir d) { return d == Dir::Rtl ? 1 : (base == 1 ? 2 : 0); };
  static thread_local std::vector<int> levels;
  levels.assign(out.size(), base);
  for (size_t k = 0; k < out.size(); ++k) {
    if (dirs[k] != Dir::Neutral) {
      levels[k] = levelOf(dirs[k]);
      continue;
    }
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
    levels[k] = before == after ? levelOf(before) : base;
  }
  for (size_t k = 0; k < out.size(); ++k) out[k].rtl = (levels[k] & 1) != 0;
  const int maxLevel = *std::max_element(levels.begin(), levels.end());
  for (int level = maxLevel; level >= 1; --level) {
    for (size_t k = 0; k < out.size();) {
      if (levels[k] < level) {
        ++k;
        continue;
      }
      size_t e = k;
      while (e < out.size() && levels[e] >= level) ++e;
      std::reverse(out.begin() + static_cast<std::ptrdiff_t>(k), out.begin() + static_cast<std::ptrdiff_t>(e));
      std::reverse(levels.begin() + static_cast<std::ptrdiff_t>(k), levels.begin() + static_cast<std::ptrdiff_t>(e));
      k = e;
    }
  }
  float x = 0.0f;
  for (TextRun& run : out) {
    run.x = x;
    run.width = RunWidth(s, line, run);
    if (TTF_Font* f = OpenFont(s, run.face, run.sizePx)) run.ascent = std::round(static_cast<float>(TTF_FontAscent(f)) * run.scale);
    x += run.width;
  }
}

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

bool InitText() {
  TextState& s = State();
  if (s.attempted) return s.ready;
  s.attempted = true;

  if (!TTF_WasInit() && TTF_Init() != 0) {
    Log::error("Text: the font library did not start: {0}", TTF_GetError());
    return false;
  }
  s.ttfStarted = true;

  auto roots = SearchRoots();
  bool ok = true;
  for (int i = 0; i < kFontCount; ++i) {
    s.paths[static_cast<size_t>(i)] = FindFile(roots, kFontFiles[i]);
    if (s.paths[static_cast<size_t>(i)].empty()) {
      Log::error("Text: font {0} not found under /usr/share/fonts, /usr/local/share/fonts or {1}/Fonts (Debian package {2})",
                 kFontFiles[i], TESSALY_ASSETS_DIR, kFontPackages[i]);
      ok = false;
    }
  }

  std::vector<fs::path> iconRoots;
  if (const char* env = std::getenv("TESSALY_FONT_DIR"); env != nullptr && *env != '\0') iconRoots.emplace_back(env);
  iconRoots.emplace_back(fs::path("/usr/share") / kIconMapDir);
  iconRoots.emplace_back(fs::path(TESSALY_ASSETS_DIR) / "Fonts");
  iconRoots.emplace_back("/usr/local/share");
  s.iconPath = FindFile(iconRoots, kIconMapFile);
  if (s.iconPath.empty()) {
    Log::error("Text: the icon name list scss/{0} was not found under /usr/share/{1} (Debian package {1})", kIconMapFile,
               kIconMapDir);
    ok = false;
  } else if (!ParseIconMap(s.iconPath, s.icons)) {
    Log::error("Text: the icon name list {0} has no icon entries", s.iconPath);
    ok = false;
  }

  if (ok) {
    for (int i = 0; i < kFontCount && ok; ++i) ok = OpenFont(s, i, 16) != nullptr;
  }
  // Without these, such characters draw as boxes: worth one line, not a failure.
  std::vector<fs::path> fallbackRoots;
  if (!s.fallbackDir.empty()) fallbackRoots.emplace_back(s.fallbackDir);
  else fallbackRoots = roots;
  std::string missing;
  for (int k = 0; k < kFallbackCount; ++k) {
    s.fallbackPaths[static_cast<size_t>(k)] = FindFile(fallbackRoots, kFallbackFiles[k]);
    if (s.fallbackPaths[static_cast<size_t>(k)].empty()) missing += missing.empty() ? kFallbackFiles[k] : std::string(", ") + kFallbackFiles[k];
  }
  if (!missing.empty()) {
    Log::warn("Text: fallback fonts not found ({0}); emoji and other scripts draw as boxes (Debian packages "
              "fonts-noto-color-emoji, fonts-noto-core)",
              missing);
  }

  s.ready = ok;
  if (ok) Log::info("Text: fonts ready, {0} icon names", s.icons.size());
  return ok;
}

bool TextReady() { return State().ready; }

void ShutdownText() {
  TextState& s = State();
  for (auto& [k, f] : s.fonts) TTF_CloseFont(f);
  s.fonts.clear();
  s.icons.clear();
  if (s.ttfStarted && TTF_WasInit()) TTF_Quit();
  std::string fallbackDir = std::move(s.fallbackDir);
  s = TextState{};
  s.fallbackDir = std::move(fallbackDir);
}

int FontPixelSize(float sizePx) {
  if (!(sizePx == sizePx)) return 1;  // NaN
  return std::clamp(static_cast<int>(std::lround(std::clamp(sizePx, 1.0f, 512.0f))), 1, 512);
}

TTF_Font* FontHandle(Font font, int sizePx) {
  TextState& s = State();
  if (!s.attempted) InitText();
  if (!s.ready) return nullptr;
  return OpenFont(s, static_cast<int>(font), std::clamp(sizePx, 1, 512));
}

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
          float w = LineWidth(s, text.substr(lineBegin, wordEnd - lineBegin), px, font);
          if (w > wrapWidth && lineEnd > lineBegin) break;
          lineEnd = wordEnd;
          cursor = wordEnd < end ? wordEnd + 1 : end;
          if (w > wrapWidth) break;
        }
        emit(lineBegin, lineEnd);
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
    m.lineHeight = 1.17f * static_cast<float>(px);
    m.ascent = 0.93f * static_cast<float>(px);
  }
  m.lines = static_cast<int>(lines.size());
  for (const auto& l : lines) m.width = std::max(m.width, l.width);
  m.height = m.lineHeight * static_cast<float>(m.lines);
  return m;
}

uint32_t IconCodepoint(std::string_view name) {
  TextState& s = State();
  if (!s.attempted) InitText();
  auto it = s.icons.find(name);
  return it == s.icons.end() ? 0 : it->second;
}

std::string IconText(std::string_view name) {
  std::string out;
  if (uint32_t cp = IconCodepoint(name)) AppendUtf8(out, cp);
  return out;
}

int IconCount() { return static_cast<int>(State().icons.size()); }

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void LayoutTextRuns(std::string_view line, int sizePx, Font font, std::vector<TextRun>& out) {
  TextState& s = State();
  if (!s.attempted) InitText();
  BuildRuns(s, line, std::clamp(sizePx, 1, 512), font, out);
}

namespace {

// Area average with premultiplied alpha: a colour glyph shrunk several times over stays smooth and
// keeps no dark fringe.
SDL_Surface* Shrink(SDL_Surface* src, int w, int h) {
  SDL_Surface* in = SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_RGBA32, 0);
  if (in == nullptr) return nullptr;
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (out == nullptr) {
    SDL_FreeSurface(in);
    return nullptr;
  }
  const double sx = static_cast<double>(in->w) / w;
  const double sy = static_cast<double>(in->h) / h;
  for (int y = 0; y < h; ++y) {
    const int y0 = static_cast<int>(y * sy);
    const int y1 = std::max(y0 + 1, std::min(in->h, static_cast<int>(std::ceil((y + 1) * sy))));
    auto* dst = static_cast<uint8_t*>(out->pixels) + static_cast<size_t>(y) * static_cast<size_t>(out->pitch);
    for (int x = 0; x < w; ++x) {
      const int x0 = static_cast<int>(x * sx);
      const int x1 = std::max(x0 + 1, std::min(in->w, static_cast<int>(std::ceil((x + 1) * sx))));
      double r = 0, g = 0, b = 0, a = 0;
      int n = 0;
      for (int yy = y0; yy < y1; ++yy) {
        const auto* row = static_cast<const uint8_t*>(in->pixels) + static_cast<size_t>(yy) * static_cast<size_t>(in->pitch);
        for (int xx = x0; xx < x1; ++xx) {
          const uint8_t* p = row + static_cast<size_t>(xx) * 4;
          const double pa = p[3] / 255.0;
          r += p[0] * pa;
          g += p[1] * pa;
          b += p[2] * pa;
          a += pa;
          ++n;
        }
      }
      uint8_t* q = dst + static_cast<size_t>(x) * 4;
      if (a <= 0.0 || n == 0) {
        q[0] = q[1] = q[2] = q[3] = 0;
        continue;
      }
      q[0] = static_cast<uint8_t>(std::lround(std::min(255.0, r / a)));
      q[1] = static_cast<uint8_t>(std::lround(std::min(255.0, g / a)));
      q[2] = static_cast<uint8_t>(std::lround(std::min(255.0, b / a)));
      q[3] = static_cast<uint8_t>(std::lround(std::min(255.0, 255.0 * a / n)));
    }
  }
  SDL_FreeSurface(in);
  return out;
}

}  // namespace

SDL_Surface* RenderTextRun(std::string_view line, const TextRun& run) {
  TextState& s = State();
  if (run.face < 0 || run.length == 0 || static_cast<size_t>(run.begin) + run.length > line.size()) return nullptr;
  TTF_Font* f = OpenFont(s, run.face, run.sizePx);
  if (f == nullptr) return nullptr;
  const char* text = PrepareRun(s, f, line.substr(run.begin, run.length), run.rtl, run.script);
  SDL_Surface* surface = TTF_RenderUTF8_Blended(f, text, SDL_Color{255, 255, 255, 255});
  if (surface == nullptr || !run.color || std::fabs(run.scale - 1.0f) < 1e-3f) return surface;
  const int w = std::max(1, static_cast<int>(std::lround(static_cast<float>(surface->w) * run.scale)));
  const int h = std::max(1, static_cast<int>(std::lround(static_cast<float>(surface->h) * run.scale)));
  SDL_Surface* shrunk = Shrink(surface, w, h);
  SDL_FreeSurface(surface);
  return shrunk;
}

bool StartsRightToLeft(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    size_t n = 1;
    const uint32_t cp = DecodeAt(text, i, n);
    const Dir d = Direction(cp);
    if (d != Dir::Neutral && !IsDigit(cp)) return d == Dir::Rtl;
    i += n;
  }
  return false;
}

void SetFallbackFontDir(std::string dir) { State().fallbackDir = std::move(dir); }

std::string FallbackFontPath(int index) {
  if (index < 0 || index >= kFallbackCount) return {};
  return State().fallbackPaths[static_cast<size_t>(index)];
}

std::string FontPath(Font font) { return State().paths[static_cast<size_t>(font)]; }
std::string IconMapPath() { return State().iconPath; }

}  // namespace eng
