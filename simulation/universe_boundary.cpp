/*
 * Lays the boundary circle out anew each frame, draws it as a closed line, and in the fixed step
 * destroys the moving bodies whose edge has passed it.
 */
#include "simulation/universe_boundary.h"

#include <cmath>

#include "engine/draw_list.h"

#include "simulation/body.h"
#include "simulation/universe.h"

void UniverseBoundary::Awake() {
  _radius = defaultRadius;
  _line.assign(kLinePoints, eng::Vec2{});
}

void UniverseBoundary::Update() {
  // The circle follows the radius from the next frame on.
  for (int i = 0; i < kLinePoints; ++i) {
    float a = 2.0f * eng::kPi * static_cast<float>(i) / static_cast<float>(kLinePoints);
    _line[static_cast<size_t>(i)] = {_radius * std::cos(a), _radius * std::sin(a)};
  }
}

void UniverseBoundary::FixedUpdate() {
  if (universe == nullptr) return;
  _leaving.clear();
  // The body's edge decides: at distance 19.5 with radius 0.6 it reaches 20.1 and is lost to a
  // boundary of 20.
  for (Body* b : universe->dynamicBodies())
    if (b->active() && b->position().magnitude() + b->radius() > _radius) _leaving.push_back(b);
  // Destroyed after the walk, so that nothing Destroy does to the universe's list can upset the
  // loop over it.
  for (Body* b : _leaving) b->Destroy();
}

void UniverseBoundary::Draw(eng::DrawList& list) {
  eng::LineStyle style;
  style.color = color;
  style.width = 4.0f;
  style.type = eng::LineType::Continuous;
  style.joins = eng::Joins::Fill;
  style.closed = true;
  style.layer = eng::DrawLayer::Field;
  style.space = eng::Space::World;
  list.AddLine(_line, style);
}
