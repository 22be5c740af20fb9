#pragma once
// The level controller: holds the one level being shown (built-in, a creation, the home universe or
// the sandbox's work) and runs it from its intro through play, completion and the end dialog to the
// transition into the next built-in level.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/behavior.h"
#include "engine/camera.h"
#include "engine/draw_list.h"
#include "engine/ease.h"
#include "engine/event.h"
#include "levels/level_manager.h"
#include "core/analytics_params.h"
#include "levels/stored_solution.h"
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

  // Raised when a list opens a level (just before its intro), when a restart is about to clear the
  // planets of the attempt it ends, and once the restarted attempt has begun.
  eng::Event<> OnOpened;
  eng::Event<> OnRestarting;
  eng::Event<> OnRestarted;

  // The sandbox the edit option opens (the sandbox manager, linked when the scene is built); unset,
  // the edit option only logs.
  SandboxLink* sandbox = nullptr;

  void Awake() override;
  void Start() override;
  void Update() override;

  std::string name() const;
  // The name with the title of a built-in level ("Level 3 · Twins"); a creation's title.
  std::string displayName() const;
  // The stored solution of the built-in level shown (read when first asked for); null for any other
  // level.
  const StoredSolution* solution() const;
  // The solver's fewest launches for the level shown, or 0 when it has no stored solution.
  int par() const;
  // Planets launched in this attempt: since START or the last restart.
  int launches() const;
  // The fewest launches the player won this level with (built-in and public levels), 0 before the
  // first win.
  int bestLaunches() const;
  // What the last completion counted: its launches and the record before it (0: none).
  int completedLaunches() const { return _completedLaunches; }
  int previousBestLaunches() const { return _previousBest; }
  // A level in play may be started again: the universe as its list opened it, launched planets gone.
  bool canRestart() const;
  void Restart();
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
  mutable std::optional<StoredSolution> _solution;
  mutable std::string _solutionFor;
  mutable std::optional<LevelsData> _shippedLevels;
  int _completedLaunches = 0;
  int _previousBest = 0;
  // The win's message and its button, written into kept room: made as the level opens, so that
  // the frame of the win lays out and shows them without allocating.
  void CompleteTextInto(int launches, std::string& out) const;
  void PrepareCompleteMessage();
  std::string _completeText;
  std::string _nextText;
};

// The name of built-in level index `idx` ("Level 1" for index 0).
std::string DefaultLevelName(int idx);
// The part of a screen seen through `camera` that holds the universe's bodies with some room round
// them, no smaller than a third of the screen's short side: what a picture of the level shows.
eng::Rect FrameBodies(const Universe& universe, const eng::Camera2D& camera);
