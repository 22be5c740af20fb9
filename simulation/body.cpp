/*
 * Setters pass values on to the physical parts that exist, and those with an event raise it last,
 * so listeners read the new state. Bodies are pooled: Create hands one out inactive, Deserialize
 * fills it from a record, and Destroy starts a chain of tweens ending in FinishVanish, which takes
 * it off the universe's list and returns it to the pool.
 */
#include "simulation/body.h"

#include <cmath>

#include "core/pool.h"
#include "engine/tween.h"
#include "engine/screen.h"
#include "simulation/body_orbit_tracking.h"
#include "simulation/body_zone.h"
#include "simulation/universe.h"
#include "simulation/universe_boundary.h"

using eng::Vec2;
using eng::Vec3;

// The type resets the other flags: a black hole becomes absorbing and immobile, a planet or inert
// planet mobile and neither absorbing nor a zone. A zone keeps the mobility it had before.
void Body::setType(Type v) {
  _type = v;
  if (sprite) {
    sprite->image = v == Type::BlackHole ? eng::SpriteId::BlackHole
                    : v == Type::Zone    ? eng::SpriteId::ZoneRing
                                         : eng::SpriteId::PlanetDisc;
  }
  _absorbing = (v == Type::BlackHole);
  UpdateTrigger();
  if (orbitTracking) orbitTracking->setVisible(v == Type::BlackHole);
  if (v == Type::BlackHole) {
    setDynamic(false);
  } else if (v == Type::InertPlanet || v == Type::Planet) {
    setDynamic(true);
  }
  setIsZone(v == Type::Zone);
}

bool Body::dynamic() const { return timeline ? !timeline->isKinematic() : false; }

// The event is raised even when the value stays the same, so listeners must cope with repeats.
void Body::setDynamic(bool value) {
  if (timeline) timeline->setKinematic(!value);
  OnDynamicChanged.Invoke(this);
}

void Body::setEffect(float value) {
  _effect = value;
  OnEffectChanged.Invoke(this);
}

void Body::setAbsorbing(bool value) {
  _absorbing = value;
  UpdateTrigger();
}

void Body::setIsZone(bool value) {
  _isZone = value;
  UpdateTrigger();
  if (zone) zone->setVisible(value);
}

void Body::UpdateTrigger() {
  // Either role needs a trigger, so the flag is computed from both; clearing one role must not
  // turn the collider solid while the other still holds.
  if (collider) collider->setTrigger(_absorbing || _isZone);
}

void Body::setMass(float value) {
  if (timeline) timeline->setMass(value);
}

void Body::setPosition(Vec2 value) {
  if (rigidbody) rigidbody->setPosition(value);
  // Kept beside the rigid body's own position because UpdatePositionImmediately reads this copy,
  // and position() falls back to it without a rigid body.
  _position = value;
}

Vec2 Body::velocity() const { return timeline ? timeline->velocity() : Vec2{}; }
void Body::setVelocity(Vec2 value) {
  if (timeline) timeline->setVelocity(value);
}

eng::Color Body::color() const { return sprite ? sprite->color : eng::Color{}; }

void Body::setColor(eng::Color value) {
  if (sprite) sprite->color = value;
  OnColorChanged.Invoke(this);
}

void Body::setRadius(float value) {
  _radius = value;
  float width = static_cast<float>(sprite ? sprite->textureWidth() : eng::SpriteRenderer::kTextureWidth);
  // Scale is the wanted diameter over the sprite's unscaled width at 100 pixels per unit: a
  // 200-pixel texture is 2 units wide, so radius 0.5 gives 1 / 2 = 0.5.
  float s = 2.0f * value / (width / 100.0f);
  gameObject().setLocalScale({s, s, 1.0f});
}

void Body::setSelected(bool value) {
  _selected = value;
  OnSelectedChanged.Invoke(this);
}

bool Body::colliding() const { return collider ? collider->enabled() : false; }
void Body::setColliding(bool value) {
  if (collider) collider->setEnabled(value);
}

void Body::setTrailDuration(float seconds) {
  _trailDuration = seconds;
  OnTrailDurationChanged.Invoke(this);
}

void Body::setActive(bool value) {
  // Noted only on a real change, whereas the rigid body is told every time.
  if (value != _active) eng::MotionChanges::Note();
  _active = value;
  if (rigidbody) rigidbody->setSimulated(value);
}

void Body::UpdatePositionImmediately() {
  Vec3 p = gameObject().position();
  gameObject().setPosition({_position.x, _position.y, p.z});
}

Body* Body::Create(Universe* universe) {
  Pool* pool = Pool::instance();
  if (pool == nullptr || universe == nullptr) return nullptr;
  eng::GameObject* obj = pool->SpawnAndAttach("Body", &universe->gameObject(), true);
  if (obj == nullptr) return nullptr;
  Body* body = obj->GetComponent<Body>();
  if (body == nullptr) {
    eng::Log::error("The pooled object {0} carries no Body.", obj->name());
    return nullptr;
  }
  body->universe = universe;
  // A pooled object still carries state from its earlier life, so what could leak into the new
  // body is cleared here and below, before OnCreated is raised.
  body->_vanishing = false;
  body->_aimImpulse = {};
  universe->AddBody(body);
  body->setSelected(false);
  body->setActive(false);
  if (body->orbitTracking) {
    body->orbitTracking->goalSettled = false;
    body->orbitTracking->ForgetOrbits();
  }
  body->OnCreated.Invoke(body);
  return body;
}

