#pragma once
// A private copy of a body's position and velocity, stepped with the universe's field for the preview.
//
// The steps are the physics world's own, operation for operation (eng::IntegrateFreeBody, the same
// fixed step, the same halving of a step for a fast body), so that while nothing else moves the
// predicted positions are the ones the body will take, to the last bit.
#include "core/behavior.h"
#include "engine/math.h"

struct GravitySources;

class Body;

class BodySimulation : public Behavior {
 public:
  Body* body = nullptr;
  eng::Vec2 velocity;

  eng::Vec2 position() const { return _position; }
  void setPosition(eng::Vec2 p) { _position = p; }

  void Start() override { Reset(); }
  void Reset();
  // `force` is an impulse: it changes the velocity by force ÷ mass at once, as the rigid body takes
  // the slingshot's impulse.
  void AddForce(eng::Vec2 force);
  // One fixed step, as the physics world takes it.
  void Step();
  // `steps` calls of Step in a row, with the field read once: the other bodies do not move in
  // between, so the path is the same. Writes the position after each step to `positions` if given.
  void StepMany(int steps, eng::Vec2* positions = nullptr);
  // The field Step reads (every active pulling body but this one), gathered once for many steps.
  void GatherField(GravitySources& out) const;
  // Step with `field` from GatherField in place of the universe: bit for bit the same while no
  // body of the universe moves or changes in between.
  void StepIn(const GravitySources& field);

 private:
  template <typename Force>
  void Advance(Force&& force);

  eng::Vec2 _position;
};
