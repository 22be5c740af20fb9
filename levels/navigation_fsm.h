#pragma once
// The screen the player is on: home, a level's intro, play, completion and end, the transition to the
// next level, watching an exhibit, or the sandbox. Touch input and the level flow read it.
#include <array>
#include <memory>
#include <string>

#include "core/fsm.h"
#include "engine/enum_names.h"

namespace ui {
class NavigationDrawer;
class Overlay;
}  // namespace ui
class Home;
class Level;
class SandboxLink;
class UIButton;
class Universe;

// The states, in the order of FSM<T>::ChangeState(int).
enum class NavigationState : int { Start = 0, Sandbox = 1, Level = 2, Home = 3, LevelComplete = 4, LevelEnd = 5, LevelTransition = 6, LevelIntro = 7, Interact = 8 };
template <>
struct eng::EnumNames<NavigationState> {
  static constexpr std::array<const char*, 9> names{
      "Start", "Sandbox", "Level", "Home", "LevelComplete", "LevelEnd", "LevelTransition", "LevelIntro", "Interact"};
};

class NavigationFSM : public FSM<NavigationState> {
 public:
  using State = NavigationState;
  using FSM<NavigationState>::ChangeState;

  Home* home = nullptr;
  Level* level = nullptr;
  SandboxLink* sandbox = nullptr;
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
