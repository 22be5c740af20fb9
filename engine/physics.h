#pragma once
// 2D rigid bodies on Box2D: explicit mass, kinematic and dynamic bodies, circle colliders, triggers.
// No world gravity and no damping: the game applies every force itself.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/math.h"
#include "engine/scene.h"

class b2World;
class b2Body;
class b2Fixture;

namespace eng {

enum class ForceMode { Force, Impulse };

class RigidBody2D;
class CircleCollider2D;

// The world's inverse of a body's mass: a dynamic body never has zero mass in the world.
float RigidBodyInverseMass(float mass);
// What one world step of h seconds does to a free body (no contact) that was given `force`: the
// velocity takes the force through the inverse mass, then the position moves by the new velocity.
// Written out, operation for operation, so that a prediction takes exactly the world's steps.
void IntegrateFreeBody(Vec2& position, Vec2& velocity, Vec2 force, float inverseMass, float h);

// A running count of the changes that decide which bodies the gravity step moves and what it reads
// of them besides their place: a body made active or not, a mass, a clock's time scale, a rigid body
// made, ended or made kinematic. The step keeps a flat copy of those values between steps and makes
// it again whenever the count has moved. One count for every scene: a change in another scene only
// costs a needless rebuild.
class MotionChanges {
 public:
  static std::uint64_t count() { return _count.load(std::memory_order_relaxed); }
  static void Note() { _count.fetch_add(1, std::memory_order_relaxed); }

 private:
  static inline std::atomic<std::uint64_t> _count{0};
};

// One Box2D world per scene, stepped after the FixedUpdate hooks of each fixed step.
//
// Box2D moves a body at most 2 units per step (a limit compiled into the library), which at a large
// time scale would slow a fast body for good. So each fixed step is cut into substeps: first into as
// many as the time scale needs for each to last at most one fixed step of body time, then each of
// those in halves while the fastest body would travel more than kMaxTravelPerSubstep in it. Forces
// are asked for before every substep, from the bodies' positions then.
class PhysicsWorld {
 public:
  // Half of Box2D's limit, so that what the force adds within a substep still passes.
  static constexpr float kMaxTravelPerSubstep = 1.0f;
  // At most 2^this halvings of one substep.
  static constexpr int kMaxHalvings = 10;
  // How many times a substep of h seconds must be halved for a body with this velocity, given this
  // force, to travel at most kMaxTravelPerSubstep in each part.
  static int HalvingsFor(Vec2 velocity, Vec2 force, float inverseMass, float h);

  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // Finds or creates the scene's world.
  static PhysicsWorld& Of(Scene& scene);

  // The physics clock: each fixed step advances the world by step × timeScale().
  void setTimeScaleSource(std::function<float()> source) { _timeScale = std::move(source); }
  float timeScale() const { return _timeScale ? _timeScale() : 1.0f; }
  // Adds the forces of one substep (the universe's gravity); called before each.
  void setSubstepForces(std::function<void()> forces) { _substepForces = std::move(forces); }

  void Step(float dt);
  // Colliders whose shape contains the point (enabled ones only).
  std::vector<CircleCollider2D*> OverlapPoint(Vec2 point) const;
  b2World& world() { return *_world; }

 private:
  friend class RigidBody2D;
  friend class CircleCollider2D;
  struct ContactListener;
  struct PendingTrigger {
    std::weak_ptr<int> lifeA, lifeB;
    GameObject* a;
    GameObject* b;
  };
  void QueueTrigger(CircleCollider2D* a, CircleCollider2D* b);
  void DeliverTriggers();
  // One world step of h seconds; the forces of the step must have been given.
  void Substep(float h);
  // Halvings the fastest simulated body needs in a substep of h seconds, with its forces given.
  int HalvingsNeeded(float h) const;

  std::unique_ptr<b2World> _world;
  std::unique_ptr<ContactListener> _listener;
  std::function<float()> _timeScale;
  std::function<void()> _substepForces;
  std::vector<RigidBody2D*> _bodies;
  std::vector<PendingTrigger> _pending;
  std::vector<PendingTrigger> _delivering;
  // The receivers of one notification, copied first because a receiver may add or remove components.
  std::vector<Component*> _receivers;
};

class RigidBody2D : public Component {
 public:
  RigidBody2D();
  ~RigidBody2D() override;

  void Awake() override;
  void OnDestroy() override;
  Component* CloneOnto(GameObject& target) const override;

  bool isKinematic() const { return _kinematic; }
  void setKinematic(bool value);
  // Not simulated: no motion, no contacts.
  bool simulated() const { return _simulated; }
  void setSimulated(bool value);
  float mass() const { return _mass; }
  void setMass(float value);
  // Read for every body in every gravity step: straight from the Box2D body's transform, which stays
  // where it is for the body's life.
  Vec2 position() const {
    if (_bodyPosition == nullptr) return PositionWithoutBody();
    Vec2 p;
    std::memcpy(&p, _bodyPosition, sizeof p);
    return p;
  }
  // Where position() reads from while the body is in a world, null otherwise. It stays put until the
  // Box2D body goes, which moves MotionChanges: a flat copy may keep it until the count moves.
  const void* positionAddress() const { return _bodyPosition; }
  void setPosition(Vec2 p);
  Vec2 velocity() const;
  void setVelocity(Vec2 v);
  void AddForce(Vec2 force, ForceMode mode = ForceMode::Force);

  b2Body* body() const { return _body; }

 private:
  friend class PhysicsWorld;
  friend class CircleCollider2D;
  void ApplyMass();
  void SyncToObject();
  void EnsureBody();
  Vec2 PositionWithoutBody() const;
  // Moving and taking part in the step (dynamic, simulated, in the world).
  bool moving() const;

  PhysicsWorld* _world = nullptr;
  b2Body* _body = nullptr;
  // This object's colliders that have a fixture, in the order they got it: the step resizes them
  // without looking through every component.
  std::vector<CircleCollider2D*> _colliders;
  const void* _bodyPosition = nullptr;  // _body's position (a b2Vec2, laid out as Vec2) while there is one
  bool _kinematic = false;
  bool _simulated = true;
  float _mass = 1.0f;
  // Values set before the Box2D body exists.
  Vec2 _pendingPosition;
  Vec2 _pendingVelocity;
  bool _hasPendingPosition = false;
  // The forces given since the last world step, which the world clears after each step; the
  // substep rule reads them.
  Vec2 _stepForce;
};

class CircleCollider2D : public Component {
 public:
  CircleCollider2D() = default;
  ~CircleCollider2D() override;

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  Component* CloneOnto(GameObject& target) const override;

  // Radius in the object's local units; the world radius follows the object's scale.
  float radius() const { return _radius; }
  void setRadius(float r);
  bool isTrigger() const { return _trigger; }
  void setTrigger(bool value);
  float worldRadius() const;

  // Rebuilds the fixture when the scale changed since it was made.
  void RefreshShape();

 private:
  friend class PhysicsWorld;
  friend class RigidBody2D;
  void CreateFixture();
  void DestroyFixture();

  float _radius = 0.5f;
  bool _trigger = false;
  b2Fixture* _fixture = nullptr;
  float _fixtureRadius = 0.0f;
};

}  // namespace eng
