#pragma once
// Drives one scene on one platform: events, scripted input, the scene's frame, drawing, screenshots.
#include <memory>
#include <optional>
#include <string>

#include "engine/camera.h"
#include "engine/draw_list.h"
#include "engine/headless/scripted_input.h"
#include "engine/input.h"
#include "engine/platform.h"
#include "engine/scene.h"

namespace eng {

// The frame the game is made for, 60 a second: headless runs, the fixed-step flag, the solver and
// the tests advance by it.
inline constexpr float kFrameSeconds = 1.0f / 60.0f;

// The platform the scene runs on, reachable from components.
struct PlatformService {
  Platform* platform = nullptr;
};

class GameLoop {
 public:
  GameLoop(Scene& scene, Platform& platform);

  // Per-scene services, created on first use.
  static Input& InputOf(Scene& scene);
  static Camera2D& CameraOf(Scene& scene);
  static Platform* PlatformOf(Scene& scene);

  Input& input() { return InputOf(_scene); }
  Camera2D& camera() { return CameraOf(_scene); }
  DrawList& drawList() { return _list; }

  // Timed pointer events fed through the same path as real ones. False (logged) when the file
  // does not read; nothing is fed then.
  bool LoadScript(const std::string& path);
  bool LoadScriptText(std::string_view text);
  ScriptedInput* script() { return _script.get(); }

  // One frame of `dt` real seconds. False once the platform asked to quit.
  bool Frame(float dt);
  // Runs until quit, or for `frames` frames when given; a fixed dt makes the run repeatable.
  // Saves a screenshot of the last frame when `screenshot` is not empty. Returns a process exit code.
  int Run(std::optional<int> frames, const std::string& screenshot, std::optional<float> fixedDt);

  Color background = Color::Hex("#FAFAFA");

 private:
  void SyncScreen();
  Scene& _scene;
  Platform& _platform;
  DrawList _list;
  std::unique_ptr<ScriptedInput> _script;
  double _clock = 0.0;
};

}  // namespace eng
