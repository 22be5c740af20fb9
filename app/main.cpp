// tessaly: the game. With no flags it opens the game window.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/embedded_service.h"
#include "engine/game_loop.h"
#include "engine/kvstore.h"
#include "engine/headless/headless_platform.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/sdl/sdl_platform.h"
#include "levels/game_scene.h"
#include "levels/level.h"
#include "levels/home.h"
#include "levels/levels.h"
#include "services/settings_manager.h"
#include "services/game_settings.h"

namespace {

const char* kUsage =
    "usage: tessaly [options]\n"
    "  --window WxH        window size in points (default 540x960)\n"
    "  --frames N          quit after N frames\n"
    "  --screenshot FILE   save the last frame as a PNG\n"
    "  --script FILE       feed timed pointer events from FILE\n"
    "  --headless          run without a window (draw calls are recorded)\n"
    "  --level N           open built-in level N (1-based)\n"
    "  --play              with --level: start playing at once, as START does\n"
    "  --sandbox           open the sandbox with a new creation\n"
    "  --demo              unlock every built-in level (for showing the game)\n"
    "  --data-dir DIR      folder for the player's data\n"
    "  --server URL        level service root (overrides the settings)\n"
    "  --resources URL     resource store root (overrides the settings)\n"
    "  --assets DIR        folder of the shipped resources\n"
    "  --log-file FILE     also write the log to FILE\n"
    "  --fixed-step        advance exactly 1/60 s per frame (repeatable runs)\n"
    "  --help              show this text\n";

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

bool ParseInt(const char* text, int& out, int lo, int hi) {
  const char* end = text + std::strlen(text);
  auto [p, ec] = std::from_chars(text, end, out);
  return ec == std::errc() && p == end && out >= lo && out <= hi;
}

bool ParseSize(const char* text, int& w, int& h) {
  std::string s(text);
  size_t x = s.find('x');
  if (x == std::string::npos) return false;
  return ParseInt(s.substr(0, x).c_str(), w, 64, 8192) && ParseInt(s.substr(x + 1).c_str(), h, 64, 8192);
}

// Returns an exit code to stop with, or nothing to go on.
std::optional<int> ParseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tessaly: %s needs a value\n%s", name, kUsage);
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--sandbox") {
      o.sandbox = true;
    } else if (a == "--play") {
      o.play = true;
    } else if (a == "--demo") {
      GameManager::demoMode = true;
    } else if (a == "--fixed-step") {
      o.fixedStep = true;
    } else if (a == "--window" || a == "--frames" || a == "--level" || a == "--screenshot" || a == "--script" ||
               a == "--data-dir" || a == "--assets" || a == "--log-file" || a == "--server" || a == "--resources") {
      const char* v = value(a.c_str());
      if (!v) return 2;
      int n = 0;
      if (a == "--window") {
        if (!ParseSize(v, o.width, o.height)) {
          std::fprintf(stderr, "tessaly: --window wants WIDTHxHEIGHT (64 to 8192), got \"%s\"\n", v);
          return 2;
        }
      } else if (a == "--frames") {
        if (!ParseInt(v, n, 1, 100000000)) {
          std::fprintf(stderr, "tessaly: --frames wants a positive number, got \"%s\"\n", v);
          return 2;
        }
        o.frames = n;
      } else if (a == "--level") {
        if (!ParseInt(v, n, 1, 100000)) {
          std::fprintf(stderr, "tessaly: --level wants a level number from 1, got \"%s\"\n", v);
          return 2;
        }
        o.level = n;
      } else if (a == "--screenshot") {
        o.screenshot = v;
      } else if (a == "--script") {
        o.script = v;
      } else if (a == "--data-dir") {
        o.dataDir = v;
      } else if (a == "--server" || a == "--resources") {
        if (!GameSettings::IsUsableUrl(v)) {
          std::fprintf(stderr, "tessaly: %s wants an http(s) URL, got \"%s\"\n", a.c_str(), v);
          return 2;
        }
        (a == "--server" ? o.server : o.resources) = v;
      } else if (a == "--assets") {
        o.assets = v;
      } else {
        o.logFile = v;
      }
    } else {
      std::fprintf(stderr, "tessaly: unknown option \"%s\"\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  return std::nullopt;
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

  std::unique_ptr<eng::Platform> platform;
  if (o.headless) {
    platform = std::make_unique<eng::HeadlessPlatform>(o.width, o.height);
  } else {
    eng::SdlPlatformOptions po;
    po.width = o.width;
    po.height = o.height;
    platform = eng::SdlPlatform::Create(po);
    if (!platform) {
      std::fprintf(stderr, "tessaly: no window could be opened (see the log); try --headless\n");
      return 1;
    }
  }

  // Declared before the scene so that it stops after the scene's HTTP client has closed its
  // connections to it.
  EmbeddedLevelService embedded;
  eng::Scene scene;
  eng::GameLoop loop(scene, *platform);
  GameSettings settings = GameSettings::Load();
  GameSceneOptions so;
  so.dataDir = o.dataDir;
  so.serverUrl = o.server.value_or(settings.serverUrl);
  if (so.serverUrl.empty()) {
    std::string error;
    const std::string dataDir = eng::DataFolder::Resolve(o.dataDir.empty() ? std::nullopt : std::optional<std::string>(o.dataDir));
    if (embedded.Start(dataDir, eng::Resources::AssetsDir(), &error)) {
      so.serverUrl = embedded.rootUrl();
      eng::Log::info("Level service on this device at {0}", so.serverUrl);
    } else {
      eng::Log::warn("No level service: {0}", error);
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
  if (o.fixedStep || o.headless) fixedDt = 1.0f / 60.0f;
  return loop.Run(o.frames, o.screenshot, fixedDt);
}
