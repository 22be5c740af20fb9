#pragma once
// The screen the player is on: home, a level's intro, play, completion and end, the transition to the
// next level, watching an exhibit, or the sandbox. Touch input and the level flow read it.
#include <memory>
#include <string>

#include "core/fsm.h"
#include "core/states.h"

namespace ui {
class NavigationDrawer;
class Overlay;
}  // namespace ui
class Home;
class Level;
class UIButton;
class SandboxUIFSM;
class Universe;

class NavigationFSM : public FSM<NavigationState> {
 public:
  using State = NavigationState;
  using FSM<NavigationState>::ChangeState;

  Home* home = nullptr;
  Level* level = nullptr;
  SandboxUIFSM* sandboxUIFSM = nullptr;
  Universe* universe = nullptr;
  UIButton* infoButton = nullptr;
  std::shared_ptr<ui::NavigationDrawer> navigationDrawer;

  bool notHome() const { return state() != State::Home; }
  bool notSandbox() const { return state() != State::Sandbox; }
  bool notLevelTransition() const { return state() != State::LevelTransition; }

  void ChangeState(State state) override;
  void Reset();
  void Start() override;

  // The screen name logged for a state (for `Level`, depends on the level being played).
  std::string ScreenName(State state) const;

 protected:
  void BindStates() override;

 private:
  bool EscapeDown() const;
  void ToggleDrawer();
  void Home_Enter();
  void Home_Update();
  void Home_Exit();
  void Sandbox_Enter();
  void Sandbox_Exit();
  void Level_Enter();
  void Level_Update();
  void Level_Exit();
  void LevelComplete_Update();
  void LevelComplete_Exit();
  void LevelEnd_Update();
  void LevelEnd_Exit();
};
