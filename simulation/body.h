#pragma once
// One simulated circular body: planet, black hole, inert planet or zone.
//
// Body turns its properties into settings of the object's physical parts (rigid body, collider,
// sprite, clock, orbit counter, zone marker), plays the appear and vanish animations, and converts
// itself to and from its record. It raises events when its gravity or mobility changes, so the
// universe can keep its lists, and when anything its views show changes: the trail, the preview and
// the slingshot listen to the body; the body never reaches into them.
#include "core/behavior.h"
#include "engine/clock.h"
#include "engine/event.h"
#include "engine/math.h"
#include "engine/physics.h"
#include "engine/sprite.h"
#include "engine/tween.h"
#include "records/records.h"

class Universe;
class BodyPullUI;
class BodyTrail;
class BodyTrajectory;
class BodyOrbitTracking;
class BodyPulse;
class BodyZone;
class BodySimulation;

class Body : public Behavior {
 public:
  using Type = BodyType;
  using Data = BodyData;

  // Parts, set by the body prefab. The views (pull UI, trail, preview, pulse) are known here only by
  // name, for the code above that drives them.
  eng::RigidBody2D* rigidbody = nullptr;
  eng::CircleCollider2D* collider = nullptr;
  eng::SpriteRenderer* sprite = nullptr;
  eng::Timeline* timeline = nullptr;
  BodyPullUI* pullUI = nullptr;
  BodyTrail* trail = nullptr;
  BodyTrajectory* trajectory = nullptr;
  BodyOrbitTracking* orbitTracking = nullptr;
  BodyPulse* pulse = nullptr;
  BodyZone* zone = nullptr;
  BodySimulation* simulation = nullptr;
  Universe* universe = nullptr;

  int goal = 0;
  bool fixedOrientation = false;
  bool inOrbit = false;
  eng::TweenHandle postDestroyTween;

  eng::Event<Body*> OnDynamicChanged;
  eng::Event<Body*> OnEffectChanged;
  eng::Event<Body*> OnDestroyed;
  // For the views, each raised after the change.
  eng::Event<Body*> OnColorChanged;
  eng::Event<Body*> OnSelectedChanged;
  eng::Event<Body*> OnTrailDurationChanged;
  // The pooled object was handed out again as a new body (by Create): what its views drew for the
  // body before is gone.
  eng::Event<Body*> OnCreated;

  Type type() const { return _type; }
  void setType(Type v);
  bool dynamic() const;
  void setDynamic(bool value);
  float effect() const { return _effect; }
  void setEffect(float value);
  bool absorbing() const { return _absorbing; }
  void setAbsorbing(bool value);
  bool isZone() const { return _isZone; }
  void setIsZone(bool value);
  // Inline: the gravity step reads both for every body in every step.
  float mass() const { return timeline ? timeline->mass() : 0.0f; }
  void setMass(float value);
  eng::Vec2 position() const { return rigidbody ? rigidbody->position() : _position; }
  void setPosition(eng::Vec2 value);
  eng::Vec2 velocity() const;
  void setVelocity(eng::Vec2 value);
  eng::Color color() const;
  void setColor(eng::Color value);
  float radius() const { return _radius; }
  void setRadius(float value);
  bool selected() const { return _selected; }
  void setSelected(bool value);
  bool colliding() const;
  void setColliding(bool value);
  float trailDuration() const { return _trailDuration; }
  void setTrailDuration(float seconds);
  bool active() const { return _active; }
  void setActive(bool value);
  // The impulse (world units × mass) that releasing the body now would give it: written by the
  // slingshot every frame of a pull, zero otherwise; the preview adds it to the path it predicts.
  eng::Vec2 aimImpulse() const { return _aimImpulse; }
  void setAimImpulse(eng::Vec2 impulse) { _aimImpulse = impulse; }

  void AddForce(eng::Vec2 force, eng::ForceMode mode) {
    if (timeline) timeline->AddForce(force, mode);
  }
  void UpdatePositionImmediately();

  static Body* Create(Universe* universe);
  void AnimateCreation();
  void Destroy();
  void DestroyImmediately();
  // Whether a vanish sequence has started and not yet ended.
  bool vanishing() const { return _vanishing; }

  bool OutsideBoundaryAtPosition(eng::Vec2 position, const Universe* universe) const;
  bool CollidesWithBlackHoleAtPosition(eng::Vec2 position, const Universe* universe) const;

  Data Serialize() const;
  void DeserializeInPlace(const Data& data);
  void Deserialize(const Data& data);

  void OnTriggerEnter(eng::GameObject& other) override;

  // Records keep landscape coordinates; this says whether the current screen exchanges them.
  bool ScreenExchangesCoordinates() const;

 private:
  void UpdateTrigger();
  void FinishVanish();

  Type _type = Type::Planet;
  float _effect = 0.0f;
  bool _absorbing = false;
  bool _isZone = false;
  eng::Vec2 _position;
  float _radius = 0.0f;
  bool _selected = false;
  bool _active = false;
  bool _vanishing = false;
  float _trailDuration = 0.0f;
  eng::Vec2 _aimImpulse;
  eng::TweenHandle _shrinkTween;
};
