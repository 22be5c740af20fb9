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

TTF_Font* OpenFont(TextState& s, int font, int px) {
  auto key = std::make_pair(font, px);
  if (auto it = s.fonts.find(key); it != s.fonts.end()) return it->second;
  if (s.fonts.size() >= kMaxOpenFonts) {
    for (auto& [k, f] : s.fonts) TTF_CloseFont(f);
    s.fonts.clear();
  }
  TTF_Font* f = TTF_OpenFont(s.paths[static_cast<size_t>(font)].c_str(), px);
  if (f == nullptr) {
    Log::error("Text: cannot open {0} at {1} px: {2}", s.paths[static_cast<size_t>(font)], px, TTF_GetError());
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

// Measures one line without wrapping; falls back to an estimate when fonts are missing.
float LineWidth(TextState& s, TTF_Font* f, std::string_view text, int px) {
  if (text.empty()) return 0.0f;
  if (f == nullptr) return 0.55f * static_cast<float>(px) * static_cast<float>(CodepointCount(text));
  s.scratch.assign(text);
  int w = 0;
  int h = 0;
  if (TTF_SizeUTF8(f, s.scratch.c_str(), &w, &h) != 0) return 0.0f;
  return static_cast<float>(w);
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
  s = TextState{};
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
    line.width = LineWidth(s, f, text.substr(begin, end - begin), px);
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
          float w = LineWidth(s, f, text.substr(lineBegin, wordEnd - lineBegin), px);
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

std::string FontPath(Font font) { return State().paths[static_cast<size_t>(font)]; }
std::string IconMapPath() { return State().iconPath; }

}  // namespace eng
