/*
 * Maps a resource path to a file under the assets folder and returns its bytes; a refused path or
 * failed read is logged and answered with nothing, so callers test the optional.
 */
#include "engine/resources.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/log.h"

namespace eng {

namespace {
// Built on the first call, so setting it during static start-up works.
std::string& ExplicitDir() {
  static std::string dir;
  return dir;
}
}  // namespace

void Resources::SetAssetsDir(std::string dir) { ExplicitDir() = std::move(dir); }

std::string Resources::AssetsDir() {
  if (!ExplicitDir().empty()) return ExplicitDir();
  // A variable set to an empty string counts as unset.
  if (const char* env = std::getenv("TESSALY_ASSETS"); env && *env) return env;
#ifdef TESSALY_ASSETS_DIR
  return TESSALY_ASSETS_DIR;
#else
  return "assets";
#endif
}

std::optional<std::string> Resources::ReadText(const std::string& path, size_t maxBytes) {
  namespace fs = std::filesystem;
  fs::path rel(path);
  if (rel.is_absolute() || path.find("..") != std::string::npos) {
    Log::error("Refusing resource path outside the assets folder: {0}", path);
    return std::nullopt;
  }
  // Whatever follows the last dot counts as an extension: "Text/Level.2" stays as it is, while
  // "Text/Level" becomes Text/Level.json.
  if (!rel.has_extension()) rel += ".json";
  fs::path full = fs::path(AssetsDir()) / rel;
  std::error_code ec;
  auto size = fs::file_size(full, ec);
  if (ec) {
    Log::error("Resource not found: {0} ({1})", path, full.string());
    return std::nullopt;
  }
  if (size > maxBytes) {
    Log::error("Resource {0} is too large ({1} bytes)", path, static_cast<unsigned long long>(size));
    return std::nullopt;
  }
  std::ifstream in(full, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  if (!in.good() && !in.eof()) {
    Log::error("Could not read resource {0}", path);
    return std::nullopt;
  }
  return ss.str();
}

}  // namespace eng
