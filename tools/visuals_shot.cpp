// Stages the visual feedback in the real game scene and saves what the window shows, to judge the
// look by eye:
//   tessaly-visuals-shot [--window WxH] [--frames N] [--screenshot out.png] [--level N] [--field]
//                        [--aim X Y DX DY] [--launch-at N]
// --aim holds a new planet at world (X, Y) with the finger pulled by (DX, DY) world units, so the
// preview shows the launch; --launch-at releases it after N frames, so its trail can be seen.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "engine/game_loop.h"
#include "engine/log.h"
#include "engine/sdl/sdl_platform.h"
#include "levels/game_scene.h"
#include "services/resource_manager.h"
#include "simulation/body.h"
#include "simulation/body_factory.h"
#include "simulation/universe.h"
#include "visuals/body_trajectory.h"
#include "visuals/field_visualization.h"

namespace {

bool ReadFloat(const char* text, float& out) {
  char* end = nullptr;
  out = std::strtof(text, &end);
  return end != text && *end == '\0';
}

int Usage() {
  std::fputs(
      "usage: tessaly-visuals-shot [--window WxH] [--frames N] [--screenshot FILE] [--level N] [--field]\n"
      "                            [--aim X Y DX DY] [--launch-at N]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 540, height = 960, frames = 180, level = 0, launchAt = -1;
  std::string screenshot;
  bool field = false;
  std::optional<eng::Vec2> aimAt;
  eng::Vec2 pull;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--field") {
      field = true;
    } else if (a == "--window" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 64 || height < 64) return Usage();
    } else if ((a == "--frames" || a == "--level" || a == "--launch-at") && i + 1 < argc) {
      int n = std::atoi(argv[++i]);
      if (n < 0 || (a == "--frames" && n < 1)) return Usage();
      (a == "--frames" ? frames : a == "--level" ? level : launchAt) = n;
    } else if (a == "--screenshot" && i + 1 < argc) {
      screenshot = argv[++i];
    } else if (a == "--aim" && i + 4 < argc) {
      eng::Vec2 p;
      if (!ReadFloat(argv[i + 1], p.x) || !ReadFloat(argv[i + 2], p.y) || !ReadFloat(argv[i + 3], pull.x) ||
          !ReadFloat(argv[i + 4], pull.y))
        return Usage();
      aimAt = p;
      i += 4;
    } else {
      return Usage();
    }
  }

  eng::SdlPlatformOptions po;
  po.width = width;
  po.height = height;
  std::unique_ptr<eng::Platform> platform = eng::SdlPlatform::Create(po);
  if (!platform) {
    std::fputs("tessaly-visuals-shot: no window could be opened\n", stderr);
    return 1;
  }
  eng::Scene scene;
  eng::GameLoop loop(scene, *platform);
  GameScene game = BuildGameScene(scene);
  ResourceManager* resources = ResourceManager::instance();
  if (level > 0) {
    const LevelsData& levels = resources->levels();
    if (level > static_cast<int>(levels.levels.size())) return Usage();
    const LevelData& data = levels.levels[static_cast<size_t>(level - 1)];
    game.universe->Deserialize(data.universe);
    game.templateBody->Deserialize(data.bodyTemplate);
  } else {
    game.universe->Deserialize(resources->home().level.universe);
    game.templateBody->Deserialize(resources->home().level.bodyTemplate);
  }
  game.universe->fieldVisualization->setVisible(field);

  Body* aimed = nullptr;
  if (aimAt) {
    aimed = game.factory->Spawn();
    if (aimed) {
      aimed->setColor(eng::Color::Hex("#FF9800"));
      aimed->setPosition(*aimAt);
      aimed->UpdatePositionImmediately();
      aimed->setSelected(true);
      // The launch impulse pulls from the finger back towards the touch-down point.
      aimed->trajectory->setSlingshotForce(pull * (-aimed->mass() * 1.15f));
    }
  }
  const float dt = 1.0f / 60.0f;
  for (int f = 0; f < frames; ++f) {
    if (aimed && f == launchAt) {
      aimed->AddForce(aimed->trajectory->slingshotForce(), eng::ForceMode::Impulse);
      aimed->trajectory->setSlingshotForce({0.0f, 0.0f});
      aimed->setSelected(false);
      aimed->setActive(true);
    }
    if (!loop.Frame(dt)) break;
  }
  if (!screenshot.empty() && !platform->SaveScreenshot(screenshot)) {
    eng::Log::error("Could not save the screenshot to {0}", screenshot);
    return 1;
  }
  return 0;
}
