/*
 * Answers requests for files below one folder, choosing between a file and the .br or .gz copy
 * beside it. Get checks the path, weighs the copies by what the client accepts, builds the headers
 * and entity tag from the chosen copy's size and time, and reads the body last, so a 304 needs no
 * read. Bodies are kept in memory up to a byte budget; concurrent calls share that cache and its
 * byte count under one mutex. Files are examined anew on each lookup, so a changed size or time
 * replaces the cached body without a restart.
 */
#include "server/web_root.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "engine/log.h"
#include "server/http_text.h"

namespace srv {
namespace fs = std::filesystem;

namespace {

// Larger files are not served: the page is a few megabytes, and each answer is held in memory.
constexpr std::uintmax_t kMaxFileBytes = 256u * 1024 * 1024;

// Takes the text after the last dot: "app.js.br" gives "br", and a name without a dot gives an
// empty text.
std::string_view Extension(std::string_view name) {
  auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

struct FileInfo {
  bool exists = false;
  std::uintmax_t size = 0;
  std::int64_t mtime = 0;
};

// The error_code overloads keep a file that vanishes between the calls from throwing. `exists` is
// set last, so it is true only when size and time were both read.
FileInfo Stat(const fs::path& file) {
  FileInfo info;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec) || ec) return info;
  info.size = fs::file_size(file, ec);
  if (ec) return info;
  auto time = fs::last_write_time(file, ec);
  if (ec) return info;
  info.mtime = static_cast<std::int64_t>(time.time_since_epoch().count());
  info.exists = true;
  return info;
}

// Sixteen digits and the terminator are the longest result, which the buffer holds; 4096 gives
// "1000".
std::string Hex(std::uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(v));
  return buf;
}

// Compares weakly: a W/ prefix is dropped, while the quotes stay part of the comparison. Splitting
// at commas works because the tags Get builds contain none.
bool MatchesEtag(std::string_view ifNoneMatch, std::string_view etag) {
  std::size_t start = 0;
  while (start <= ifNoneMatch.size()) {
    std::size_t comma = ifNoneMatch.find(',', start);
    if (comma == std::string_view::npos) comma = ifNoneMatch.size();
    std::string_view tag = TrimSpaces(ifNoneMatch.substr(start, comma - start));
    if (tag == "*") return true;
    if (tag.starts_with("W/")) tag.remove_prefix(2);
    if (tag == etag) return true;
    // After the last item this is size + 1, which ends the loop.
    start = comma + 1;
  }
  return false;
}

}  // namespace

std::string_view WebRoot::ContentType(std::string_view fileName) {
  struct Type {
    std::string_view extension;
    std::string_view contentType;
  };
  static constexpr Type kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"wasm", "application/wasm"},
      {"data", "application/octet-stream"},
      {"json", "application/json; charset=utf-8"},
      {"png", "image/png"},
      {"webmanifest", "application/manifest+json; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"svg", "image/svg+xml; charset=utf-8"},
      {"ico", "image/x-icon"},
      {"txt", "text/plain; charset=utf-8"},
  };
  std::string_view ext = Extension(fileName);
  for (const Type& t : kTypes)
    if (EqualsNoCase(ext, t.extension)) return t.contentType;
  return "application/octet-stream";
}

// Looks for a part of 8 to 64 hex digits before the extension: "app.3f9a1c2e.js" has one,
// "index.html" does not. Digits alone count too, so "data-12345678.json" is taken as hashed; Get
// lets browsers keep such a file for a year without asking again, so its content must not change
// under the same name.
bool WebRoot::IsHashedName(std::string_view fileName) {
  std::size_t start = 0;
  // The last part is the extension, never the hash.
  std::size_t end = fileName.rfind('.');
  if (end == std::string_view::npos) return false;
  while (start < end) {
    std::size_t stop = fileName.find_first_of(".-_", start);
    if (stop == std::string_view::npos || stop > end) stop = end;
    std::string_view part = fileName.substr(start, stop - start);
    if (part.size() >= 8 && part.size() <= 64) {
      bool hex = true;
      for (char c : part) hex = hex && IsHex(c);
      if (hex) return true;
    }
    start = stop + 1;
  }
  return false;
}

