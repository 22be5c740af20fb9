#pragma once
// The world fixture with a camera and the field display, for the effects that follow bodies.

#include "engine/camera.h"
#include "engine/draw_list.h"
#include "engine/game_loop.h"
#include "simulation/body_simulation.h"
#include "tests/simulation/world_fixture.h"
#include "tests/visuals/allocation_counter.h"
#include "visuals/body_pulse.h"
#include "visuals/body_trail.h"
#include "visuals/body_trajectory.h"
#include "visuals/field_visualization.h"

class VisualsTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    // Landscape, so records place bodies where they say.
    SetScreen(960, 540);
    eng::GameLoop::CameraOf(scene).setScreenSize(960.0f, 540.0f);
    eng::GameObject* fieldObj = scene.CreateObject("FieldVisualization", &universe->gameObject());
    field = fieldObj->AddComponent<FieldVisualization>();
    field->setUniverse(universe);
    boundary->setRadius(20.0f);
    Frame(0.0f);
  }

  eng::Camera2D& camera() { return eng::GameLoop::CameraOf(scene); }

  // Runs the frame hooks and collects this frame's drawing.
  void DrawFrame(float dt = 1.0f / 60.0f) {
    Frame(dt);
    list.Clear();
    scene.Draw(list);
  }

  // The lines drawn on `layer` this frame.
  std::vector<const eng::LineCmd*> LinesOn(int layer) const {
    std::vector<const eng::LineCmd*> out;
    for (const eng::LineCmd& l : list.lines())
      if (l.style.layer == layer) out.push_back(&l);
    return out;
  }

  FieldVisualization* field = nullptr;
  eng::DrawList list;
};
