#pragma once
// Shipped resource files by path ("Text/Strings" reads assets/Text/Strings.json).
#include <optional>
#include <string>

namespace eng {

class Resources {
 public:
  // The assets folder: set explicitly, else $TESSALY_ASSETS, else the folder the build was made from.
  static std::string AssetsDir();
  static void SetAssetsDir(std::string dir);
  // Reads a text resource; the ".json" extension is added when the path has no extension.
  // Nothing (and an error in the log) when the file is missing or larger than `maxBytes`.
  static std::optional<std::string> ReadText(const std::string& path, size_t maxBytes = 16 * 1024 * 1024);
};

}  // namespace eng