// Returns the weight from 0 to 1, where 0 means the coding must not be used. A coding named in the
// header beats "*" wherever either stands: for "*, br;q=0" the result is 0 for br and 1 for gzip.
double WebRoot::AcceptsEncoding(std::string_view acceptEncoding, std::string_view coding) {
  double wildcard = -1;
  std::size_t start = 0;
  while (start < acceptEncoding.size()) {
    std::size_t comma = acceptEncoding.find(',', start);
    if (comma == std::string_view::npos) comma = acceptEncoding.size();
    std::string_view item = TrimSpaces(acceptEncoding.substr(start, comma - start));
    start = comma + 1;
    std::string_view name = item;
    double q = 1;
    if (auto semi = item.find(';'); semi != std::string_view::npos) {
      name = TrimSpaces(item.substr(0, semi));
      std::string_view param = TrimSpaces(item.substr(semi + 1));
      if (param.size() >= 2 && (param[0] == 'q' || param[0] == 'Q') && param[1] == '=') {
        std::string value(TrimSpaces(param.substr(2)));
        char* stop = nullptr;
        q = std::strtod(value.c_str(), &stop);
        // A weight that is not wholly a number from 0 to 1 counts as a refusal. The negated range
        // test also catches NaN, which fails both comparisons.
        if (value.empty() || *stop != '\0' || !(q >= 0 && q <= 1)) q = 0;
      }
    }
    if (EqualsNoCase(name, coding)) return q;
    if (name == "*") wildcard = q;
  }
  return wildcard > 0 ? wildcard : 0;
}

WebRoot::WebRoot(Options options, fs::path root) : _options(std::move(options)), _root(std::move(root)) {}

std::unique_ptr<WebRoot> WebRoot::Open(const Options& options, std::string* error) {
  std::error_code ec;
  // The canonical path is absolute, so a later change of the working directory does not move the
  // root.
  auto canonical = fs::canonical(options.dir, ec);
  if (ec || !fs::is_directory(canonical, ec)) {
    if (error) *error = "the web folder " + options.dir + " is not a readable folder";
    return nullptr;
  }
  return std::unique_ptr<WebRoot>(new WebRoot(options, canonical));
}

std::shared_ptr<const std::string> WebRoot::Read(const fs::path& file, std::uintmax_t size, std::int64_t mtime) const {
  const std::string key = file.native();
  {
    std::lock_guard lock(_mutex);
    auto it = _cache.find(key);
    if (it != _cache.end() && it->second.size == size && it->second.mtime == mtime) return it->second.body;
  }
  // The file is read without the lock, so a slow disk does not hold up other requests. Two threads
  // may therefore read the same file at once.
  std::ifstream in(file, std::ios::binary);
  if (!in) return nullptr;
  auto body = std::make_shared<std::string>();
  body->resize(static_cast<std::size_t>(size));
  in.read(body->data(), static_cast<std::streamsize>(size));
  // A file that shrank since it was examined gives fewer bytes and is refused, not sent with a
  // tail of zeros.
  if (static_cast<std::uintmax_t>(in.gcount()) != size) return nullptr;
  std::lock_guard lock(_mutex);
  auto it = _cache.find(key);
  // The old entry may be stale or just stored by another thread; its bytes are taken off first so
  // that they are not counted twice. Answers still holding the old body keep it alive through
  // their shared pointer.
  if (it != _cache.end()) {
    _cachedBytes -= it->second.body->size();
    _cache.erase(it);
  }
  // Other entries are not evicted to make room: a body that does not fit the budget is returned
  // uncached and read again next time.
  if (_cachedBytes + size <= _options.cacheBytes) {
    _cache[key] = Cached{size, mtime, body};
    _cachedBytes += size;
  }
  return body;
}

