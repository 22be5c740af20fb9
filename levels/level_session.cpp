/*
 * Plays a level from a touch script in a headless world, one fixed step at a time. Each Frame
 * applies the events that are due, updates the held fingers, fires the releases whose delay has
 * run out and then steps the world. Press gives a finger a planet, UpdateFinger may lock its aim
 * or change its size, and Lift turns the drag into a delayed release. Launched planets are
 * remembered with a lost flag each, and the goal counts are read afresh from the universe's
 * bodies.
 */
#include "levels/level_session.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/screen.h"
#include "services/resource_manager.h"
#include "simulation/body.h"
#include "simulation/body_orbit_tracking.h"
#include "simulation/headless_world.h"
#include "simulation/universe.h"
#include "simulation/universe_boundary.h"

using eng::Vec2;
using eng::Vec3;

LevelSession::LevelSession(const LevelData& level, int width, int height)
    : _world(std::make_unique<HeadlessWorld>()), _level(level) {
  _world->SetScreen(width, height);
  _camera.setScreenSize(static_cast<float>(width), static_cast<float>(height));
  // ClearPlanets has to come after Deserialize, so that no planets loaded from the record remain
  // when play starts.
  _world->universe->Deserialize(level.universe);
  _world->universe->ClearPlanets();
}

LevelSession::~LevelSession() = default;

Universe* LevelSession::universe() const { return _world->universe; }

// Events must be sorted by time, because Frame stops at the first one not yet due. The clock is
// not reset here, so events dated before the current time all run in the next Frame.
void LevelSession::SetScript(std::vector<eng::ScriptEvent> events) {
  _events = std::move(events);
  _next = 0;
}

// Press checks only the boundary, so a caller that wants no overlap has to ask here first. The
// margin is in screen pixels, the rest in world units: with a template radius of 1 and a body of
// radius 2, a distance of 2.9 is refused and 3 is allowed.
bool LevelSession::TouchAllowed(Vec2 px, float margin) const {
  if (px.x < margin || px.y < margin || px.x > _camera.screenWidth() - margin ||
      px.y > _camera.screenHeight() - margin)
    return false;
  Vec2 p = WorldPoint(px);
  const float r = _level.bodyTemplate.radius;
  const Universe* u = _world->universe;
  if (u->boundary && p.magnitude() + r > u->boundary->radius()) return false;
  for (Body* b : u->bodies()) {
    if (!b->active()) continue;
    if ((p - b->position()).magnitude() < r + b->radius()) return false;
  }
  return true;
}

void LevelSession::Press(int id, Vec2 px) {
  // A second press with an id still held releases the earlier finger's planet first, so no two
  // fingers share an id.
  for (Finger& f : _fingers)
    if (f.id == id) Lift(f);
  std::erase_if(_fingers, [id](const Finger& f) { return f.id == id; });
  Finger f;
  f.id = id;
  f.start = f.current = px;
  Vec2 p = WorldPoint(px);
  Universe* u = _world->universe;
  const float r = _level.bodyTemplate.radius;
  // As the touch input: outside the boundary (by the template's radius) nothing is made.
  if (!(u->boundary && p.magnitude() + r > u->boundary->radius())) {
    Body* body = Body::Create(u);
    if (body != nullptr) {
      body->Deserialize(_level.bodyTemplate);
      body->setPosition(p);
      body->UpdatePositionImmediately();
      body->AnimateCreation();
      f.body = body;
      f.initialRadius = body->radius();
      f.initialMass = body->mass();
      f.lastHeld = Vec3(p.x, p.y, 0.0f);
      f.lastChangeTime = time();
    }
  }
  // Kept even without a planet; Lift and UpdateFinger then skip it.
  _fingers.push_back(f);
}

void LevelSession::Lift(Finger& f) {
  if (f.body == nullptr) return;
  // A lock still in force wins over the last position, so a slip of the finger while lifting does
  // not spoil the aim.
  if (f.lockTimeRemaining > 0.0f) f.current = f.lockPosition;
  // The pull is reversed, as in a slingshot. Applied as an impulse, the factor of mass cancels
  // out, so the launch speed depends on the drag and not on the planet's size.
  Vec2 force = (WorldPoint(f.start) - WorldPoint(f.current)) * (f.body->mass() * kSlingshotFactor);
  float length = (f.current - f.start).magnitude();
  // The delay before launch grows with the drag: 0.05 s for no drag, about 0.113 s when the length
  // equals kLineWidthSpread, and towards 0.15 s for long ones.
  float factor = 1.0f - 1.0f / std::exp(length / kLineWidthSpread);
  _releases.push_back({f.body, force, 0.05f + (0.15f - 0.05f) * factor});
  f.body = nullptr;
}

