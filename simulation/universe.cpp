#include "simulation/universe.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/tween.h"
#include "engine/clock.h"
#include "engine/frame_jobs.h"
#include "engine/physics.h"
#include "simulation/body.h"
#include "simulation/body_orbit_tracking.h"
#include "simulation/universe_boundary.h"

using eng::Vec2;

void Universe::Awake() {
  // Every body follows the "Bodies" clock; stepping the world by that clock scales them all alike.
  eng::GlobalClock* bodiesClock = &eng::Clocks::Of(scene()).Get("Bodies");
  eng::PhysicsWorld& world = eng::PhysicsWorld::Of(scene());
  world.setTimeScaleSource([bodiesClock] { return bodiesClock->timeScale(); });
  world.setSubstepForces([this] { ApplyGravity(); });
  _bodies.clear();
  _recordStale = true;
  for (Body* b : scene().FindObjectsOfType<Body>())
    if (b->active()) AddBody(b);
  setTrailDuration(defaultTrailDuration());
}

void Universe::OnDestroy() {
  if (eng::PhysicsWorld* world = scene().service<eng::PhysicsWorld>()) world->setSubstepForces(nullptr);
}

std::vector<Body*> Universe::activeDynamicBodies() const {
  std::vector<Body*> out;
  for (Body* b : _dynamicBodies)
    if (b->active()) out.push_back(b);
  return out;
}

std::vector<Body*> Universe::activeDynamicNonInertBodies() const {
  std::vector<Body*> out;
  for (Body* b : _dynamicBodies)
    if (b->active() && b->type() != Body::Type::InertPlanet) out.push_back(b);
  return out;
}

int Universe::numActiveDynamicNonInertBodies() const {
  int n = 0;
  for (Body* b : _dynamicBodies)
    if (b->active() && b->type() != Body::Type::InertPlanet) ++n;
  return n;
}

std::vector<Body*> Universe::activeAffectingBodies() const {
  std::vector<Body*> out;
  for (Body* b : _affectingBodies)
    if (b->active()) out.push_back(b);
  return out;
}

void Universe::activeDynamicBodies(std::vector<Body*>& out) const {
  out.clear();
  for (Body* b : _dynamicBodies)
    if (b->active()) out.push_back(b);
}

void Universe::activeDynamicNonInertBodies(std::vector<Body*>& out) const {
  out.clear();
  for (Body* b : _dynamicBodies)
    if (b->active() && b->type() != Body::Type::InertPlanet) out.push_back(b);
}

void Universe::activeAffectingBodies(std::vector<Body*>& out) const {
  out.clear();
  for (Body* b : _affectingBodies)
    if (b->active()) out.push_back(b);
}

int Universe::numActiveBodies() const {
  return static_cast<int>(std::count_if(_bodies.begin(), _bodies.end(), [](Body* b) { return b->active(); }));
}

int Universe::numOrbitingBodies() const {
  int n = 0;
  for (Body* b : _bodies)
    if (b->orbitTracking && b->orbitTracking->visible()) n += static_cast<int>(b->orbitTracking->orbitingBodies().size());
  return n;
}

void Universe::setCollisionsDisabled(bool value) {
  _collisionsDisabled = value;
  for (Body* b : _bodies) b->setColliding(!value);
}

void Universe::setTrailDuration(float value) {
  _trailDuration = value;
  for (Body* b : _bodies) {
    if (!b->active()) break;  // stops at the first inactive body rather than skipping it
    b->setTrailDuration(value);
  }
}

void Universe::setTrailDurationInfinity(bool value) {
  setTrailDuration(value ? kInfiniteTrail : defaultTrailDuration());
}

float Universe::defaultTrailDuration() const {
  return defaultTrailDurationSource ? defaultTrailDurationSource() : 0.0f;
}

