/*
 * Finds the font files and the icon name list on disk, opens faces per pixel size through SDL_ttf,
 * and turns icon names into code points. InitText does the searching once and keeps its results in
 * the one shared TextState; FontHandle and IconCodepoint start it on first use, while the path and
 * count getters only report what is there. Open fonts read from file bytes held in that state, so
 * the bytes must outlive the handles. ShutdownText closes everything and resets the state, after
 * which the next InitText searches again.
 */
#include "engine/fonts.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/log.h"
#include "engine/text.h"
#include "engine/utf8.h"

namespace eng {
namespace text_detail {

namespace fs = std::filesystem;

namespace {

// FontHandle casts a Font straight to an index into this table, so the order must follow that
// enum. kFontPackages runs parallel to it for the error message.
const char* const kFontFiles[kFontCount] = {"Roboto-Regular.ttf", "Roboto-Medium.ttf", "MaterialIcons-Regular.ttf"};
const char* const kFontPackages[kFontCount] = {"fonts-roboto-unhinted", "fonts-roboto-unhinted",
                                               "fonts-material-design-icons-iconfont"};
const char* const kFallbackFiles[kFallbackCount] = {"NotoColorEmoji.ttf", "NotoSansArabic-Regular.ttf",
                                                     "NotoSansHebrew-Regular.ttf", "NotoSans-Regular.ttf"};
constexpr const char* kIconMapFile = "_variables.scss";
constexpr const char* kIconMapDir = "fonts-material-design-icons-iconfont";
// Fonts are opened per pixel size; more distinct sizes than this means sizes are being animated,
// and the cache starts over rather than growing without end.
constexpr size_t kMaxOpenFonts = 96;
// The icon list has about 2200 names; anything far beyond that is not the file we expect.
constexpr size_t kMaxIcons = 20000;
constexpr std::uintmax_t kMaxIconFileBytes = 4u << 20;

// In order of precedence: FindFile returns the first match, so a directory named in the
// environment wins over the assets, and those over the system fonts.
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
    // The error_code overloads keep an unreadable directory from throwing; an error ends the walk
    // of this root and the next one is tried.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      // The count starts afresh for each root, so a huge tree does not use up the allowance of
      // those after it.
      if (++visited > 200000) break;
      const fs::path& p = it->path();
      if (p.filename() != name) continue;
      if (!parentHint.empty() && p.string().find(parentHint) == std::string::npos) continue;
      if (it->is_regular_file(ec)) return p.string();
    }
  }
  return {};
}

// Lines that do not fit the expected shape are skipped without a message; the result is true once
// the map holds at least one icon.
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
    // Seven hex digits take 28 bits, so cp cannot overflow before the range check below. For e3ae
    // the value goes 14, 227, 3642, 58286.
    while (h < line.size() && std::isxdigit(static_cast<unsigned char>(line[h])) && digits < 7) {
      char c = line[h++];
      cp = cp * 16 + static_cast<uint32_t>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
      ++digits;
    }
    if (digits == 0 || cp == 0 || cp > 0x10FFFF) continue;
    // emplace leaves an existing entry alone, so the first of two equal names wins.
    out.emplace(line.substr(q0 + 1, q1 - q0 - 1), cp);
  }
  return !out.empty();
}

// The largest font file read into memory; the colour emoji font, the largest installed, is ~10 MB.
constexpr std::uintmax_t kMaxFontFileBytes = 64u << 20;

bool ReadFontFile(const std::string& path, std::vector<unsigned char>& out) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec || size == 0 || size > kMaxFontFileBytes) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.resize(static_cast<size_t>(size));
  if (!in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(size))) {
    // OpenFont takes an empty buffer to mean "not read yet", so a partial read must not leave
    // bytes behind.
    out.clear();
    return false;
  }
  return true;
}

// Main and fallback faces share one numbering: those from kFontCount up are fallbacks, so
// kFontCount + 1 is fallbackPaths[1].
const std::string& FacePath(const TextState& s, int face) {
  return face < kFontCount ? s.paths[static_cast<size_t>(face)] : s.fallbackPaths[static_cast<size_t>(face - kFontCount)];
}

}  // namespace

// Allocated once and never deleted, so it stays usable while other static objects are destroyed at
// exit.
TextState& State() {
  static TextState* state = new TextState();
  return *state;
}

