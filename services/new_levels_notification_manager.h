#pragma once
// Tells the player when creations newer than the newest one they were told about have been
// published: after every successful refresh of the recent list, a snackbar with the count and a
// button that opens the drawer at the recent list.
#include "core/behavior.h"
#include "services/level_flow_ui.h"
#include "services/level_list_view.h"

class NewLevelsNotificationManager : public Singleton<NewLevelsNotificationManager> {
 public:
  // Set in the scene before activation.
  LevelListView* recentPublicLevels = nullptr;
  // The UI kit's snackbar, drawer and tabs; null logs the notice instead of showing it.
  LevelFlowUI* ui = nullptr;

  static constexpr float kSnackbarSeconds = 999999.0f;
  // Real seconds between opening the drawer and each tab change.
  static constexpr float kStepSeconds = 0.5f;
  static constexpr int kPublicListsPage = 1;  // of the main tabs
  static constexpr int kRecentPage = 1;       // of the public tabs

  void OnEnable() override;
  void OnDisable() override;

  void CheckNewLevels();
  // The largest createdTimestamp, starting from 0.
  static int MaxCreatedTimestamp(const std::vector<LevelData>& records);
  static int NumCreationsNewerThan(int timestamp, const std::vector<LevelData>& records);
  void ShowNewCreations();

 private:
  LevelListView* _subscribed = nullptr;
};
