/*
 * Builds the settings in layers: the built-in defaults, then the values of the "Settings" text,
 * then the environment variables, each replacing what came before. Both URLs are checked and
 * trimmed only after the last layer, so a malformed one is caught wherever it came from and ends
 * up empty, which turns that service off.
 */
#include "services/game_settings.h"

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/resources.h"
#include "records/outside_json.h"

bool GameSettings::IsUsableUrl(const std::string& url) {
  if (url.empty()) return true;
  const std::size_t scheme = url.rfind("http://", 0) == 0 ? 7 : url.rfind("https://", 0) == 0 ? 8 : 0;
  if (scheme == 0) return false;
  // A host, not only slashes: "http:///" would lose everything once its trailing slashes go.
  if (url.size() == scheme || url[scheme] == '/') return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

std::string GameSettings::ServiceRoot(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

GameSettings GameSettings::Load() {
  GameSettings s;
  if (auto text = eng::Resources::ReadText("Settings")) {
    nlohmann::ordered_json j;
    std::string why;
    if (!ParseJsonObject(*text, j, &why)) {
      eng::Log::error("Settings: the shipped settings cannot be read ({0}); using the defaults", why);
    } else {
      auto str = [&](const char* key, std::string& out) {
        if (auto it = j.find(key); it != j.end()) {
          if (it->is_string()) {
            out = it->get<std::string>();
          } else {
            eng::Log::error("Settings: {0} must be a text", key);
          }
        }
      };
      str("serverUrl", s.serverUrl);
      str("resourceStoreUrl", s.resourceStoreUrl);
      str("levelsPath", s.levelsPath);
      if (auto it = j.find("staging"); it != j.end() && it->is_boolean()) s.staging = it->get<bool>();
    }
  }
  // A variable set to an empty text still replaces the value, and as an empty URL is usable, the
  // service goes off without an error.
  if (const char* env = std::getenv("TESSALY_SERVER_URL")) s.serverUrl = env;
  if (const char* env = std::getenv("TESSALY_RESOURCES_URL")) s.resourceStoreUrl = env;
  for (std::string* url : {&s.serverUrl, &s.resourceStoreUrl}) {
    if (!IsUsableUrl(*url)) {
      eng::Log::error("Settings: \"{0}\" is not an http(s) URL; that service is off", *url);
      url->clear();
    }
    *url = ServiceRoot(std::move(*url));
  }
  return s;
}
