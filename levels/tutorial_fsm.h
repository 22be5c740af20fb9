#pragma once
// The first built-in level's tutorial: an animated drag line with two labels shows where to touch
// and where to pull to while no planet moves, and a toast acknowledges the first orbit.
#include <array>
#include <optional>
#include <vector>

#include "core/fsm.h"
#include "engine/enum_names.h"
#include "engine/draw_list.h"
#include "engine/math.h"

namespace eng {
class TextLabel;
}
class NavigationFSM;
class Level;
class Universe;
class FirstLevelTutorialFSM;

// The states, in the order of FSM<T>::ChangeState(int).
enum class TutorialState : int { Start = 0, Dormant = 1, FirstLevel = 2 };
template <>
struct eng::EnumNames<TutorialState> {
  static constexpr std::array<const char*, 3> names{
      "Start", "Dormant", "FirstLevel"};
};

enum class FirstLevelTutorialState : int { Start = 0, Dormant = 1, FirstLaunch = 2, FirstLaunched = 3, FirstOrbited = 4 };
template <>
struct eng::EnumNames<FirstLevelTutorialState> {
  static constexpr std::array<const char*, 5> names{
      "Start", "Dormant", "FirstLaunch", "FirstLaunched", "FirstOrbited"};
};

class TutorialFSM : public FSM<TutorialState> {
 public:
  using State = TutorialState;
  NavigationFSM* navigationFSM = nullptr;
  Level* level = nullptr;
  FirstLevelTutorialFSM* firstLevelFSM = nullptr;

  bool shouldLogAnalytics() const override { return true; }
  void Start() override;

 protected:
  void BindStates() override;

 private:
  bool InFirstLevel() const;
};

class FirstLevelTutorialFSM : public FSM<FirstLevelTutorialState> {
 public:
  using State = FirstLevelTutorialState;

  // The drawn line: a world-space discrete line with a scrolling texture.
  struct DragLine {
    eng::Vec2 from;
    eng::Vec2 to;
    eng::LineStyle style;
  };

  Universe* universe = nullptr;
  eng::GameObject* firstLaunchTutorial = nullptr;
  eng::GameObject* firstLaunchFromTransform = nullptr;
  eng::GameObject* firstLaunchToTransform = nullptr;
  eng::TextLabel* firstLaunchFromText = nullptr;
  eng::TextLabel* firstLaunchToText = nullptr;
  eng::LineTexture dragLineTexture = eng::LineTexture::Dashed;
  std::optional<DragLine> dragLine;

  // The colour of a planet in the hint's little show (the level's template colour).
  eng::Color planetColor = eng::Color::Hex("#0288D1");

  void Start() override;
  void LateUpdate() override;
  void Draw(eng::DrawList& list) override;
  // Toasts shown for the first orbit since start (for tests).
  int orbitToasts() const { return _toasts; }
  // How much of the hint is drawn, 0..1: it gives way while a finger is on the universe and
  // comes back when the finger lifts without a launch.
  float hintOpacity() const { return _opacity; }

 protected:
  void BindStates() override;

 private:
  void FirstLaunch_Enter();
  void FirstLaunch_Update();
  void FirstLaunch_Exit();
  void FirstLaunched_Update();
  void FirstOrbited_Enter();
  // Each black hole's disc out to its orbiting planets, in screen pixels.
  void KeepOrbitsClear(std::vector<eng::Rect>& out) const;
  void CheckForLostPlanets();
  void DrawShow(eng::DrawList& list);
  int _toasts = 0;
  std::string _orbitedText;  // the toast of the first orbit, kept so that showing it makes no new text
  float _opacity = 1.0f;
  float _fromAlpha = 1.0f;
  float _toAlpha = 1.0f;
  float _showStart = 0.0f;
};
