/*
 * Frame takes the scene through one step: platform events and then due script events go into its
 * Input, the scene ticks and draws into a cleared list, and the platform presents that list. Run
 * repeats Frame with measured or fixed time until a quit or the frame count ends it. The input,
 * camera and screen size are services on the scene, so components see the same objects as the
 * loop.
 */
#include "engine/game_loop.h"

#include "engine/quit.h"

#include <chrono>
#include <thread>

#include "engine/log.h"
#include "engine/screen.h"

namespace eng {

Input& GameLoop::InputOf(Scene& scene) {
  if (Input* i = scene.service<Input>()) return *i;
  return scene.AddService<Input>();
}

Camera2D& GameLoop::CameraOf(Scene& scene) {
  if (Camera2D* c = scene.service<Camera2D>()) return *c;
  return scene.AddService<Camera2D>();
}

Platform* GameLoop::PlatformOf(Scene& scene) {
  PlatformService* s = scene.service<PlatformService>();
  return s ? s->platform : nullptr;
}

GameLoop::GameLoop(Scene& scene, Platform& platform) : _scene(scene), _platform(platform) {
  PlatformService* s = scene.service<PlatformService>();
  // A scene that already has the service keeps it, and a later loop only changes the platform it
  // points to.
  if (!s) s = &scene.AddService<PlatformService>();
  s->platform = &platform;
  SyncScreen();
}

void GameLoop::SyncScreen() {
  Screen& screen = Screen::Of(_scene);
  screen.width = _platform.windowWidth();
  screen.height = _platform.windowHeight();
  screen.dpiScale = _platform.dpiScale();
  camera().setScreenSize(static_cast<float>(screen.width), static_cast<float>(screen.height));
}

bool GameLoop::LoadScript(const std::string& path) {
  auto s = std::make_unique<ScriptedInput>();
  if (!s->LoadFile(path)) {
    for (const std::string& e : s->errors()) Log::error("Script {0}: {1}", path, e);
    return false;
  }
  // Replaced only after a successful load, so a failure leaves an earlier script in use.
  _script = std::move(s);
  return true;
}

bool GameLoop::LoadScriptText(std::string_view text) {
  auto s = std::make_unique<ScriptedInput>();
  if (!s->Parse(text)) {
    for (const std::string& e : s->errors()) Log::error("Script: {0}", e);
    return false;
  }
  _script = std::move(s);
  return true;
}

bool GameLoop::Frame(float dt) {
  Input& in = input();
  in.BeginFrame();
  bool running = _platform.PumpEvents(in);
  // Comes after the events, so that a size change they bring already counts in this frame's Tick
  // and Draw.
  SyncScreen();
  // Advanced before Feed: with a dt of 0.5 an event timed 0.5 arrives in the first frame.
  _clock += dt;
  if (_script) _script->Feed(in, _clock);
  _scene.Tick(dt);
  _list.Clear();
  _list.setClearColor(background);
  _scene.Draw(_list);
  _platform.Present(_list, camera());
  return running && !QuitRequest::Requested(_scene);
}

int GameLoop::Run(std::optional<int> frames, const std::string& screenshot, std::optional<float> fixedDt) {
  using clock = std::chrono::steady_clock;
  auto last = clock::now();
  int done = 0;
  bool running = true;
  while (running && (!frames || done < *frames)) {
    float dt;
    if (fixedDt) {
      dt = *fixedDt;
    } else {
      auto now = clock::now();
      dt = std::chrono::duration<float>(now - last).count();
      // Moves on by the full gap, so time cut off below is lost for good: a 2 s stall advances the
      // scene by 0.25 s.
      last = now;
      if (dt > 0.25f) dt = 0.25f;  // a stall (window drag, breakpoint) is not simulated in one jump
    }
    running = Frame(dt);
    // The start-up benchmark times the start by this line.
    if (++done == 1) Log::info("First frame shown");
  }
  if (!screenshot.empty()) {
    if (!_platform.SaveScreenshot(screenshot)) {
      Log::error("Could not save the screenshot to {0}", screenshot);
      return 1;
    }
    Log::info("Screenshot saved to {0}", screenshot);
  }
  return 0;
}

}  // namespace eng
