// Stages the visual feedback in the real game scene and saves what the window shows, to judge the
// look by eye:
//   tessaly-visuals-shot [--window WxH] [--frames N] [--screenshot out.png] [--level N] [--field]
//                        [--aim X Y DX DY] [--launch-at N]
// --aim holds a new planet at world (X, Y) with the finger pulled by (DX, DY) world units, so the
// preview shows the launch; --launch-at releases it after N frames, so its trail can be seen.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/command_line.h"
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

// Far beyond any universe, but keeps the staged planet's numbers finite.
constexpr double kMaxWorld = 1.0e6;

}  // namespace

int main(int argc, char** argv) {
  int width = 540, height = 960, frames = 180, level = 0, launchAt = -1;
  std::string screenshot;
  bool field = false;
  std::optional<eng::Vec2> aimAt;
  eng::Vec2 pull;
  eng::CommandLine flags("tessaly-visuals-shot", "tessaly-visuals-shot [options]");
  flags.WindowSize("--window", "window size in points (default 540x960)", width, height)
      .WholeNumber("--frames", "N", "frames to run before the picture (default 180)", 1, 100000000, frames)
      .Text("--screenshot", "FILE", "save the last frame as a PNG", screenshot)
      .WholeNumber("--level", "N", "stage built-in level N (default 0: the home screen's universe)", 0, 100000, level)
      .Switch("--field", "show the gravity field", field)
      .Values("--aim", "X Y DX DY", 4, "hold a new planet at world (X, Y) with the finger pulled by (DX, DY)",
              [&](const std::vector<std::string>& v) -> std::string {
                std::optional<double> n[4];
                for (size_t k = 0; k < 4; ++k) {
                  n[k] = eng::ParseNumber(v[k], -kMaxWorld, kMaxWorld);
                  if (!n[k]) return "wants four numbers in world units";
                }
                aimAt = eng::Vec2{static_cast<float>(*n[0]), static_cast<float>(*n[1])};
                pull = eng::Vec2{static_cast<float>(*n[2]), static_cast<float>(*n[3])};
                return "";
              })
      .WholeNumber("--launch-at", "N", "with --aim: release the planet after N frames", 0, 100000000, launchAt);
  if (auto code = flags.Parse(argc, argv)) return *code;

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
    if (level > static_cast<int>(levels.levels.size())) {
      std::fprintf(stderr, "tessaly-visuals-shot: there are %zu built-in levels; --level %d does not exist\n",
                   levels.levels.size(), level);
      return 2;
    }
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