TTF_Font* OpenFont(TextState& s, int font, int px) {
  // A bitmap font takes the index of one of its fixed sizes instead of a pixel size.
  if (font == kEmojiFace) px = 0;
  // Built after the emoji size is set to 0, so all requested emoji sizes share one open font.
  auto key = std::make_pair(font, px);
  if (auto it = s.fonts.find(key); it != s.fonts.end()) return it->second;
  const std::string& path = FacePath(s, font);
  if (path.empty()) return nullptr;
  // This closes fonts already handed out, so a caller must not keep a TTF_Font pointer across a
  // later call that may open another. A cached size or a face without a path returns earlier and
  // never empties the cache.
  if (s.fonts.size() >= kMaxOpenFonts) {
    for (auto& [k, f] : s.fonts) TTF_CloseFont(f);
    s.fonts.clear();
  }
  // Each file is read once and shared by all sizes of its face. SDL_RWFromConstMem does not copy,
  // so this buffer must not change or go while a font made from it is open.
  std::vector<unsigned char>& bytes = s.faceBytes[static_cast<size_t>(font)];
  if (bytes.empty() && !ReadFontFile(path, bytes)) {
    Log::error("Text: cannot read the font file {0}", path);
    return nullptr;
  }
  SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  // The 1 hands the stream to SDL_ttf, which closes it with the font, or at once if opening fails.
  TTF_Font* f = source != nullptr ? TTF_OpenFontRW(source, 1, px) : nullptr;
  if (f == nullptr) {
    Log::error("Text: cannot open {0} at {1} px: {2}", path, px, TTF_GetError());
    return nullptr;
  }
  TTF_SetFontHinting(f, TTF_HINTING_LIGHT);
  s.fonts.emplace(key, f);
  return f;
}

}  // namespace text_detail

using namespace text_detail;

bool InitText() {
  TextState& s = State();
  if (s.attempted) return s.ready;
  // Set before any work, so a failed start is not repeated, with its disk search, on every later
  // call; only ShutdownText allows another try.
  s.attempted = true;

  if (!TTF_WasInit() && TTF_Init() != 0) {
    Log::error("Text: the font library did not start: {0}", TTF_GetError());
    return false;
  }
  s.ttfStarted = true;

  auto roots = SearchRoots();
  bool ok = true;
  // A missing font does not end the loop, so one run logs every absent file.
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
    // A trial opening shows that the files really load as fonts, and leaves their bytes in memory
    // for other sizes.
    for (int i = 0; i < kFontCount && ok; ++i) ok = OpenFont(s, i, 16) != nullptr;
  }
  // Without these, such characters draw as boxes: worth one line, not a failure.
  std::vector<fs::path> fallbackRoots;
  // A directory that was set replaces the usual roots rather than joining them.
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
  // Fonts must be closed before TTF_Quit and before the reset below frees the bytes they read
  // from.
  for (auto& [k, f] : s.fonts) TTF_CloseFont(f);
  s.fonts.clear();
  s.icons.clear();
  if (s.ttfStarted && TTF_WasInit()) TTF_Quit();
  // The fallback directory is a setting, not a search result, so it is carried over the reset.
  std::string fallbackDir = std::move(s.fallbackDir);
  s = TextState{};
  s.fallbackDir = std::move(fallbackDir);
}

int FontPixelSize(float sizePx) {
  if (!(sizePx == sizePx)) return 1;  // NaN
  // The inner clamp comes before rounding so that infinity or a huge size never reaches lround.
  // 0.2 gives 1, 12.5 gives 13 and 9000 gives 512.
  return std::clamp(static_cast<int>(std::lround(std::clamp(sizePx, 1.0f, 512.0f))), 1, 512);
}

TTF_Font* FontHandle(Font font, int sizePx) {
  TextState& s = State();
  if (!s.attempted) InitText();
  // Null when any main font or the icon list failed to load, even if this particular font was
  // found.
  if (!s.ready) return nullptr;
  return OpenFont(s, static_cast<int>(font), std::clamp(sizePx, 1, 512));
}

uint32_t IconCodepoint(std::string_view name) {
  TextState& s = State();
  // Tests attempted, not ready: names still resolve when the list was read but a font is missing.
  // An unknown name gives 0, which ParseIconMap never stores.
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

// Only InitText reads this, so a change after it has run waits for ShutdownText and a new start.
void SetFallbackFontDir(std::string dir) { State().fallbackDir = std::move(dir); }

// The index is a position in kFallbackFiles. The path is empty for an index out of range, a font
// not found, or before InitText has run.
std::string FallbackFontPath(int index) {
  if (index < 0 || index >= kFallbackCount) return {};
  return State().fallbackPaths[static_cast<size_t>(index)];
}

std::string FontPath(Font font) { return State().paths[static_cast<size_t>(font)]; }
std::string IconMapPath() { return State().iconPath; }

}  // namespace eng
