/*
 * Keeps a scene's named clocks and ties each timeline to one of them. The scene's frame listener
 * advances the clocks, while a timeline adds up its own scaled time in Update. Timelines keep a
 * pointer to their clock after the first lookup, which stays valid because clocks are never
 * removed from the map.
 */
#include "engine/clock.h"

namespace eng {

Clocks::Clocks(Scene& scene) {
  // Clock time follows the frame's scaled time; the clocks' own scales are applied inside Advance.
  scene.AddFrameListener([this](float dt, float) {
    for (auto& [key, clock] : _clocks) clock->Advance(dt);
  });
}

Clocks& Clocks::Of(Scene& scene) {
  if (Clocks* c = scene.service<Clocks>()) return *c;
  return scene.AddService<Clocks>(scene);
}

GlobalClock& Clocks::Get(const std::string& key) {
  auto it = _clocks.find(key);
  if (it != _clocks.end()) return *it->second;
  auto& slot = _clocks[key];
  slot = std::make_unique<GlobalClock>(key);
  return *slot;
}

void Timeline::Awake() {
  clock();
  rigidbody();
}

GlobalClock* Timeline::clock() const {
  if (!_clock) _clock = &Clocks::Of(gameObject().scene()).Get(_key);
  return _clock;
}

RigidBody2D* Timeline::FindRigidbody() const {
  _rigidbody = gameObject().GetComponent<RigidBody2D>();
  return _rigidbody;
}

void Timeline::Update() { _time += scene().time().deltaTime * timeScale(); }

Component* Timeline::CloneOnto(GameObject& target) const {
  auto* t = target.AddComponent<Timeline>(_key);
  t->_localTimeScale = _localTimeScale;
  return t;
}

// Numbering is not restarted, so an id handed out before the reset cannot match a later
// occurrence.
void Timeline::Reset() {
  _occurrences.clear();
  setLocalTimeScale(1.0f);
}

// The number is taken after `forward` has run, so a Do nested inside it gets the lower number and
// is stored first.
std::uint64_t Timeline::Do(const std::function<void()>& forward, std::function<void()> backward) {
  if (forward) forward();
  const std::uint64_t id = _nextOccurrence++;
  _occurrences.push_back({id, std::move(backward)});
  return id;
}

void Timeline::Forget(std::uint64_t id) {
  std::erase_if(_occurrences, [id](const Occurrence& o) { return o.id == id; });
}

// Without a rigid body the setters do nothing and the getters return zero or false.
void Timeline::setMass(float m) { if (rigidbody()) rigidbody()->setMass(m); }
Vec2 Timeline::velocity() const { return rigidbody() ? rigidbody()->velocity() : Vec2{}; }
void Timeline::setVelocity(Vec2 v) { if (rigidbody()) rigidbody()->setVelocity(v); }
bool Timeline::isKinematic() const { return rigidbody() ? rigidbody()->isKinematic() : false; }
void Timeline::setKinematic(bool k) { if (rigidbody()) rigidbody()->setKinematic(k); }

}  // namespace eng
