#pragma once
// One built-in level played headless from a script of timed touches, as a player would play it:
// a touch inside the boundary makes a planet from the level's template under the finger, the
// finger pulls, and on release the planet is flung slingshot fashion after the release animation.
// The solver searches with it and the tests replay stored solutions through it.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/camera.h"
#include "engine/headless/scripted_input.h"
#include "simulation/records.h"

class Body;
class HeadlessWorld;
class Universe;

class LevelSession {
 public:
  // Seconds after release before the impulse: 0.05 + 0.1 × distanceFactor, the release animation.
  static constexpr float kSlingshotFactor = 1.15f;
  static constexpr float kLineWidthSpread = 500.0f;
  static constexpr float kTimeToLock = 0.35f;
  static constexpr float kLockDuration = 0.2f;
  static constexpr float kHoldStillDistance = 0.15f;

  // Loads `level` into a fresh headless world with a screen of `width` × `height` pixels.
  LevelSession(const LevelData& level, int width = 540, int height = 960);
  ~LevelSession();
  LevelSession(const LevelSession&) = delete;
  LevelSession& operator=(const LevelSession&) = delete;

  // Touches to play, in time order; events due at or before the current time are applied at the
  // start of the next frame. Only down, move and up are used.
  void SetScript(std::vector<eng::ScriptEvent> events);
  // One frame of 1/60 s: due touches, pulls and releases, then the scene's tick.
  void Frame();
  // Frames until the level is complete or `seconds` have passed; returns whether it is complete.
  bool RunUntilComplete(double seconds);

  double time() const { return static_cast<double>(_frame) / 60.0; }
  // Every active black hole has at least as many bodies round it as its goal.
  bool complete() const;
  // Bodies counted round black holes, each black hole counting at most its goal, and their goals.
  int goalProgress() const;
  int goalTotal() const;
  // Planets flung so far, and those of them that are gone (absorbed or out of the boundary).
  int numLaunched() const { return static_cast<int>(_launched.size()); }
  int numLaunchedLost() const;
  // Whether the last flung planet has been counted round a black hole.
  bool lastLaunchedOrbiting() const;

  // Whether a player's touch at screen point `px` would create a planet: on screen, inside the
  // boundary by the template's radius, clear of every body.
  bool TouchAllowed(eng::Vec2 px, float margin = 0.0f) const;
  const eng::Camera2D& camera() const { return _camera; }
  HeadlessWorld& world() { return *_world; }
  Universe* universe() const;

 private:
  struct Finger {
    int id = 0;
    Body* body = nullptr;
    eng::Vec2 start, current, lastPosition, lockPosition;
    double lastChangeTime = 0.0;
    float lockTimeRemaining = 0.0f;
    eng::Vec3 lastHeld;
    float timeHeld = 0.0f, duration = 0.0f, initialRadius = 0.0f, initialMass = 0.0f;
  };
  struct Release {
    Body* body = nullptr;
    eng::Vec2 force;
    float remaining = 0.0f;
  };

  void Apply(const eng::ScriptEvent& e);
  void Press(int id, eng::Vec2 px);
  void Lift(Finger& f);
  void UpdateFinger(Finger& f, float dt);
  eng::Vec2 WorldPoint(eng::Vec2 px) const { return _camera.ScreenToWorld(px); }

  std::unique_ptr<HeadlessWorld> _world;
  eng::Camera2D _camera;
  LevelData _level;
  std::vector<eng::ScriptEvent> _events;
  size_t _next = 0;
  long _frame = 0;
  std::vector<Finger> _fingers;
  std::vector<Release> _releases;
  std::vector<Body*> _launched;
  std::vector<bool> _lost;
};

// Reads a touch script (the headless platform's format) into its events; false with `*error` set
// ("line N: ...") when any line is bad.
bool ParseTouchScript(std::string_view text, std::vector<eng::ScriptEvent>& out, std::string* error);
