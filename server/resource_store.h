#pragma once
// The resource store: GET /<bucket>/<version>/<segment>/<file>.json served from one folder.
#include <filesystem>
#include <optional>
#include <string>

namespace srv {

class ResourceStore {
 public:
  // Empty when `root` is not a readable folder (the reason in `error`).
  static std::optional<ResourceStore> Open(const std::string& root, std::string* error);

  struct Answer {
    int status = 404;   // 200, 400 or 404
    std::string body;   // the file on 200
  };
  // `path` is the request path as decoded by the HTTP layer, starting with "/".
  Answer Get(const std::string& path) const;

  // True for exactly four parts, each of letters, digits, ".", "-" and "_", none starting with "."
  // (so "..", hidden files and empty parts are refused), the last ending in ".json".
  static bool IsResourcePath(const std::string& path);

 private:
  std::filesystem::path _root;  // canonical
};

}  // namespace srv
