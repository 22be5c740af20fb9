// tessaly: the game. With no flags it opens the game window.
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/embedded_service.h"
#include "engine/command_line.h"
#include "engine/game_loop.h"
#include "engine/http.h"
#include "engine/kvstore.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/sdl/platform_choice.h"
#include "game/game_scene.h"
#include "levels/home.h"
#include "levels/level.h"
#include "levels/levels.h"
#include "services/game_settings.h"
#include "services/settings_manager.h"
#include "visuals/universe_backdrop.h"

namespace {

struct Options {
  int width = 540;
  int height = 960;
  std::optional<int> frames;
  std::string screenshot;
  std::string script;
  bool headless = false;
  std::optional<int> level;
  bool sandbox = false;
  bool play = false;
  std::string dataDir;
  std::optional<std::string> server;
  std::optional<std::string> resources;
  std::string assets;
  std::string logFile;
  bool fixedStep = false;
};

eng::CommandLine::Take Url(std::optional<std::string>& out) {
  return [&out](const std::vector<std::string>& v) -> std::string {
    if (!GameSettings::IsUsableUrl(v[0])) return "wants an http(s) URL";
    out = GameSettings::ServiceRoot(v[0]);
    return "";
  };
}

// Returns an exit code to stop with, or nothing to go on.
std::optional<int> ParseArgs(int argc, char** argv, Options& o) {
  eng::CommandLine flags("tessaly", "tessaly [options]");
  flags.WindowSize("--window", "window size in points (default 540x960)", o.width, o.height)
      .WholeNumber("--frames", "N", "quit after N frames", 1, 100000000, o.frames)
      .Text("--screenshot", "FILE", "save the last frame as a PNG", o.screenshot)
      .Text("--script", "FILE", "feed timed pointer events from FILE", o.script)
      .Switch("--headless", "run without a window (draw calls are recorded)", o.headless)
      .WholeNumber("--level", "N", "open built-in level N (1-based)", 1, 100000, o.level)
      .Switch("--play", "with --level: start playing at once, as START does", o.play)
      .Switch("--sandbox", "open the sandbox with a new creation", o.sandbox)
      .Switch("--demo", "unlock every built-in level (for showing the game)", [] { GameManager::demoMode = true; })
      .Text("--data-dir", "DIR", "folder for the player's data", o.dataDir)
      .Values("--server", "URL", 1, "level service root (overrides the settings)", Url(o.server))
      .Values("--resources", "URL", 1, "resource store root (overrides the settings)", Url(o.resources))
      .Text("--assets", "DIR", "folder of the shipped resources", o.assets)
      .Text("--log-file", "FILE", "also write the log to FILE", o.logFile)
      .Switch("--fixed-step", "advance exactly 1/60 s per frame (repeatable runs)", o.fixedStep);
  return flags.Parse(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (auto code = ParseArgs(argc, argv, o)) return *code;
  if (o.play && !o.level) {
    std::fprintf(stderr, "tessaly: --play needs --level N\n");
    return 2;
  }
  if (o.sandbox && o.level) {
    std::fprintf(stderr, "tessaly: --sandbox and --level each choose the first screen; give one of them\n");
    return 2;
  }
  if (!o.logFile.empty() && !eng::Log::SetFile(o.logFile)) {
    std::fprintf(stderr, "tessaly: cannot open the log file \"%s\"\n", o.logFile.c_str());
    return 2;
  }
  if (!o.assets.empty()) eng::Resources::SetAssetsDir(o.assets);
  // The HTTP library and the two dozen it brings load while the window opens, not before main().
  eng::HttpClient::LoadAhead();

  // The level service on this device starts on a thread of its own while the window opens: the
  // window and its renderer take the longest part of the start, and the two share nothing.
  // Declared before the scene so that it stops after the scene's HTTP client has closed its
  // connections to it.
  EmbeddedLevelService embedded;
  GameSettings settings = GameSettings::Load();
  GameSceneOptions so;
  so.dataDir = o.dataDir;
  so.serverUrl = o.server.value_or(settings.serverUrl);
  std::future<bool> embeddedStarted;
  std::string embeddedError;
  if (so.serverUrl.empty()) {
    const std::string dataDir = eng::DataFolder::Resolve(o.dataDir.empty() ? std::nullopt : std::optional<std::string>(o.dataDir));
    const std::string assetsDir = eng::Resources::AssetsDir();
    embeddedStarted = std::async(std::launch::async, [&embedded, &embeddedError, dataDir, assetsDir] {
      return embedded.Start(dataDir, assetsDir, &embeddedError);
    });
  }

  eng::SdlPlatformOptions window;
  window.width = o.width;
  window.height = o.height;
  // The sky's washes are the one large picture of the first frame; a window of more pixels than
  // points only asks for the same largest size.
  window.firstFrameArt = UniverseBackdrop::WashArt(o.width, o.height);
  std::unique_ptr<eng::Platform> platform = eng::CreatePlatform(o.headless, window);
  if (!platform) {
    std::fprintf(stderr, "tessaly: no window could be opened (see the log); try --headless\n");
    return 1;
  }

  eng::Scene scene;
  eng::GameLoop loop(scene, *platform);
  if (embeddedStarted.valid()) {
    if (embeddedStarted.get()) {
      so.serverUrl = embedded.rootUrl();
      eng::Log::info("Level service on this device at {0}", so.serverUrl);
    } else {
      eng::Log::warn("No level service: {0}", embeddedError);
    }
  }
  so.levelsPath = settings.levelsPath;
  so.resourceStoreUrl = o.resources.value_or(settings.resourceStoreUrl);
  so.staging = settings.staging;
  GameScene game = BuildGameScene(scene, so);
  if (!o.script.empty() && !loop.LoadScript(o.script)) return 2;

  // The game starts at home (or, for a new player, in the first level); --level opens a built-in
  // level through the level flow once the first frame's start hooks have run.
  if (o.level) {
    const int count = game.defaultLevels ? game.defaultLevels->count() : 0;
    if (*o.level > count) {
      std::fprintf(stderr, "tessaly: there are %d built-in levels; --level %d does not exist\n", count, *o.level);
      return 2;
    }
    DefaultLevels* list = game.defaultLevels;
    const int idx = *o.level - 1;
    Level* level = o.play ? game.level : nullptr;
    eng::Scene* s = &scene;
    scene.NextFrame([list, idx, level, s] {
      list->OpenLevel(idx);
      if (level) s->NextFrame([level] { level->BeginLevel(); });
    });
  }
  // The same way in as the home screen's create button: an empty universe and a new creation.
  if (o.sandbox) {
    Home* home = game.home;
    scene.NextFrame([home] { home->OnCreateButton(); });
  }

  std::optional<float> fixedDt;
  if (o.fixedStep || o.headless) fixedDt = eng::kFrameSeconds;
  return loop.Run(o.frames, o.screenshot, fixedDt);
}