void Universe::AddBody(Body* body) {
  _recordStale = true;
  if (body == nullptr || std::find(_bodies.begin(), _bodies.end(), body) != _bodies.end()) return;
  body->OnDynamicChanged.Add(this, [this](Body* b) { HandleDynamicChanged(b); });
  body->OnEffectChanged.Add(this, [this](Body* b) { HandleEffectChanged(b); });
  body->setColliding(!_collisionsDisabled);
  body->setTrailDuration(_trailDuration);
  _bodies.push_back(body);
  numBodiesCreated += 1;
  HandleDynamicChanged(body);
  HandleEffectChanged(body);
}

void Universe::RemoveBody(Body* body) {
  _recordStale = true;
  if (body == nullptr) return;
  body->OnDynamicChanged.Remove(this);
  body->OnEffectChanged.Remove(this);
  std::erase(_bodies, body);
  std::erase(_dynamicBodies, body);
  std::erase(_affectingBodies, body);
}

void Universe::HandleDynamicChanged(Body* body) {
  _recordStale = true;
  if (std::find(_bodies.begin(), _bodies.end(), body) == _bodies.end()) return;
  bool listed = std::find(_dynamicBodies.begin(), _dynamicBodies.end(), body) != _dynamicBodies.end();
  if (body->dynamic()) {
    if (!listed) _dynamicBodies.push_back(body);
  } else {
    std::erase(_dynamicBodies, body);
  }
}

void Universe::HandleEffectChanged(Body* body) {
  _recordStale = true;
  if (std::find(_bodies.begin(), _bodies.end(), body) == _bodies.end()) return;
  if (body->effect() == 0.0f) {  // negative zero included
    std::erase(_affectingBodies, body);
  } else if (std::find(_affectingBodies.begin(), _affectingBodies.end(), body) == _affectingBodies.end()) {
    _affectingBodies.push_back(body);
  }
}

Vec2 Universe::PairForce(Vec2 p, float m, Vec2 a, float M, float e) {
  // Evaluated in exactly this order (d, r, u, then u·(−e)·M·m·r ÷ s^1.5), so that every faster
  // version of the gravity step can be checked bit for bit against it.
  Vec2 d = p - a;
  float r = std::sqrt(d.x * d.x + d.y * d.y);
  if (r == 0.0f) return {0.0f, 0.0f};
  Vec2 u{d.x / r, d.y / r};
  float s = r * r + kSoftening;
  // s^1.5 as s·√s: exactly rounded operations, the same in scalar and vector code.
  float s15 = s * std::sqrt(s);
  return {u.x * -e * M * m * r / s15, u.y * -e * M * m * r / s15};
}

void Universe::GatherSources(GravitySources& out) const { GatherSources(out, nullptr); }

void Universe::GatherSources(GravitySources& out, const Body* excluded) const {
  out.clear();
  for (Body* a : _affectingBodies)
    if (a != excluded && a->active()) out.add(a->position(), a->mass(), a->effect());
}

Vec2 Universe::ForceAtPosition(Vec2 position, float referenceMass, const Body* excluded) const {
  if (excluded == nullptr) return ForceAtPosition(position, referenceMass);
  Vec2 total{0.0f, 0.0f};
  for (Body* a : _affectingBodies) {
    if (a == excluded || !a->active()) continue;
    total += PairForce(position, referenceMass, a->position(), a->mass(), a->effect());
  }
  return total;
}

Vec2 Universe::ForceAtPosition(Vec2 position, float referenceMass) const {
  // One buffer per thread: no allocation once it has grown, and callers on several threads do not meet.
  thread_local GravitySources sources;
  GatherSources(sources);
  return gravity::ForceAt(sources, position, referenceMass);
}

void Universe::ForcesAtPositions(const Vec2* points, int n, float referenceMass, Vec2* out) const {
  thread_local GravitySources sources;
  thread_local std::vector<float> px, py, pm, fx, fy;
  GatherSources(sources);
  const auto count = static_cast<std::size_t>(std::max(n, 0));
  px.resize(count);
  py.resize(count);
  pm.assign(count, referenceMass);
  fx.resize(count);
  fy.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    px[i] = points[i].x;
    py[i] = points[i].y;
  }
  gravity::SumForces(sources, px.data(), py.data(), pm.data(), n, fx.data(), fy.data());
  for (std::size_t i = 0; i < count; ++i) out[i] = {fx[i], fy[i]};
}

