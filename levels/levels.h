#pragma once
// Level lists: one component per source of level records, each showing its records as buttons in
// the navigation drawer and opening the level the player presses.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/behavior.h"
#include "engine/event.h"
#include "services/level_list_view.h"
#include "records/records.h"

namespace ui {
class NavigationDrawer;
}
class Level;
class LevelButton;
class LevelFlowUI;

class Levels : public Behavior, public LevelListView {
 public:
  using Data = LevelsData;
  using RecordsCallback = std::function<void(std::optional<std::vector<LevelData>>)>;

  // Containers of the buttons by creation type (scene objects; the drawer's grids show their children).
  eng::GameObject* levelButtonsContainer = nullptr;
  eng::GameObject* exhibitButtonsContainer = nullptr;
  eng::GameObject* ambiguousButtonsContainer = nullptr;
  Level* currentLevel = nullptr;
  ui::NavigationDrawer* navigationDrawer = nullptr;
  // Where a creation that cannot be played says so; without one the refusal is only logged.
  LevelFlowUI* ui = nullptr;
  eng::Event<> OnRefreshSuccess;

  virtual int maxLevelUnlocked() const;
  virtual bool shouldShowTutorial() const { return true; }
  virtual bool userCreated() const { return false; }
  virtual void RefreshLevels(RecordsCallback callback);

  void Awake() override;
  void OnDestroy() override;

  void Refresh(std::function<void(bool)> callback = {}) override;
  std::vector<LevelData> buttonRecords() const override;
  eng::Event<>& refreshSuccessEvent() override { return OnRefreshSuccess; }
  // Whether the last refresh found no records to show (its source could not be read or reached).
  bool lastRefreshFailed() const { return _lastRefreshFailed; }
  void Deserialize(const Data& data);
  int count() const { return static_cast<int>(_levelButtons.size()); }
  const std::vector<LevelButton*>& levelButtons() const { return _levelButtons; }
  // Opens the level of the button at `idx`. A record that cannot be simulated (outside input: the
  // level service's lists, the device's stored lists) is refused with a message and opens nothing.
  bool OpenLevel(int idx);
  bool OpenLevelWithId(const std::string& id) override;
  void OnLevelButtonClicked(LevelButton* button);

 private:
  std::vector<LevelButton*> _levelButtons;
  bool _lastRefreshFailed = false;
};

class DefaultLevels : public Levels {
 public:
  void Awake() override;
  void Start() override;
  void RefreshLevels(RecordsCallback callback) override;
  bool FirstLevelIsCompleted() const;
};

class UserLevels : public Levels {
 public:
  int maxLevelUnlocked() const override { return 999999; }
  bool shouldShowTutorial() const override { return false; }
  bool userCreated() const override { return true; }
  void RefreshLevels(RecordsCallback callback) override;
  bool LevelExists(const std::string& id) const;
};

class PublicLevels : public Levels {
 public:
  int maxLevelUnlocked() const override { return 999999; }
  bool shouldShowTutorial() const override { return false; }
  bool userCreated() const override { return true; }
};

// The level service's lists, fetched through NetworkManager; they arrive a few frames later.
class RecentPublicLevels : public PublicLevels {
 public:
  void RefreshLevels(RecordsCallback callback) override;
};
class PopularPublicLevels : public PublicLevels {
 public:
  void RefreshLevels(RecordsCallback callback) override;
};

class UserPublicLevels : public PublicLevels {
 public:
  void RefreshLevels(RecordsCallback callback) override;
};

class UserFavoriteLevels : public PublicLevels {
 public:
  void RefreshLevels(RecordsCallback callback) override;
};
