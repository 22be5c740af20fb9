#pragma once
// Actions on player creations that concern several level lists at once: opening a random public
// creation of a kind, deleting or flagging the creation being shown (after confirmation), and
// refreshing the lists.
#include <array>
#include <functional>
#include <random>

#include "core/behavior.h"
#include "core/analytics_params.h"
#include "services/level_flow_ui.h"
#include "services/level_list_view.h"
#include "records/records.h"

class NavigationFSM;

// What the level manager needs of the level controller: the record of the level being shown and its
// analytics parameters. The level controller implements it.
class CurrentLevelView {
 public:
  virtual ~CurrentLevelView() = default;
  virtual LevelData currentLevelData() const = 0;
  virtual AnalyticsParams analyticsData() const = 0;
};

class LevelManager : public Singleton<LevelManager> {
 public:
  // Set in the scene.
  NavigationFSM* navigationFSM = nullptr;
  CurrentLevelView* level = nullptr;
  LevelListView* userLevels = nullptr;
  LevelListView* userPublicLevels = nullptr;
  LevelListView* userFavoriteLevels = nullptr;
  LevelListView* recentPublicLevels = nullptr;
  LevelListView* popularPublicLevels = nullptr;
  // The UI kit's alerts and snackbars; null logs what would have been shown.
  LevelFlowUI* ui = nullptr;
  // A number in [0, 1); null draws from a generator seeded at random.
  std::function<double()> random;

  static constexpr float kSnackbarSeconds = 4.0f;

  // userLevels, userPublicLevels, userFavoriteLevels, recentPublicLevels, popularPublicLevels.
  std::array<LevelListView*, 5> levelsList() const;

  void OpenRandom(LevelCreationType creationType);
  void Delete();
  void Flag();
  void RefreshLevels();
  void FavoriteUpdated();

 private:
  // A level service is set (requests to it can be sent at all).
  bool ServiceReachable() const;
  void RunDelete();
  void RunFlag();
  void Snackbar(const std::string& key, float seconds = kSnackbarSeconds);
  void LogEvent(const char* name);
  double NextRandom();
  std::string Text(const std::string& key) const;

  std::mt19937_64 _generator{std::random_device{}()};
};
