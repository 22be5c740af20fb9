#include "simulation/body_simulation.h"

#include "simulation/body.h"
#include "simulation/gravity_kernel.h"
#include "simulation/universe.h"

void BodySimulation::Reset() {
  if (body == nullptr) return;
  _position = body->rigidbody ? body->rigidbody->position() : body->position();
  velocity = body->velocity();
  queuedForce = {0.0f, 0.0f};
}

void BodySimulation::AddForce(eng::Vec2 force) {
  float dt = scene().time().fixedDeltaTime;
  queuedForce += force / dt;
}

void BodySimulation::Step() {
  if (body == nullptr || body->universe == nullptr) return;
  float dt = scene().time().fixedDeltaTime;
  float mass = body->mass();
  // The body is left out of its own field: the gravity step never pulls a body towards itself, so a
  // pulling body's prediction would otherwise curve back towards where it stands now.
  eng::Vec2 f = body->universe->ForceAtPosition(_position, mass, body) + queuedForce;
  queuedForce = {0.0f, 0.0f};
  eng::Vec2 a = f / mass;
  velocity = velocity + a * dt;
  _position = _position + velocity * dt;
}

void BodySimulation::GatherField(GravitySources& out) const {
  if (body == nullptr || body->universe == nullptr) {
    out.clear();
    return;
  }
  body->universe->GatherSources(out, body);
}

void BodySimulation::StepIn(const GravitySources& field) {
  if (body == nullptr || body->universe == nullptr) return;
  float dt = scene().time().fixedDeltaTime;
  float mass = body->mass();
  eng::Vec2 f = gravity::ForceAt(field, _position, mass) + queuedForce;
  queuedForce = {0.0f, 0.0f};
  eng::Vec2 a = f / mass;
  velocity = velocity + a * dt;
  _position = _position + velocity * dt;
}

void BodySimulation::StepMany(int steps, eng::Vec2* positions) {
  if (body == nullptr || body->universe == nullptr) return;
  thread_local GravitySources sources;
  body->universe->GatherSources(sources, body);
  float dt = scene().time().fixedDeltaTime;
  float mass = body->mass();
  for (int i = 0; i < steps; ++i) {
    eng::Vec2 f = gravity::ForceAt(sources, _position, mass) + queuedForce;
    queuedForce = {0.0f, 0.0f};
    eng::Vec2 a = f / mass;
    velocity = velocity + a * dt;
    _position = _position + velocity * dt;
    if (positions) positions[i] = _position;
  }
}
