#pragma once
// The time-scale kit: global clocks by key, and per-object timelines that follow one of them.
//
// Every body's timeline follows the clock "Bodies". The physics world is stepped with
// fixed step × that clock's time scale, which scales every body's motion and forces alike.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/math.h"
#include "engine/physics.h"
#include "engine/scene.h"

namespace eng {

class GlobalClock {
 public:
  explicit GlobalClock(std::string key) : _key(std::move(key)) {}
  const std::string& key() const { return _key; }

  float localTimeScale() const { return _localTimeScale; }
  void setLocalTimeScale(float v) { _localTimeScale = v; ComputeTimeScale(); }
  // Effective scale: local × parent's effective scale.
  float timeScale() const { return _timeScale; }
  void ComputeTimeScale() {
    const float scale = _localTimeScale * (_parent ? _parent->timeScale() : 1.0f);
    // Easings set the scale every frame; only a new value can change what the gravity step moves.
    if (!(scale == _timeScale)) MotionChanges::Note();
    _timeScale = scale;
  }
  GlobalClock* parent() const { return _parent; }
  void setParent(GlobalClock* p) { _parent = p; ComputeTimeScale(); }
  // Seconds of this clock's time since it was made.
  float time() const { return _time; }
  void Advance(float dt) { _time += dt * _timeScale; }

 private:
  std::string _key;
  float _localTimeScale = 1.0f;
  float _timeScale = 1.0f;
  GlobalClock* _parent = nullptr;
  float _time = 0.0f;
};

// Scene service holding the global clocks.
class Clocks {
 public:
  explicit Clocks(Scene& scene);
  static Clocks& Of(Scene& scene);
  GlobalClock& Get(const std::string& key);
  bool Has(const std::string& key) const { return _clocks.count(key) > 0; }

 private:
  std::map<std::string, std::unique_ptr<GlobalClock>> _clocks;
};

// A body's local clock. Mass, velocity, kinematic flag and forces of the object's rigid body go
// through it; its time scale and local time are read by the game.
class Timeline : public Component {
 public:
  explicit Timeline(std::string globalClockKey = "Bodies") : _key(std::move(globalClockKey)) {}

  void Awake() override;
  void Update() override;
  Component* CloneOnto(GameObject& target) const override;

  // Effective time scale: the global clock's scale × this timeline's own.
  float timeScale() const { return (_clock ? _clock : clock())->timeScale() * _localTimeScale; }
  float localTimeScale() const { return _localTimeScale; }
  void setLocalTimeScale(float v) {
    if (!(v == _localTimeScale)) MotionChanges::Note();
    _localTimeScale = v;
  }
  // Seconds of body time since the last reset.
  float time() const { return _time; }
  // Drops recorded occurrences and returns to the clock's time scale.
  void Reset();

  // Runs `forward` now and remembers `backward` as its undo (kept until the next Reset, or until
  // Forget is given the number this returns).
  std::uint64_t Do(const std::function<void()>& forward, std::function<void()> backward);
  // Drops the remembered occurrence numbered `id`; nothing if there is none.
  void Forget(std::uint64_t id);
  size_t occurrences() const { return _occurrences.size(); }

  // The rigid body seen through this clock; the template's parts are cached at creation so that
  // they can be read while the object is not simulated.
  // The gravity step reads these for every body and step, so the usual case is inline.
  RigidBody2D* rigidbody() const {
    return _rigidbody != nullptr && !_rigidbody->destroyed() ? _rigidbody : FindRigidbody();
  }
  float mass() const {
    RigidBody2D* rb = rigidbody();
    return rb ? rb->mass() : 0.0f;
  }
  void setMass(float m);
  Vec2 velocity() const;
  void setVelocity(Vec2 v);
  bool isKinematic() const;
  void setKinematic(bool k);
  void AddForce(Vec2 f, ForceMode mode) {
    if (RigidBody2D* rb = rigidbody()) rb->AddForce(f, mode);
  }

 private:
  GlobalClock* clock() const;
  RigidBody2D* FindRigidbody() const;
  std::string _key;
  float _localTimeScale = 1.0f;
  float _time = 0.0f;
  mutable RigidBody2D* _rigidbody = nullptr;
  mutable GlobalClock* _clock = nullptr;
  struct Occurrence {
    std::uint64_t id;
    std::function<void()> backward;
  };
  std::vector<Occurrence> _occurrences;
  std::uint64_t _nextOccurrence = 1;
};

}  // namespace eng
