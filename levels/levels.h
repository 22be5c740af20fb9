#pragma once
// Level lists: one component per source of level records, each showing its records as buttons in
// the navigation drawer and opening the level the player presses.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/behavior.h"
#include "engine/event.h"
#include "simulation/records.h"

namespace ui {
class NavigationDrawer;
}
class Level;
class LevelButton;

class Levels : public Behavior {
 public:
  using Data = LevelsData;
  using RecordsCallback = std::function<void(std::optional<std::vector<LevelData>>)>;

  // Containers of the buttons by creation type (scene objects; the drawer's grids show their children).
  eng::GameObject* levelButtonsContainer = nullptr;
  eng::GameObject* exhibitButtonsContainer = nullptr;
  eng::GameObject* ambiguousButtonsContainer = nullptr;
  Level* currentLevel = nullptr;
  ui::NavigationDrawer* navigationDrawer = nullptr;
  eng::Event<> OnRefreshSuccess;

  virtual int maxLevelUnlocked() const;
  virtual bool shouldShowTutorial() const { return true; }
  virtual bool userCreated() const { return false; }
  virtual void RefreshLevels(RecordsCallback callback);

  void Awake() override;
  void OnDestroy() override;

  void Refresh(std::function<void(bool)> callback = {});
  void Deserialize(const Data& data);
  int count() const { return static_cast<int>(_levelButtons.size()); }
  const std::vector<LevelButton*>& levelButtons() const { return _levelButtons; }
  void OpenLevel(int idx);
  bool OpenLevelWithId(const std::string& id);
  void OnLevelButtonClicked(LevelButton* button);

 private:
  std::vector<LevelButton*> _levelButtons;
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

// The level service's lists, fetched by the network manager; without one the refresh fails.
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
