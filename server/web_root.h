#pragma once
// The browser build of the game served from one folder, on the same origin as the level service:
// content types by extension, precompressed siblings (NAME.br, NAME.gz) picked by Accept-Encoding,
// immutable caching for names that carry a content hash and revalidation for everything else.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace srv {

class WebRoot {
 public:
  struct Options {
    std::string dir;
    // Adds Cross-Origin-Opener-Policy and Cross-Origin-Embedder-Policy, which a page needs before the
    // browser lets it share memory between threads.
    bool crossOriginIsolation = false;
    // Files up to this size are kept in memory after the first request (checked against the file's
    // size and time on every request, so a rebuilt page is picked up at once).
    std::size_t cacheBytes = 128u * 1024 * 1024;
  };

  // Empty when `options.dir` is not a readable folder (the reason in `error`).
  static std::unique_ptr<WebRoot> Open(const Options& options, std::string* error);

  struct Answer {
    int status = 404;  // 200, 304, 400 or 404
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    std::shared_ptr<const std::string> body;  // set on 200
  };
  // `path` is the decoded request path, starting with "/". A path ending in "/" names the folder's
  // index.html. The two header texts are the request's, empty when it had none.
  Answer Get(std::string_view path, std::string_view acceptEncoding, std::string_view ifNoneMatch) const;

  // The Content-Type for a file name, by its extension; application/octet-stream for unknown ones.
  static std::string_view ContentType(std::string_view fileName);
  // True for names such as "game.3f9c2a7b.wasm" or "app-5d41402abc4b.js": a part of at least 8
  // hexadecimal digits between separators. Such a file never changes, so it may be cached for good.
  static bool IsHashedName(std::string_view fileName);
  // The q-value the Accept-Encoding text gives `coding` ("gzip", "br"), 0 when it is not accepted.
  static double AcceptsEncoding(std::string_view acceptEncoding, std::string_view coding);

 private:
  explicit WebRoot(Options options, std::filesystem::path root);
  struct Cached {
    std::uintmax_t size = 0;
    std::int64_t mtime = 0;
    std::shared_ptr<const std::string> body;
  };
  // The file's bytes, from the cache when it is unchanged; null when it cannot be read.
  std::shared_ptr<const std::string> Read(const std::filesystem::path& file, std::uintmax_t size, std::int64_t mtime) const;

  Options _options;
  std::filesystem::path _root;
  mutable std::mutex _mutex;
  mutable std::map<std::string, Cached> _cache;
  mutable std::size_t _cachedBytes = 0;
};

}  // namespace srv
