// tessaly in a browser page: the same game scene, driven by the browser's frames, with the level
// service at the page's own origin and the player's data kept in the browser.
#include <emscripten.h>

#include <cstdlib>
#include <string>

#include "engine/game_loop.h"
#include "engine/log.h"
#include "engine/web/web_platform.h"
#include "engine/web/web_storage.h"
#include "game/game_scene.h"
#include "services/game_settings.h"

namespace {

// The page's origin ("https://host:port"): the level service answers at the same address as the
// page, so a phone that opened the page reaches the service too.
EM_JS(char*, web_page_origin, (), {
  const origin = (typeof location !== 'undefined' && location.origin && location.origin !== "null") ? location.origin : "";
  const size = lengthBytesUTF8(origin) + 1;
  const out = _malloc(size);
  stringToUTF8(origin, out, size);
  return out;
});

std::string PageOrigin() {
  char* origin = web_page_origin();
  std::string out = origin != nullptr ? origin : "";
  std::free(origin);
  return out;
}

}  // namespace

int main() {
  // The text check's Unicode data is packed into the page's files there.
  setenv("ICU_DATA", "/icu", 1);
  EM_ASM(if (typeof performance !== "undefined" && performance.mark) performance.mark("tessaly-main"););
  eng::KeepStoreWritesInBrowser();
  auto platform = eng::WebPlatform::Create();
  if (!platform) {
    eng::Log::error("Tessaly cannot start: this browser gives the page no WebGL drawing");
    return 1;
  }
  eng::Scene scene;
  eng::GameLoop loop(scene, *platform);
  GameSettings settings = GameSettings::Load();
  GameSceneOptions so;
  so.dataDir = eng::WebDataFolder();
  so.serverUrl = settings.serverUrl.empty() ? PageOrigin() : settings.serverUrl;
  if (!GameSettings::IsUsableUrl(so.serverUrl)) {
    eng::Log::warn("The page's address {0} is not one the level service can be reached at", so.serverUrl);
    so.serverUrl.clear();
  }
  so.levelsPath = settings.levelsPath;
  so.resourceStoreUrl = settings.resourceStoreUrl;
  so.staging = settings.staging;
  GameScene game = BuildGameScene(scene, so);
  (void)game;
  eng::Log::info("Tessaly started in the browser, level service at {0}", so.serverUrl);
  eng::RunInBrowser(loop, scene);
  return 0;
}
