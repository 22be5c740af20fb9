#pragma once
// A folder of a test's own under the system's temporary folder.
#include <stdlib.h>

#include <filesystem>
#include <string>

// A new, empty "tessaly-<tag>-XXXXXX"; empty when it cannot be made.
inline std::filesystem::path MakeTempDir(const std::string& tag) {
  std::string pattern = (std::filesystem::temp_directory_path() / ("tessaly-" + tag + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}
