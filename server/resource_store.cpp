/*
 * Answers GET requests with JSON files from below one folder. Open fixes the folder as a canonical
 * path; Get then checks the request path's form, resolves it on disk, checks that the result still
 * lies under that folder, and reads it whole into the answer.
 */
#include "server/resource_store.h"

#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace srv {
namespace {

constexpr std::uintmax_t kMaxFileBytes = 16u * 1024 * 1024;

bool IsPartChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

// Cuts after the leading "/" and keeps empty parts, so "/a//b" gives "a", "", "b" and "/a/" gives
// "a", ""; the caller can then refuse them.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 1;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::optional<ResourceStore> ResourceStore::Open(const std::string& root, std::string* error) {
  std::error_code ec;
  auto canonical = std::filesystem::canonical(root, ec);
  if (ec || !std::filesystem::is_directory(canonical, ec)) {
    if (error) *error = "the resource folder " + root + " is not a readable folder";
    return std::nullopt;
  }
  ResourceStore store;
  store._root = canonical;
  return store;
}

bool ResourceStore::IsResourcePath(const std::string& path) {
  if (path.empty() || path.front() != '/' || path.size() > 512) return false;
  auto parts = SplitPath(path);
  if (parts.size() != 4) return false;
  for (const auto& part : parts) {
    if (part.empty() || part.front() == '.' || part.size() > 128) return false;
    for (char c : part)
      if (!IsPartChar(c)) return false;
  }
  const std::string& file = parts[3];
  return file.size() > 5 && file.compare(file.size() - 5, 5, ".json") == 0;
}

ResourceStore::Answer ResourceStore::Get(const std::string& path) const {
  Answer a;
  if (!IsResourcePath(path)) {
    a.status = 400;
    return a;
  }
  // Symbolic links inside the folder may not lead out of it.
  std::error_code ec;
  // The leading "/" is dropped because joining an absolute path would replace the root. Links are
  // resolved here, so the comparison below sees the real place: with root /data, a link to /etc/x
  // gives "../etc/x" and stays a 404.
  auto file = std::filesystem::weakly_canonical(_root / path.substr(1), ec);
  if (ec) return a;
  auto rel = file.lexically_relative(_root);
  if (rel.empty() || rel.native().rfind("..", 0) == 0 || rel.is_absolute()) return a;
  if (!std::filesystem::is_regular_file(file, ec) || ec) return a;
  auto size = std::filesystem::file_size(file, ec);
  // The size is checked before reading, since the body is held in memory as a whole.
  if (ec || size > kMaxFileBytes) return a;
  std::ifstream in(file, std::ios::binary);
  if (!in) return a;
  std::ostringstream body;
  body << in.rdbuf();
  a.status = 200;
  a.body = body.str();
  return a;
}

}  // namespace srv
