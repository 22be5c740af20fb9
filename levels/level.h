#pragma once
// The level controller: holds the one level being shown (built-in, a creation, the home universe or
// the sandbox's work) and runs it from its intro through play, completion and the end dialog to the
// transition into the next built-in level.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/behavior.h"
#include "engine/ease.h"
#include "levels/level_manager.h"
#include "core/analytics_params.h"
#include "records/records.h"

namespace ui {
class Dialog;
class Overlay;
class UIRoot;
}  // namespace ui
class Universe;
class BodyFactory;
class UIButton;
class UIMask;
class NavigationFSM;
class Levels;
class SandboxLink;

class Level : public Behavior, public CurrentLevelView {
 public:
  using Data = LevelData;
  using CreationType = LevelCreationType;
  using Visibility = LevelVisibility;

  // Longest typed title, description and author name, in code points.
  static constexpr size_t kMaxTitleLength = 40;
  static constexpr size_t kMaxDescriptionLength = 200;
  static constexpr size_t kMaxUsernameLength = 24;

  Universe* universe = nullptr;
  BodyFactory* bodyFactory = nullptr;
  NavigationFSM* navigationFSM = nullptr;
  // A full-screen fill over the bodies; its alpha fades the universe out during the transition.
  UIMask* bodyMask = nullptr;
  // The button that shows the current creation's information.
  UIButton* infoButton = nullptr;
  // The two music channels of the audio manager.
  int musicSource1 = 0;
  int musicSource2 = 1;
  Levels* levels = nullptr;
  std::string id;
  CreationType creationType = CreationType::Ambiguous;
  Visibility visibility = Visibility::Local;
  std::optional<std::string> title;
  std::optional<std::string> description;
  int idx = -1;
  std::optional<std::string> username;
  int numFavorites = 0;
  bool active = false;
  std::shared_ptr<ui::Dialog> endLevelDialog;
  eng::Ease nextLevelAnimationEase = eng::Ease::InSine;

  // The sandbox the edit option opens (the sandbox manager, linked when the scene is built); unset,
  // the edit option only logs.
  SandboxLink* sandbox = nullptr;

  void Awake() override;
  void Start() override;
  void Update() override;

  std::string name() const;
  bool isMine() const;
  bool favorite() const;
  void setFavorite(bool value);
  int totalGoalCount() const;
  bool isComplete() const;
  AnalyticsParams analyticsData() const override;
  LevelData currentLevelData() const override { return Serialize(); }

  Data Serialize() const;
  void Deserialize(const Data& data);
  // The record last applied by Deserialize, as it came (a favourite keeps the creation as it was
  // opened, not the universe the player has played with since).
  const Data& openedData() const { return _openedData; }
  void SerializeAndLog() const;
  void Reset(bool keepInfo);

  void Intro();
  void BeginLevel();
  void BeginUserCreatedLevel();
  void EditLevel();
  void End();
  void ForceEnd() { End(); }
  void EndFinish();
  void NextLevel();
  void FinalizeNextLevel();
  void GotoNextLevel();

  std::shared_ptr<ui::Dialog> ShowInfo();
  void ShowInfoPressed() { ShowInfo(); }
  std::shared_ptr<ui::Dialog> ShowInfoEditDialog(std::function<void()> doneCallback, std::function<void()> cancelCallback,
                                                 const std::string& cancelText);
  std::shared_ptr<ui::Dialog> ShowEndLevelDialog();

  // The intro dialog last shown (for tests and the scripted demo).
  std::shared_ptr<ui::Dialog> introDialog() const { return _introDialog.lock(); }


 private:
  ui::UIRoot* root() const;
  void IntroDefaultLevel();
  void IntroUserCreatedLevel();
  void KeepUniverseInSight(ui::Dialog& dialog);
  float maskAlpha() const;
  void setMaskAlpha(float a);

  std::weak_ptr<ui::Dialog> _introDialog;
  Data _openedData;
  int _timeUntilComplete = -1;
};

// The name of built-in level index `idx` ("Level 1" for index 0).
std::string DefaultLevelName(int idx);