WebRoot::Answer WebRoot::Get(std::string_view path, std::string_view acceptEncoding, std::string_view ifNoneMatch) const {
  Answer a;
  if (path.empty() || path.front() != '/' || path.size() > 1024) {
    a.status = 400;
    return a;
  }
  std::string relative(path.substr(1));
  // "/" becomes "index.html" and "/docs/" becomes "docs/index.html".
  if (relative.empty() || relative.back() == '/') relative += "index.html";
  // Only names below the folder: no "." or ".." parts, no hidden files, no other separators.
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t slash = relative.find('/', start);
    if (slash == std::string::npos) slash = relative.size();
    std::string_view part = std::string_view(relative).substr(start, slash - start);
    if (part == "." || part == ".." || part.find('\\') != std::string_view::npos ||
        part.find('\0') != std::string_view::npos) {
      a.status = 400;
      return a;
    }
    // An empty part must stop here: "//x" leaves "/x", and joining an absolute path to the root
    // would discard the root.
    if (part.empty() || part.front() == '.') return a;
    start = slash + 1;
  }

  const fs::path file = _root / relative;
  const std::string name = file.filename().string();
  FileInfo plain = Stat(file);

  struct Variant {
    const char* coding;  // nullptr: the file itself
    const char* suffix;
  };
  static constexpr Variant kCompressed[] = {{"br", ".br"}, {"gzip", ".gz"}};
  const Variant* chosen = nullptr;
  FileInfo chosenInfo = plain;
  // Without a plain file the bar is 0, so a compressed copy alone can still be served to a client
  // that accepts it.
  double best = plain.exists ? 0.001 : 0;  // the file itself is fine, but any accepted coding wins
  bool hasVariants = false;
  for (const Variant& v : kCompressed) {
    FileInfo info = Stat(fs::path(file.native() + v.suffix));
    if (!info.exists) continue;
    hasVariants = true;
    double q = AcceptsEncoding(acceptEncoding, v.coding);
    // The strict comparison lets the earlier entry win a tie: "gzip, br" picks br, while
    // "br;q=0.5, gzip" picks gzip.
    if (q > best) {
      best = q;
      chosen = &v;
      chosenInfo = info;
    }
  }
  if (!chosenInfo.exists || best <= 0) return a;
  if (chosenInfo.size > kMaxFileBytes) {
    eng::Log::warn("web: {0} is larger than the {1} bytes that are served", relative, kMaxFileBytes);
    return a;
  }

  // The type follows the requested name, not the .br or .gz copy; Content-Encoding below tells of
  // the compression.
  a.contentType = std::string(ContentType(name));
  a.headers.emplace_back("Cache-Control",
                         IsHashedName(name) ? "public, max-age=31536000, immutable" : "no-cache");
  // The coding is part of the tag, so a compressed copy and the plain file never share one.
  std::string etag = "\"" + Hex(chosenInfo.size) + "-" + Hex(static_cast<std::uint64_t>(chosenInfo.mtime)) +
                     (chosen ? std::string("-") + chosen->coding : std::string()) + "\"";
  a.headers.emplace_back("ETag", etag);
  // Sent even when the plain file was chosen, so that a shared cache does not hand one client's
  // coding to another.
  if (hasVariants) a.headers.emplace_back("Vary", "Accept-Encoding");
  if (chosen) a.headers.emplace_back("Content-Encoding", chosen->coding);
  a.headers.emplace_back("X-Content-Type-Options", "nosniff");
  if (_options.crossOriginIsolation) {
    a.headers.emplace_back("Cross-Origin-Opener-Policy", "same-origin");
    a.headers.emplace_back("Cross-Origin-Embedder-Policy", "require-corp");
  }
  if (!ifNoneMatch.empty() && MatchesEtag(ifNoneMatch, etag)) {
    a.status = 304;
    return a;
  }
  a.body = Read(chosen ? fs::path(file.native() + chosen->suffix) : file, chosenInfo.size, chosenInfo.mtime);
  if (!a.body) {
    eng::Log::warn("web: {0} could not be read", relative);
    // Starts afresh, since the headers already added describe a body that is not there.
    a = Answer{};
    return a;
  }
  a.status = 200;
  return a;
}

}  // namespace srv
