#include "engine/physics.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cstddef>
#include <cmath>

#include "engine/log.h"

// Box2D times every step, and every island of it (each lone body is one), for a profile the game
// never reads: tens of thousands of clock reads per second in a busy sandbox. These definitions take
// the place of the library's timer, so the profile reads 0 and no clock is read.
#if defined(__linux__) || defined(__APPLE__)
b2Timer::b2Timer() : m_start_sec(0), m_start_usec(0) {}
#else
b2Timer::b2Timer() = default;
#endif
void b2Timer::Reset() {}
float b2Timer::GetMilliseconds() const { return 0.0f; }

namespace eng {

namespace {
// Box2D turns a dynamic body's zero mass into 1; keep a tiny positive mass instead so that a record
// with mass 0 behaves as "almost nothing" rather than as a unit mass.
constexpr float kMinMass = 1e-6f;

static_assert(sizeof(b2Vec2) == sizeof(Vec2) && offsetof(b2Vec2, y) == offsetof(Vec2, y),
              "RigidBody2D::position copies a b2Vec2 into a Vec2");

CircleCollider2D* ColliderOf(b2Fixture* f) { return reinterpret_cast<CircleCollider2D*>(f->GetUserData().pointer); }
}  // namespace

float RigidBodyInverseMass(float mass) { return 1.0f / std::max(mass, kMinMass); }

void IntegrateFreeBody(Vec2& position, Vec2& velocity, Vec2 force, float inverseMass, float h) {
  // Box2D's island solver: v += (h · 1/m) · F, then c += h · v, each component on its own, with no
  // fused operations (the game is built without them, and so is the library).
  const float k = h * inverseMass;
  velocity.x = velocity.x + k * force.x;
  velocity.y = velocity.y + k * force.y;
  position.x = position.x + h * velocity.x;
  position.y = position.y + h * velocity.y;
}

struct PhysicsWorld::ContactListener : b2ContactListener {
  PhysicsWorld* owner = nullptr;
  void BeginContact(b2Contact* contact) override {
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    if (!a->IsSensor() && !b->IsSensor()) return;
    CircleCollider2D* ca = ColliderOf(a);
    CircleCollider2D* cb = ColliderOf(b);
    if (ca && cb) owner->QueueTrigger(ca, cb);
  }
};

PhysicsWorld::PhysicsWorld()
    : _world(std::make_unique<b2World>(b2Vec2(0.0f, 0.0f))), _listener(std::make_unique<ContactListener>()) {
  _listener->owner = this;
  _world->SetContactListener(_listener.get());
  _world->SetAllowSleeping(false);  // tiny forces far from any attractor must still move bodies
}

PhysicsWorld::~PhysicsWorld() {
  // Bodies outliving the world (scene teardown order) must not touch it afterwards.
  for (RigidBody2D* rb : _bodies) {
    rb->_body = nullptr;
    rb->_bodyPosition = nullptr;
    rb->_world = nullptr;
    for (CircleCollider2D* c : rb->_colliders) c->_fixture = nullptr;
    rb->_colliders.clear();
  }
  _world->SetContactListener(nullptr);
  MotionChanges::Note();
}

PhysicsWorld& PhysicsWorld::Of(Scene& scene) {
  if (PhysicsWorld* w = scene.service<PhysicsWorld>()) return *w;
  PhysicsWorld& w = scene.AddService<PhysicsWorld>();
  scene.AddFixedStepListener([&w](float dt) { w.Step(dt); });
  return w;
}

void PhysicsWorld::QueueTrigger(CircleCollider2D* a, CircleCollider2D* b) {
  _pending.push_back({a->gameObject().life(), b->gameObject().life(), &a->gameObject(), &b->gameObject()});
}

int PhysicsWorld::HalvingsFor(Vec2 velocity, Vec2 force, float inverseMass, float h) {
  int halvings = 0;
  for (; halvings < kMaxHalvings; ++halvings, h *= 0.5f) {
    // The velocity the step would move with, after the force: what Box2D compares with its limit.
    const float k = h * inverseMass;
    const float vx = velocity.x + k * force.x, vy = velocity.y + k * force.y;
    const float travel2 = (vx * vx + vy * vy) * (h * h);
    if (!(travel2 > kMaxTravelPerSubstep * kMaxTravelPerSubstep)) break;
  }
  return halvings;
}

int PhysicsWorld::HalvingsNeeded(float h) const {
  int most = 0;
  for (const RigidBody2D* rb : _bodies) {
    if (!rb->moving()) continue;
    most = std::max(most, HalvingsFor(rb->velocity(), rb->_stepForce, RigidBodyInverseMass(rb->_mass), h));
  }
  return most;
}

void PhysicsWorld::Substep(float h) {
  _world->Step(h, 8, 3);
  for (RigidBody2D* rb : _bodies) {
    rb->_stepForce = {};
    rb->SyncToObject();
  }
  DeliverTriggers();
}

void PhysicsWorld::Step(float dt) {
  for (RigidBody2D* rb : _bodies)
    for (CircleCollider2D* c : rb->_colliders) c->RefreshShape();
  const float scale = timeScale();
  const float scaled = dt * scale;
  if (!(scaled > 0.0f) || !std::isfinite(scaled)) {
    for (RigidBody2D* rb : _bodies) rb->SyncToObject();
    DeliverTriggers();
    return;
  }
  // At time scale 1 (or any whole number) each substep is exactly one fixed step of body time, the
  // step the trajectory preview predicts with; slower clocks take one shorter step.
  const int whole = std::max(1, static_cast<int>(std::ceil(scale - 1e-4f)));
  const float h = scaled / static_cast<float>(whole);
  for (int i = 0; i < whole; ++i) {
    if (_substepForces) _substepForces();
    const int halvings = HalvingsNeeded(h);
    const int parts = 1 << halvings;
    const float part = h / static_cast<float>(parts);
    for (int j = 0; j < parts; ++j) {
      if (j > 0 && _substepForces) _substepForces();
      Substep(part);
    }
  }
}

void PhysicsWorld::DeliverTriggers() {
  // World callbacks may not change the world, so contacts are handed out only after the step.
  _delivering.swap(_pending);
  _pending.clear();
  for (const PendingTrigger& t : _delivering) {
    for (int side = 0; side < 2; ++side) {
      GameObject* self = side == 0 ? t.a : t.b;
      GameObject* other = side == 0 ? t.b : t.a;
      if (t.lifeA.expired() || t.lifeB.expired()) break;
      _receivers.clear();
      self->ForEachComponent<Component>([this](Component* c) { _receivers.push_back(c); });
      for (Component* c : _receivers) {
        if (t.lifeA.expired() || t.lifeB.expired()) break;
        if (!c->destroyed() && c->isActiveAndEnabled()) c->OnTriggerEnter(*other);
      }
    }
  }
  _delivering.clear();
}

std::vector<CircleCollider2D*> PhysicsWorld::OverlapPoint(Vec2 point) const {
  struct Query : b2QueryCallback {
    b2Vec2 p;
    std::vector<CircleCollider2D*> hits;
    bool ReportFixture(b2Fixture* f) override {
      if (f->TestPoint(p))
        if (auto* c = ColliderOf(f)) hits.push_back(c);
      return true;
    }
  } q;
  q.p = b2Vec2(point.x, point.y);
  b2AABB box;
  box.lowerBound = b2Vec2(point.x - 1e-4f, point.y - 1e-4f);
  box.upperBound = b2Vec2(point.x + 1e-4f, point.y + 1e-4f);
  _world->QueryAABB(&q, box);
  return q.hits;
}

// ---------------------------------------------------------------- RigidBody2D

RigidBody2D::RigidBody2D() { MotionChanges::Note(); }
// Also here, for a rigid body that ends without ever having been woken.
RigidBody2D::~RigidBody2D() { MotionChanges::Note(); }

void RigidBody2D::Awake() { EnsureBody(); }

void RigidBody2D::EnsureBody() {
  if (_body || destroyed()) return;
  _world = &PhysicsWorld::Of(scene());
  b2BodyDef def;
  def.type = _kinematic ? b2_kinematicBody : b2_dynamicBody;
  Vec3 p = gameObject().position();
  def.position = _hasPendingPosition ? b2Vec2(_pendingPosition.x, _pendingPosition.y) : b2Vec2(p.x, p.y);
  def.linearVelocity = b2Vec2(_pendingVelocity.x, _pendingVelocity.y);
  def.fixedRotation = true;
  def.linearDamping = 0.0f;
  def.angularDamping = 0.0f;
  def.gravityScale = 0.0f;
  def.enabled = _simulated;
  def.allowSleep = false;
  _body = _world->world().CreateBody(&def);
  _bodyPosition = &_body->GetPosition();
  _world->_bodies.push_back(this);
  ApplyMass();
  MotionChanges::Note();
}

void RigidBody2D::OnDestroy() {
  if (_world && _body) {
    for (CircleCollider2D* c : _colliders) c->_fixture = nullptr;
    _colliders.clear();
    _world->world().DestroyBody(_body);
    std::erase(_world->_bodies, this);
  }
  _body = nullptr;
  _bodyPosition = nullptr;
  MotionChanges::Note();
}

Component* RigidBody2D::CloneOnto(GameObject& target) const {
  auto* rb = target.AddComponent<RigidBody2D>();
  rb->_kinematic = _kinematic;
  rb->_simulated = _simulated;
  rb->_mass = _mass;
  rb->_pendingVelocity = velocity();
  return rb;
}

void RigidBody2D::ApplyMass() {
  if (!_body) return;
  b2MassData md;
  md.mass = std::max(_mass, kMinMass);
  md.center = b2Vec2(0.0f, 0.0f);
  md.I = 0.0f;
  _body->SetMassData(&md);
}

void RigidBody2D::setKinematic(bool value) {
  if (value != _kinematic) MotionChanges::Note();
  _kinematic = value;
  if (_body) {
    b2Vec2 v = _body->GetLinearVelocity();
    _body->SetType(value ? b2_kinematicBody : b2_dynamicBody);
    _body->SetLinearVelocity(v);
    ApplyMass();
  }
}

void RigidBody2D::setSimulated(bool value) {
  _simulated = value;
  if (_body) _body->SetEnabled(value);
}

void RigidBody2D::setMass(float value) {
  if (!(value == _mass)) MotionChanges::Note();
  _mass = value;
  ApplyMass();
}

Vec2 RigidBody2D::PositionWithoutBody() const {
  if (_hasPendingPosition) return _pendingPosition;
  return gameObject().position().xy();
}

void RigidBody2D::setPosition(Vec2 p) {
  _pendingPosition = p;
  _hasPendingPosition = true;
  if (_body) _body->SetTransform(b2Vec2(p.x, p.y), 0.0f);
}

Vec2 RigidBody2D::velocity() const {
  if (!_body) return _pendingVelocity;
  b2Vec2 v = _body->GetLinearVelocity();
  return {v.x, v.y};
}

void RigidBody2D::setVelocity(Vec2 v) {
  _pendingVelocity = v;
  if (_body) _body->SetLinearVelocity(b2Vec2(v.x, v.y));
}

bool RigidBody2D::moving() const { return _body && !_kinematic && _simulated && _body->IsEnabled(); }

void RigidBody2D::AddForce(Vec2 force, ForceMode mode) {
  if (!_body || _kinematic) return;
  if (mode == ForceMode::Force) {
    _stepForce += force;
    _body->ApplyForceToCenter(b2Vec2(force.x, force.y), true);
  } else {
    _body->ApplyLinearImpulseToCenter(b2Vec2(force.x, force.y), true);
  }
}

void RigidBody2D::SyncToObject() {
  if (!_body || destroyed()) return;
  b2Vec2 p = _body->GetPosition();
  Vec3 cur = gameObject().position();
  gameObject().setPosition({p.x, p.y, cur.z});
}

// ---------------------------------------------------------------- CircleCollider2D

CircleCollider2D::~CircleCollider2D() = default;

void CircleCollider2D::OnEnable() { CreateFixture(); }
void CircleCollider2D::OnDisable() { DestroyFixture(); }
void CircleCollider2D::OnDestroy() { DestroyFixture(); }

Component* CircleCollider2D::CloneOnto(GameObject& target) const {
  auto* c = target.AddComponent<CircleCollider2D>();
  c->_radius = _radius;
  c->_trigger = _trigger;
  return c;
}

float CircleCollider2D::worldRadius() const {
  Vec3 s = gameObject().lossyScale();
  return _radius * std::max(std::fabs(s.x), std::fabs(s.y));
}

void CircleCollider2D::setRadius(float r) {
  _radius = r;
  RefreshShape();
}

void CircleCollider2D::setTrigger(bool value) {
  if (_trigger == value) return;
  _trigger = value;
  if (_fixture) _fixture->SetSensor(value);
}

void CircleCollider2D::CreateFixture() {
  if (_fixture || destroyed()) return;
  auto* rb = gameObject().GetComponent<RigidBody2D>();
  if (!rb) {
    Log::error("CircleCollider2D on {0} needs a RigidBody2D on the same object.", gameObject().name());
    return;
  }
  rb->EnsureBody();
  if (!rb->_body) return;
  b2CircleShape shape;
  _fixtureRadius = worldRadius();
  shape.m_radius = std::max(_fixtureRadius, 1e-4f);
  b2FixtureDef def;
  def.shape = &shape;
  def.density = 0.0f;
  def.friction = 0.0f;
  def.restitution = 0.5f;
  def.isSensor = _trigger;
  def.userData.pointer = reinterpret_cast<uintptr_t>(this);
  _fixture = rb->_body->CreateFixture(&def);
  rb->_colliders.push_back(this);
  rb->ApplyMass();
}

void CircleCollider2D::DestroyFixture() {
  if (!_fixture) return;
  auto* rb = gameObject().GetComponent<RigidBody2D>();
  if (rb && rb->_body) {
    rb->_body->DestroyFixture(_fixture);
    std::erase(rb->_colliders, this);
    rb->ApplyMass();
  }
  _fixture = nullptr;
}

void CircleCollider2D::RefreshShape() {
  if (!_fixture) return;
  float r = worldRadius();
  if (r == _fixtureRadius) return;
  _fixtureRadius = r;
  // Resize in place: rebuilding the fixture would end and restart its contacts.
  static_cast<b2CircleShape*>(_fixture->GetShape())->m_radius = std::max(r, 1e-4f);
  b2Body* b = _fixture->GetBody();
  b->SetTransform(b->GetPosition(), b->GetAngle());
}

}  // namespace eng
