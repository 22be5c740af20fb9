#pragma once
// The real game in the sandbox, where a player builds a universe of their own: a creation of the
// test's bodies is loaded, and planets are held and aimed by scripted touches, so that every preview
// shows the aim the game itself computed from the finger.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/game_loop.h"
#include "levels/navigation_fsm.h"
#include "sandbox/body_ui_fsm.h"
#include "sandbox/sandbox_panels.h"
#include "sandbox/sandbox_ui_fsm.h"
#include "simulation/body.h"
#include "simulation/body_simulation.h"
#include "simulation/universe.h"
#include "simulation/universe_boundary.h"
#include "tests/support/headless_game.h"
#include "visuals/body_trajectory.h"
#include "visuals/field_visualization.h"

class SandboxGame : public HeadlessGame {
 protected:
  SandboxGame() : HeadlessGame("sandbox") {}

  void SetUp() override {
    // A new player goes home from the level the game opens with; the create button opens the
    // sandbox, whose first visit explains it.
    Launch();
    ASSERT_EQ(game.navigation->state(), NavigationState::LevelIntro);
    RunFor(0.7f);
    GoHomeByTap();
    ASSERT_EQ(game.navigation->state(), NavigationState::Home);
    ASSERT_NE(HomeButton("brush"), nullptr);
    Tap(HomeButton("brush"));
    ASSERT_EQ(game.navigation->state(), NavigationState::Sandbox);
    auto intro = TopDialog();
    ASSERT_TRUE(intro && intro->affirmativeButton());
    Tap(intro->affirmativeButton());
    ASSERT_EQ(game.bodyUI->state(), BodyUIFSM::State::Create);
    universe = game.universe;
    field = game.fieldVisualization;
  }

  // The creation's bodies, loaded as the sandbox loads a stored creation; the bodies made, in order.
  std::vector<Body*> Load(const std::vector<BodyData>& bodies, float boundaryRadius = 20.0f) {
    UniverseData data;
    data.bodies = bodies;
    data.boundary.radius = boundaryRadius;
    return Load(data);
  }
  std::vector<Body*> Load(const UniverseData& data) {
    const size_t before = universe->bodies().size();
    universe->Deserialize(data);
    std::vector<Body*> made(universe->bodies().begin() + static_cast<std::ptrdiff_t>(before), universe->bodies().end());
    Frame();
    return made;
  }

  // A finger put down on empty space at world point `at` and pulled to `finger`, where it stays for
  // `liftAfter` seconds (RunScript() then lets it go): the new planet is held, its preview shown with
  // the launch the pull would give. Null if no planet came.
  Body* Hold(eng::Vec2 at, eng::Vec2 finger, float liftAfter = kForever, int pointer = 0) {
    const eng::Vec2 down = Screen(at), to = Screen(finger);
    Play(eng::Format("0 down {0} {1} {2}\n0.05 move {0} {3} {4}\n{5} up {0}\n", pointer, down.x, down.y, to.x, to.y,
                     0.05f + liftAfter));
    RunFor(0.05f + 2 * kDt);
    // The newest planet that is held: selected and not yet launched.
    const auto& bodies = universe->bodies();
    for (auto it = bodies.rbegin(); it != bodies.rend(); ++it)
      if ((*it)->selected() && !(*it)->active() && !(*it)->vanishing()) return *it;
    return nullptr;
  }
  // Longer than any test holds a finger down.
  static constexpr float kForever = 60.0f;

  // The sandbox's main panel button with this icon ("visibility" opens the view panel), or null.
  const ui::Control* MainButton(const std::string& icon) const {
    for (const auto& row : game.sandbox.panels->main->rows)
      for (const auto& c : row.controls)
        if (auto b = std::dynamic_pointer_cast<ui::IconButton>(c); b && b->icon == icon) return b.get();
    return nullptr;
  }
  // Turns a switch of the view panel by tapping it there, then (unless `stay`) goes back to the main
  // panel.
  void TapViewSwitch(const ui::Control* viewSwitch, bool stay = false) {
    Tap(MainButton("visibility"));
    ASSERT_EQ(game.sandboxUI->state(), SandboxUIFSM::State::View);
    Tap(viewSwitch);
    if (stay) return;
    Tap(game.sandbox.panels->view->rows.back().controls.front().get());
    ASSERT_EQ(game.sandboxUI->state(), SandboxUIFSM::State::Active);
  }

  eng::Vec2 Screen(eng::Vec2 world) { return loop->camera().WorldToScreen(world); }
  eng::Camera2D& camera() { return loop->camera(); }

  // The preview's points back in world units.
  std::vector<eng::Vec2> WorldPoints(const BodyTrajectory& t) {
    std::vector<eng::Vec2> out;
    for (eng::Vec2 p : t.points()) out.push_back(camera().ScreenToWorld(p));
    return out;
  }

  static BodyData Planet(eng::Vec2 p, eng::Vec2 v, float mass = 1.0f, float effect = 0.0f) {
    BodyData d;
    d.type = BodyType::Planet;
    d.position = p;
    d.velocity = v;
    d.dynamic = true;
    d.effect = effect;
    d.mass = mass;
    d.radius = 0.12f;
    d.color = {0.5f, 0.7f, 1.0f, 1.0f};
    d.fixedOrientation = true;  // world positions as given, on the portrait screen too
    return d;
  }
  static BodyData BlackHole(eng::Vec2 p, float mass = 10.0f) {
    BodyData d;
    d.type = BodyType::BlackHole;
    d.position = p;
    d.effect = 1.0f;
    d.absorbing = true;
    d.mass = mass;
    d.radius = 0.25f;
    d.goal = 1;
    d.color = {0, 0, 0, 1};
    d.fixedOrientation = true;
    return d;
  }

  Universe* universe = nullptr;
  FieldVisualization* field = nullptr;
};
