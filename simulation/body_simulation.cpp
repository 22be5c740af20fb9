#include "simulation/body_simulation.h"

#include "simulation/body.h"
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