void LevelSession::UpdateFinger(Finger& f, float dt) {
  if (f.body == nullptr) return;
  // The rest lock of the slingshot: a finger resting long enough fixes the launch position.
  if (f.current == f.lastPosition) {
    if (time() - f.lastChangeTime > kTimeToLock) {
      f.lockPosition = f.current;
      f.lockTimeRemaining = kLockDuration;
    }
  } else {
    f.lastPosition = f.current;
    f.lastChangeTime = time();
    f.lockTimeRemaining = std::max(0.0f, f.lockTimeRemaining - dt);
  }
  // Hold to change size: a finger held still swells and shrinks the planet in a slow cycle.
  if (!_world->universe->holdToChangeSize) return;
  const ResourceManager* rm = ResourceManager::instance();
  if (rm == nullptr) return;
  const float delay = rm->constants().hold_to_change_size_delay;
  const float period = rm->constants().hold_to_change_size_period;
  if (period <= 0.0f) return;
  f.timeHeld += dt;
  Vec2 p = WorldPoint(f.current);
  if ((Vec3(p.x, p.y, 0.0f) - f.lastHeld).magnitude() > kHoldStillDistance) {
    // Moving away restarts the wait but leaves `duration` alone, so the cycle later resumes at the
    // size it had reached.
    f.timeHeld = 0.0f;
    f.lastHeld = Vec3(p.x, p.y, 0.0f);
    return;
  }
  if (f.timeHeld < delay) return;
  f.duration += dt;
  // A triangle wave from 0 to 1 and back: 0 at the start, 0.5 after a quarter of the period, 1 at
  // half and 0 again at its end. The radius thus runs from 1 to 4 times its first value and the
  // mass from 1 to 16 times.
  float e = std::fabs(std::fmod(f.duration / period * 2.0f + 1.0f, 2.0f) - 1.0f);
  f.body->setRadius(f.initialRadius + (4.0f * f.initialRadius - f.initialRadius) * e);
  f.body->setMass(f.initialMass + (16.0f * f.initialMass - f.initialMass) * e);
}

void LevelSession::Apply(const eng::ScriptEvent& e) {
  if (e.mouse) return;
  switch (e.kind) {
    case eng::ScriptEvent::Kind::Down:
      if (e.hasPosition) Press(e.pointer, e.position);
      break;
    case eng::ScriptEvent::Kind::Move:
      for (Finger& f : _fingers)
        if (f.id == e.pointer && e.hasPosition) f.current = e.position;
      break;
    case eng::ScriptEvent::Kind::Up:
      for (Finger& f : _fingers) {
        if (f.id != e.pointer) continue;
        // The final position must be taken before Lift, which computes the force from it.
        if (e.hasPosition) f.current = e.position;
        Lift(f);
      }
      std::erase_if(_fingers, [&e](const Finger& f) { return f.id == e.pointer; });
      break;
    default:
      break;
  }
}

void LevelSession::Frame() {
  const float dt = HeadlessWorld::kFrameDelta;
  _world->scene.MakeCurrent();
  while (_next < _events.size() && _events[_next].time <= time() + 1e-9) Apply(_events[_next++]);
  for (Finger& f : _fingers) UpdateFinger(f, dt);
  for (Release& r : _releases) {
    r.remaining -= dt;
    if (r.remaining > 0.0f || r.body == nullptr) continue;
    r.body->AddForce(r.force, eng::ForceMode::Impulse);
    r.body->setActive(true);
    // Both lists grow together: `_lost[i]` belongs to `_launched[i]`.
    _launched.push_back(r.body);
    _lost.push_back(false);
    r.body = nullptr;
  }
  std::erase_if(_releases, [](const Release& r) { return r.body == nullptr; });
  _world->Frame(dt);
  ++_frame;
  // Sticky, since a vanished planet's object may come back from the pool as a new planet.
  for (size_t i = 0; i < _launched.size(); ++i)
    if (!_launched[i]->active()) _lost[i] = true;
}

bool LevelSession::RunUntilComplete(double seconds) {
  // Rounded up at 60 frames a second, so 1.01 s runs 61 frames. With zero seconds the state is
  // only checked, with no step made.
  const long frames = static_cast<long>(std::ceil(seconds * 60.0));
  for (long i = 0; i < frames; ++i) {
    Frame();
    if (complete()) return true;
  }
  return complete();
}

// Only active bodies with visible orbit tracking can hold completion back, so a universe with none
// of them counts as complete.
bool LevelSession::complete() const {
  for (Body* b : _world->universe->bodies())
    if (b->active() && b->orbitTracking && b->orbitTracking->visible() && b->orbitTracking->numOrbitsToGoal() > 0)
      return false;
  return true;
}

int LevelSession::goalProgress() const {
  int n = 0;
  for (Body* b : _world->universe->bodies())
    if (b->active() && b->orbitTracking && b->orbitTracking->visible())
      n += std::min(b->goal, static_cast<int>(b->orbitTracking->orbitingBodies().size()));
  return n;
}

int LevelSession::goalTotal() const {
  int n = 0;
  for (Body* b : _world->universe->bodies())
    if (b->active() && b->orbitTracking && b->orbitTracking->visible()) n += std::max(b->goal, 0);
  return n;
}

int LevelSession::numLaunchedLost() const { return static_cast<int>(std::count(_lost.begin(), _lost.end(), true)); }

bool LevelSession::lastLaunchedOrbiting() const {
  // The lost flag is checked before the body, since a pooled object may by now be a different
  // planet.
  return !_launched.empty() && !_lost.back() && _launched.back()->inOrbit;
}

// `out` is written only on success; on failure `error`, if given, receives the first parse error.
bool ParseTouchScript(std::string_view text, std::vector<eng::ScriptEvent>& out, std::string* error) {
  eng::ScriptedInput input;
  if (!input.Parse(text)) {
    if (error) *error = input.errors().empty() ? "not a touch script" : input.errors().front();
    return false;
  }
  out = input.events();
  return true;
}