namespace {
// Targets per part of the gravity step: a multiple of every path's lanes, and small enough that
// eight workers share a few hundred bodies evenly.
constexpr int kTargetsPerPart = 64;
// Below this many pairs the step is over before a second thread would have woken.
constexpr double kParallelPairs = 65536.0;
}  // namespace

namespace {
// A place as Body::position() gives it: read straight from the world body where there is one.
inline Vec2 PlaceAt(const void* place, const Body* body) {
  if (place == nullptr) return body->position();
  Vec2 p;
  std::memcpy(&p, place, sizeof p);
  return p;
}

const void* PlaceAddressOf(const Body* body) { return body->rigidbody ? body->rigidbody->positionAddress() : nullptr; }
}  // namespace

void Universe::RebuildStepRecord() {
  _recordStale = false;
  _recordCount = eng::MotionChanges::count();
  ++_recordBuilds;
  _sourceBodies.clear();
  for (Body* a : _affectingBodies)
    if (a->active()) _sourceBodies.push_back(a);
  const std::size_t sourceCount = _sourceBodies.size();
  _sources.resize(sourceCount);
  _sourcePlaces.resize(sourceCount);
  for (std::size_t j = 0; j < sourceCount; ++j) {
    const Body* a = _sourceBodies[j];
    _sourcePlaces[j] = PlaceAddressOf(a);
    _sources.mass[j] = a->mass();
    _sources.effect[j] = a->effect();
  }
  _targets.clear();
  for (Body* d : _dynamicBodies)
    if (d->active() && d->timeline && d->timeline->timeScale() > 0.0f) _targets.push_back(d);
  const std::size_t targetCount = _targets.size();
  _targetPlaces.resize(targetCount);
  _targetRigidBodies.resize(targetCount);
  _targetX.resize(targetCount);
  _targetY.resize(targetCount);
  _targetMass.resize(targetCount);
  _forceX.resize(targetCount);
  _forceY.resize(targetCount);
  for (std::size_t i = 0; i < targetCount; ++i) {
    const Body* d = _targets[i];
    _targetPlaces[i] = PlaceAddressOf(d);
    _targetMass[i] = d->mass();
    // The rigid body that Body::AddForce reaches through the clock.
    _targetRigidBodies[i] = PulledByAnother(d) ? d->timeline->rigidbody() : nullptr;
  }
}

void Universe::StepGravity(bool apply) {
  if (StepRecordStale()) RebuildStepRecord();
  const std::size_t sourceCount = _sourceBodies.size();
  for (std::size_t j = 0; j < sourceCount; ++j) {
    const Vec2 p = PlaceAt(_sourcePlaces[j], _sourceBodies[j]);
    _sources.x[j] = p.x;
    _sources.y[j] = p.y;
  }
  const int n = static_cast<int>(_targets.size());
  const int parts = (n + kTargetsPerPart - 1) / kTargetsPerPart;
  const bool parallel = parts > 1 && static_cast<double>(n) * static_cast<double>(sourceCount) >= kParallelPairs;
  // One part: its targets' places, their sums, and on one thread the forces handed over at once,
  // while the rigid bodies are still in the cache. Reading places and summing touch nothing shared,
  // so parts may run on any thread; handing over goes through each rigid body and stays on this one.
  auto part = [this, n](int k, bool handOver) {
    const int first = k * kTargetsPerPart;
    const int last = std::min(first + kTargetsPerPart, n);
    for (int i = first; i < last; ++i) {
      const auto t = static_cast<std::size_t>(i);
      const Vec2 p = PlaceAt(_targetPlaces[t], _targets[t]);
      _targetX[t] = p.x;
      _targetY[t] = p.y;
    }
    gravity::SumForces(_sources, _targetX.data() + first, _targetY.data() + first, _targetMass.data() + first,
                       last - first, _forceX.data() + first, _forceY.data() + first);
    if (handOver) HandOver(first, last);
  };
  if (parallel) {
    auto sum = [&part](int k) { part(k, false); };
    eng::FrameJobs::Of(scene()).ParallelFor(parts, sum);
    if (apply) HandOver(0, n);
  } else {
    for (int k = 0; k < parts; ++k) part(k, apply);
  }
}

