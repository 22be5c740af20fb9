#include "simulation/body_simulation.h"

#include "engine/physics.h"
#include "simulation/body.h"
#include "simulation/gravity_kernel.h"
#include "simulation/universe.h"

void BodySimulation::Reset() {
  if (body == nullptr) return;
  _position = body->rigidbody ? body->rigidbody->position() : body->position();
  velocity = body->velocity();
}

void BodySimulation::AddForce(eng::Vec2 force) {
  if (body == nullptr) return;
  // As the rigid body applies an impulse: v += (1/m) · J.
  const float inverseMass = eng::RigidBodyInverseMass(body->mass());
  velocity.x = velocity.x + inverseMass * force.x;
  velocity.y = velocity.y + inverseMass * force.y;
}

template <typename Force>
void BodySimulation::Advance(Force&& force) {
  const float h = scene().time().fixedDeltaTime;
  const float mass = body->mass();
  const float inverseMass = eng::RigidBodyInverseMass(mass);
  eng::Vec2 f = force(_position, mass);
  // A body fast enough to pass the world's travel limit is stepped in halves there; so it is here.
  const int halvings = eng::PhysicsWorld::HalvingsFor(velocity, f, inverseMass, h);
  if (halvings == 0) {
    eng::IntegrateFreeBody(_position, velocity, f, inverseMass, h);
    return;
  }
  const int parts = 1 << halvings;
  const float part = h / static_cast<float>(parts);
  for (int j = 0; j < parts; ++j) {
    if (j > 0) f = force(_position, mass);
    eng::IntegrateFreeBody(_position, velocity, f, inverseMass, part);
  }
}

void BodySimulation::Step() {
  if (body == nullptr || body->universe == nullptr) return;
  const Universe* universe = body->universe;
  // The body is left out of its own field: the gravity step never pulls a body towards itself, so a
  // pulling body's prediction would otherwise curve back towards where it stands now.
  Advance([universe, this](eng::Vec2 p, float m) { return universe->ForceAtPosition(p, m, body); });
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
  Advance([&field](eng::Vec2 p, float m) { return gravity::ForceAt(field, p, m); });
}

void BodySimulation::StepMany(int steps, eng::Vec2* positions) {
  if (body == nullptr || body->universe == nullptr) return;
  thread_local GravitySources sources;
  body->universe->GatherSources(sources, body);
  for (int i = 0; i < steps; ++i) {
    Advance([](eng::Vec2 p, float m) { return gravity::ForceAt(sources, p, m); });
    if (positions) positions[i] = _position;
  }
}
