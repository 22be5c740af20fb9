#pragma once
// Settings left to the installation: where the level service and the resource store live.
// Defaults come from the shipped file "Settings"; environment variables override them, and
// command-line flags override both. An empty URL means "no such service": the game runs on what
// it ships and stores.
#include <optional>
#include <string>

struct GameSettings {
  std::string serverUrl;         // level service root; identities at /identity
  std::string resourceStoreUrl;  // resource store root
  std::string levelsPath = "/prod/levels";
  bool staging = false;

  // The shipped defaults with TESSALY_SERVER_URL / TESSALY_RESOURCES_URL applied. A malformed
  // file is reported and the built-in defaults are used.
  static GameSettings Load();
  // True for an empty text or an http(s) URL with a host and without spaces or control characters.
  static bool IsUsableUrl(const std::string& url);
  // The URL as a service root: without trailing slashes, so that paths can be appended to it. The
  // settings file, the environment and the flags all go through it.
  static std::string ServiceRoot(std::string url);
};
