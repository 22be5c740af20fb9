#pragma once
// 2D rigid bodies on Box2D: explicit mass, kinematic and dynamic bodies, circle colliders, triggers.
// No world gravity and no damping: the game applies every force itself.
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

// One Box2D world per scene, stepped after the FixedUpdate hooks of each fixed step.
class PhysicsWorld {
 public:
  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // Finds or creates the scene's world.
  static PhysicsWorld& Of(Scene& scene);

  // The physics clock: each fixed step advances the world by step × timeScale().
  void setTimeScaleSource(std::function<float()> source) { _timeScale = std::move(source); }
  float timeScale() const { return _timeScale ? _timeScale() : 1.0f; }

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

  std::unique_ptr<b2World> _world;
  std::unique_ptr<ContactListener> _listener;
  std::function<float()> _timeScale;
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
