#pragma once
// The sandbox's screen: which panel shows. Touch input reads the state; the toolbar's buttons
// switch it with ChangeState.
#include <array>
#include <memory>

#include "core/fsm.h"
#include "engine/enum_names.h"

class BodyUIFSM;
class SandboxPublishFSM;
class Level;
class Universe;
class FieldVisualization;
namespace ui {
class View;
}

// The states, in the order of FSM<T>::ChangeState(int).
enum class SandboxUIState : int { Start = 0, Ready = 1, Active = 2, Mass = 3, Radius = 4, Gravity = 5, Color = 6, Time = 7, View = 8, Goal = 9, BodyCustomize = 10, Controls = 11, Hidden = 12, Finishing = 13, InfoEdit = 14 };
template <>
struct eng::EnumNames<SandboxUIState> {
  static constexpr std::array<const char*, 15> names{
      "Start", "Ready", "Active", "Mass", "Radius", "Gravity", "Color", "Time", "View", "Goal", "BodyCustomize", "Controls", "Hidden", "Finishing", "InfoEdit"};
};

class SandboxUIFSM : public FSM<SandboxUIState> {
 public:
  using State = SandboxUIState;
  using FSM<SandboxUIState>::ChangeState;
  using PanelPtr = std::shared_ptr<ui::View>;

  BodyUIFSM* bodyUIFSM = nullptr;
  SandboxPublishFSM* publishFSM = nullptr;
  Level* level = nullptr;
  Universe* universe = nullptr;

  PanelPtr sandboxButton;
  PanelPtr mainPanel;
  PanelPtr bodyCustomizePanel;
  PanelPtr massPanel, radiusPanel, gravityPanel, colorPanel, goalPanel;
  PanelPtr timePanel, viewPanel, controlsPanel;

  bool shouldLogAnalytics() const override;
  void Start() override;

  // The toolbar's clear button: asks first, then empties the universe.
  void OnClear();
  // The toolbar's finish button: closes the panel and starts the publishing flow at Save.
  void FinishCreation();

  // The panel shown in `state`, or null.
  PanelPtr PanelOf(State state) const;

 protected:
  void BindStates() override;

 private:
  void ShowPanel(State s);
  void HidePanel(State s);
  void BodyToCreate();
  void InfoEdit_Enter();
};

// The controls panel's three switches; each says in a toast what its new position means.
class ControlsUI : public Behavior {
 public:
  Universe* universe = nullptr;
  FieldVisualization* field = nullptr;

  void OnCollisionsChanged(bool value);
  void OnHoldToChangeSizeChanged(bool value);
  void OnVisualizeChanged(bool value);
};