void Body::AnimateCreation() {
  // The present scale is the target, so setRadius must have run before this call; it is read
  // before the scale is zeroed.
  Vec3 target = gameObject().localScale();
  gameObject().setLocalScale({0.0f, 0.0f, 1.0f});
  eng::GameObject* obj = &gameObject();
  Tweens(scene())
      .To([obj] { return obj->localScale(); }, [obj](Vec3 s) { obj->setLocalScale(s); }, target, 0.25f)
      .SetLink(obj->life());
}

// The body stops acting at once but leaves in stages: it shrinks for 0.5 seconds, waits for its
// trail duration, then FinishVanish runs. With a trail of 2 seconds it returns to the pool after
// about 2.5.
void Body::Destroy() {
  setActive(false);
  if (timeline) timeline->Reset();
  // The pulse rings go with OnDestroyed, raised at the end: its views hear of it there.
  inOrbit = false;
  if (rigidbody) rigidbody->setKinematic(true);
  if (collider) collider->setEnabled(false);
  // A wait left from an earlier call must not reclaim the object in the middle of the new shrink.
  if (postDestroyTween.IsActive()) postDestroyTween.Kill(false);
  postDestroyTween = {};
  // A second call during the shrink replaces it, so the object goes back to the pool only once.
  if (_shrinkTween.IsActive()) _shrinkTween.Kill(false);
  _vanishing = true;

  eng::GameObject* obj = &gameObject();
  eng::TweenRunner& tweens = Tweens(scene());
  _shrinkTween = tweens.To([obj] { return obj->localScale(); }, [obj](Vec3 s) { obj->setLocalScale(s); },
                           Vec3{0.0f, 0.0f, 1.0f}, 0.5f);
  _shrinkTween.SetLink(life());
  _shrinkTween.OnComplete([this, &tweens] {
    // The trail duration is read when the shrink ends, so a change made during the shrink still
    // counts.
    postDestroyTween = tweens.DelayedCall(trailDuration(), [this] { FinishVanish(); }, true);
    postDestroyTween.SetLink(life());
  });
  OnDestroyed.Invoke(this);
}

void Body::FinishVanish() {
  postDestroyTween = {};
  _vanishing = false;
  if (universe) universe->RemoveBody(this);
  // Undoes the disabling in Destroy, so the next body made from this object can collide.
  if (collider) collider->setEnabled(true);
  if (Pool* pool = Pool::instance()) pool->Reclaim("Body", &gameObject());
}

void Body::DestroyImmediately() {
  // Drops only the wait for the trail; the shrink still runs, so the object is not back in the
  // pool when this returns.
  setTrailDuration(0.0f);
  Destroy();
}

bool Body::OutsideBoundaryAtPosition(Vec2 p, const Universe* u) const {
  if (u == nullptr || u->boundary == nullptr) return false;
  // The whole disc must fit: radius 1 at (3, 4) reaches 5 + 1 = 6, outside a boundary of 5.5 but
  // not one of exactly 6.
  return p.magnitude() + radius() > u->boundary->radius();
}

bool Body::CollidesWithBlackHoleAtPosition(Vec2 p, const Universe* u) const {
  if (u == nullptr || u->collisionsDisabled()) return false;
  for (Body* other : u->bodies()) {
    if (other == this || !other->active() || other->type() != Type::BlackHole) continue;
    if ((p - other->rigidbody->position()).magnitude() < radius() + other->radius()) return true;
  }
  return false;
}

bool Body::ScreenExchangesCoordinates() const { return eng::Screen::Of(scene()).portrait(); }

Body::Data Body::Serialize() const {
  Data d;
  d.type = type();
  d.position = position();
  d.velocity = velocity();
  d.dynamic = dynamic();
  d.effect = effect();
  d.absorbing = absorbing();
  d.isZone = isZone();
  d.mass = mass();
  d.color = color();
  d.radius = radius();
  d.goal = goal;
  d.fixedOrientation = fixedOrientation;
  // Converts back to the record's landscape axes: on a portrait screen (3, 1) is stored as (1, 3).
  // Deserialize swaps under the same condition, so a round trip on one screen restores the values.
  if (ScreenExchangesCoordinates() && !fixedOrientation) {
    d.position = {d.position.y, d.position.x};
    d.velocity = {d.velocity.y, d.velocity.x};
  }
  return d;
}

void Body::DeserializeInPlace(const Data& data) {
  // Must come first: setType overwrites mobility, absorption and the zone flag, which the record's
  // own values then replace. Position and velocity are left alone here.
  setType(data.type);
  setDynamic(data.dynamic);
  _effect = data.effect;
  OnEffectChanged.Invoke(this);
  setAbsorbing(data.absorbing);
  setIsZone(data.isZone);
  setMass(data.mass);
  setColor(data.color);
  setRadius(data.radius);
  goal = data.goal;
  fixedOrientation = data.fixedOrientation;
}

void Body::Deserialize(const Data& data) {
  DeserializeInPlace(data);
  Vec2 v;
  if (data.fixedOrientation || !ScreenExchangesCoordinates()) {
    setPosition(data.position);
    UpdatePositionImmediately();
    v = data.velocity;
  } else {
    setPosition({data.position.y, data.position.x});
    UpdatePositionImmediately();
    v = {data.velocity.y, data.velocity.x};
  }
  setVelocity(v);
  gameObject().setLocalRotation(0.0f);
}

void Body::OnTriggerEnter(eng::GameObject& other) {
  Body* otherBody = other.GetComponent<Body>();
  if (otherBody == nullptr) return;
  // Destroy only starts the vanishing, so the other body still exists when a zone that also
  // absorbs is told of it below.
  if (absorbing()) otherBody->Destroy();
  if (isZone() && zone) zone->BodyEntered(otherBody);
}
