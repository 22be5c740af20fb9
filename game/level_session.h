#pragma once
// One built-in level played headless in the real game scene, from a script of timed touches fed
// through the game loop: the pointer slots make planets from the level's template under the finger
// and the slingshot flings them, exactly as on a phone. The solver searches with it and the tests
// replay stored solutions through it.
#include <string>
#include <string_view>
#include <vector>

#include "engine/camera.h"
#include "engine/game_loop.h"
#include "engine/headless/headless_platform.h"
#include "engine/headless/scripted_input.h"
#include "engine/scene.h"
#include "game/game_scene.h"
#include "records/records.h"

class Body;
class Universe;

class LevelSession {
 public:
  // A throwaway game scene on a headless screen of `width` × `height` pixels with `level` loaded
  // as the level flow loads it when play starts. It becomes the calling thread's current scene.
  LevelSession(const LevelData& level, int width = 540, int height = 960);
  LevelSession(const LevelSession&) = delete;
  LevelSession& operator=(const LevelSession&) = delete;

  // Touches to play, in the headless platform's script format, timed from the session's start.
  // False with `*error` set ("line N: ...") when the script does not read; nothing is fed then.
  bool SetScript(std::string_view script, std::string* error = nullptr);
  // One frame of 1/60 s through the game loop: due touches, the scene's tick, drawing.
  void Frame();
  // Frames until the level is complete or `seconds` have passed; returns whether it is complete.
  bool RunUntilComplete(double seconds);

  double time() const { return static_cast<double>(_frame) * eng::kFrameSeconds; }
  // Every active black hole has at least as many bodies round it as its goal (its orbit tracking has
  // no orbits to go).
  bool complete() const;
  // Bodies counted round black holes, each black hole counting at most its goal, and their goals.
  int goalProgress() const;
  int goalTotal() const;
  // Planets flung so far, and those of them that are gone (absorbed or out of the boundary).
  int numLaunched() const { return static_cast<int>(_launched.size()); }
  int numLaunchedLost() const;
  // Whether the last flung planet has been counted round a black hole.
  bool lastLaunchedOrbiting() const;

  // Whether a touch at screen point `px`, at least `margin` pixels from the screen's edges, makes a
  // planet that does not start inside another body.
  bool TouchAllowed(eng::Vec2 px, float margin = 0.0f);
  const eng::Camera2D& camera() { return _loop.camera(); }
  Universe* universe() const { return _game.universe; }
  eng::Scene& scene() { return _scene; }

 private:
  struct Launch {
    Body* body = nullptr;
    bool lost = false;
  };

  void TrackLaunches();

  eng::HeadlessPlatform _platform;
  eng::Scene _scene;
  eng::GameLoop _loop;
  GameScene _game;
  long _frame = 0;
  // Bodies that were in play before any touch, while they last; a pooled object that comes back
  // later is a new planet.
  std::vector<Body*> _levelBodies;
  std::vector<Launch> _launched;
};

// Reads a touch script (the headless platform's format) into its events; false with `*error` set
// ("line N: ...") when any line is bad.
bool ParseTouchScript(std::string_view text, std::vector<eng::ScriptEvent>& out, std::string* error);
