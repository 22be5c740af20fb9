#include "game/level_session.h"

#include "core/time_manager.h"
#include "ui/ui_root.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "levels/level_view.h"
#include "levels/navigation_fsm.h"
#include "simulation/body.h"
#include "simulation/body_orbit_tracking.h"
#include "simulation/universe.h"

using eng::Vec2;

namespace {

// The level's goals are the black holes' goals, as the level's completion counts them.
bool CountsForGoal(const Body* b) { return b->type() == BodyType::BlackHole && b->active() && b->orbitTracking; }

GameSceneOptions Throwaway() {
  GameSceneOptions options;
  options.keepNothing = true;
  options.simulationOnly = true;
  return options;
}

}  // namespace

LevelSession::LevelSession(const LevelData& level, int width, int height)
    : _platform(width, height), _loop(_scene, _platform), _game(BuildGameScene(_scene, Throwaway())) {
  // The first frame starts the screens (a new player's tutorial opens level 1's intro there); the
  // session then puts its own level in play, as START does, with no dialog over the universe.
  _loop.Frame(eng::kFrameSeconds);
  if (_game.uiRoot) {
    auto open = _game.uiRoot->views();
    for (auto& view : open) _game.uiRoot->Close(view.get());
  }
  if (TimeManager* time = TimeManager::instance()) {
    time->setTimeScale(1.0f);
    time->paused = false;
  }
  _game.universe->Deserialize(level.universe);
  _game.templateBody->Deserialize(level.bodyTemplate);
  // The view the level controller gives the level when a list opens it.
  LevelView::Apply(_loop.camera(), *_game.universe);
  _game.universe->ClearPlanets();
  _game.navigation->setState(NavigationState::Level);
  _levelBodies = _game.universe->bodies();
}

bool LevelSession::SetScript(std::string_view script, std::string* error) {
  eng::ScriptedInput check;
  if (!check.Parse(script)) {
    if (error) *error = check.errors().empty() ? "not a touch script" : check.errors().front();
    return false;
  }
  _scene.MakeCurrent();
  return _loop.LoadScriptText(script);
}

bool LevelSession::TouchAllowed(Vec2 px, float margin) {
  const eng::Camera2D& cam = camera();
  if (px.x < margin || px.y < margin || px.x > cam.screenWidth() - margin || px.y > cam.screenHeight() - margin)
    return false;
  const Vec2 p = cam.ScreenToWorld(px);
  const Body* templ = _game.templateBody;
  if (templ->OutsideBoundaryAtPosition(p, _game.universe) || templ->CollidesWithBlackHoleAtPosition(p, _game.universe))
    return false;
  for (Body* b : _game.universe->bodies())
    if (b->active() && (p - b->position()).magnitude() < templ->radius() + b->radius()) return false;
  return true;
}

void LevelSession::Frame() {
  _scene.MakeCurrent();
  _loop.Frame(eng::kFrameSeconds);
  ++_frame;
  TrackLaunches();
}

void LevelSession::TrackLaunches() {
  const std::vector<Body*>& bodies = _game.universe->bodies();
  auto inPlay = [&bodies](const Body* b) {
    return b->active() && !b->vanishing() && std::find(bodies.begin(), bodies.end(), b) != bodies.end();
  };
  // Lost is for good: a vanished planet's object may come back from the pool as a new planet.
  for (Launch& l : _launched)
    if (!l.lost && !inPlay(l.body)) l.lost = true;
  std::erase_if(_levelBodies, [&](const Body* b) { return !inPlay(b); });
  // A planet under a finger is not simulated; the slingshot switches it on as it flings it.
  for (Body* b : bodies) {
    if (b->type() != BodyType::Planet || !b->active() || b->vanishing()) continue;
    if (std::find(_levelBodies.begin(), _levelBodies.end(), b) != _levelBodies.end()) continue;
    if (std::any_of(_launched.begin(), _launched.end(), [b](const Launch& l) { return !l.lost && l.body == b; }))
      continue;
    _launched.push_back({b, false});
  }
}

bool LevelSession::RunUntilComplete(double seconds) {
  const long frames = static_cast<long>(std::ceil(seconds / eng::kFrameSeconds));
  for (long i = 0; i < frames; ++i) {
    Frame();
    if (complete()) return true;
  }
  return complete();
}

bool LevelSession::complete() const {
  for (Body* b : _game.universe->bodies())
    if (CountsForGoal(b) && b->orbitTracking->numOrbitsToGoal() > 0)
      return false;
  return true;
}

int LevelSession::goalProgress() const {
  int n = 0;
  for (Body* b : _game.universe->bodies())
    if (CountsForGoal(b))
      n += std::min(b->goal, static_cast<int>(b->orbitTracking->orbitingBodies().size()));
  return n;
}

int LevelSession::goalTotal() const {
  int n = 0;
  for (Body* b : _game.universe->bodies())
    if (CountsForGoal(b)) n += std::max(b->goal, 0);
  return n;
}

int LevelSession::numLaunchedLost() const {
  return static_cast<int>(std::count_if(_launched.begin(), _launched.end(), [](const Launch& l) { return l.lost; }));
}

bool LevelSession::lastLaunchedOrbiting() const {
  return !_launched.empty() && !_launched.back().lost && _launched.back().body->inOrbit;
}

bool ParseTouchScript(std::string_view text, std::vector<eng::ScriptEvent>& out, std::string* error) {
  eng::ScriptedInput input;
  if (!input.Parse(text)) {
    if (error) *error = input.errors().empty() ? "not a touch script" : input.errors().front();
    return false;
  }
  out = input.events();
  return true;
}