void Universe::HandOver(int first, int last) {
  for (int i = first; i < last; ++i) {
    const auto k = static_cast<std::size_t>(i);
    // The rigid body adds up the forces it is given in call order, from zero at the start of the
    // step; the pairs were summed in that same order from zero, so one call leaves the same sum as
    // one call per pair. A body that no other pulls gets no call at all and is not woken.
    if (eng::RigidBody2D* rb = _targetRigidBodies[k]) rb->AddForce({_forceX[k], _forceY[k]}, eng::ForceMode::Force);
  }
}

bool Universe::PulledByAnother(const Body* target) const {
  return _sourceBodies.size() > 1 || (_sourceBodies.size() == 1 && _sourceBodies.front() != target);
}

void Universe::ComputeGravity(std::vector<Pull>& out) {
  out.clear();
  StepGravity(false);
  for (std::size_t i = 0; i < _targets.size(); ++i)
    if (PulledByAnother(_targets[i])) out.push_back({_targets[i], {_forceX[i], _forceY[i]}});
}

void Universe::ApplyGravity() { StepGravity(true); }

Universe::Data Universe::Serialize() const {
  Data data;
  for (Body* b : _bodies)
    if (b->active()) data.bodies.push_back(b->Serialize());
  data.boundary.radius = boundary ? boundary->radius() : 0.0f;
  data.holdToChangeSize = holdToChangeSize;
  data.collisionsDisabled = _collisionsDisabled;
  return data;
}

void Universe::Deserialize(const Data& data) {
  ClearBodies();
  for (const Body::Data& record : data.bodies) {
    Body* body = Body::Create(this);
    if (body == nullptr) continue;
    body->Deserialize(record);
    AddBody(body);
    body->AnimateCreation();
    body->setActive(true);
  }
  if (boundary) boundary->setRadius(data.boundary.radius == 0.0f ? boundary->defaultRadius : data.boundary.radius);
  holdToChangeSize = data.holdToChangeSize;
  setCollisionsDisabled(data.collisionsDisabled);
  numInitialBodies = numActiveBodies();
  numBodiesCreated = 0;
}

bool Universe::LoadFromText(std::string_view json) {
  Data data;
  std::string error;
  if (!FromJsonText(json, data, &error) || !ValidateForPlay(data, &error)) {
    eng::Log::error("Universe record refused: {0}", error);
    return false;
  }
  Deserialize(data);
  return true;
}

void Universe::SerializeAndLog() const { eng::Log::info("{0}", ToJsonText(Serialize())); }

void Universe::ClearBodies() {
  auto snapshot = _bodies;
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) (*it)->DestroyImmediately();
  numInitialBodies = numActiveBodies();
}

void Universe::ClearPlanets() {
  auto snapshot = _bodies;
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it)
    if ((*it)->type() == Body::Type::Planet) (*it)->DestroyImmediately();
  numInitialBodies = numActiveBodies();
}

void Universe::ClearGoals() {
  for (Body* b : _bodies) b->goal = 0;
}

void Universe::UpdateOrbitTracking() {
  for (Body* b : _bodies)
    if (b->orbitTracking && b->orbitTracking->visible()) b->orbitTracking->CalculateOrbits();
}

void Universe::Reset() {
  shortenTrajectories = false;
  setCollisionsDisabled(false);
  Tweens(scene()).DelayedCall(0.5f, [this] { setTrailDuration(defaultTrailDuration()); }, true).SetLink(life());
  numBodiesCreated = 0;
  OnReset.Invoke();
}
