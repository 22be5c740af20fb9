/*
 * Tells the player, after a successful refresh of the recent list, how many creations of others
 * have appeared. What counts as new is measured against a creation time kept in the data manager,
 * which moves forward with each check that finds a newer record. The subscription lasts from
 * OnEnable to OnDisable. The snackbar's action leads on to ShowNewCreations, which takes the UI to
 * the recent list in timed steps.
 */
#include "services/new_levels_notification_manager.h"

#include <algorithm>
#include <memory>

#include "engine/tween.h"
#include "engine/log.h"
#include "services/data_manager.h"
#include "services/resource_manager.h"

void NewLevelsNotificationManager::OnEnable() {
  Behavior::OnEnable();
  if (recentPublicLevels == nullptr) {
    eng::Log::error("NewLevelsNotificationManager has no recent list to watch");
    return;
  }
  // Remembers the list actually subscribed to, so that OnDisable unsubscribes from that one even
  // if `recentPublicLevels` has been changed meanwhile.
  _subscribed = recentPublicLevels;
  _subscribed->refreshSuccessEvent().Add(this, [this] { CheckNewLevels(); });
}

void NewLevelsNotificationManager::OnDisable() {
  if (_subscribed) _subscribed->refreshSuccessEvent().Remove(this);
  _subscribed = nullptr;
}

// Gives 0 for an empty list, so CheckNewLevels stops there as long as the stored time is not
// negative.
int NewLevelsNotificationManager::MaxCreatedTimestamp(const std::vector<LevelData>& records) {
  int m = 0;
  for (const LevelData& r : records) m = std::max(m, r.createdTimestamp);
  return m;
}

int NewLevelsNotificationManager::NumCreationsNewerThan(int timestamp, const std::vector<LevelData>& records) {
  return static_cast<int>(std::count_if(records.begin(), records.end(),
                                        [timestamp](const LevelData& r) { return r.createdTimestamp > timestamp; }));
}

void NewLevelsNotificationManager::CheckNewLevels() {
  DataManager* data = DataManager::instance();
  if (data == nullptr || recentPublicLevels == nullptr) return;
  // The first check only sets the flag. The stored time is left as it is, so the next refresh is
  // the first that can show a notice.
  if (!data->newLevelsNotificationFirstLaunchOver()) {
    data->setNewLevelsNotificationFirstLaunchOver(true);
    return;
  }
  std::vector<LevelData> records = recentPublicLevels->buttonRecords();
  int newest = MaxCreatedTimestamp(records);
  int told = data->newestCreationTimestamp();
  if (told >= newest) return;
  // The notice is about other players' work: the player's own uploads are not news to them, though
  // the stored time still moves past them.
  const std::vector<std::string> mine = data->myLevels();
  std::erase_if(records, [&mine](const LevelData& r) { return std::find(mine.begin(), mine.end(), r.id) != mine.end(); });
  // With a stored time of 100 and records at 90, 120 (the player's own) and 130, `newest` is 130
  // and `n` is 1. With only the first two, `n` is 0 and there is no notice, but the stored time
  // still becomes 120.
  int n = NumCreationsNewerThan(told, records);
  if (n >= 1) {
    ResourceManager* resources = ResourceManager::instance();
    std::string body = resources ? resources->strings().text("new_creations_notification_body") : std::string();
    std::string text = eng::Format(body, n);
    if (ui) {
      std::string action = resources ? resources->strings().text("new_creations_notification_show") : std::string();
      ui->ShowSnackbar(text, kSnackbarSeconds, action, [this] { ShowNewCreations(); });
    } else {
      eng::Log::info("New creations (no UI to show them): {0}", text);
    }
  }
  // Reached with or without a notice, so the same creations are not counted again at the next
  // refresh.
  data->setNewestCreationTimestamp(newest);
}

// The second delay starts inside the first one's callback, which keeps the order: drawer, main tab
// one step later, recent page two steps after the drawer. `ui` is tested again in each step
// because it may have been cleared during the wait.
void NewLevelsNotificationManager::ShowNewCreations() {
  if (ui == nullptr) return;
  ui->OpenNavDrawer();
  eng::TweenRunner& tweens = Tweens(scene());
  tweens.DelayedCall(
      kStepSeconds,
      eng::WhileAlive(*this, [this, &tweens] {
        if (ui == nullptr) return;
        ui->SelectTabPage(LevelFlowUI::TabView::Main, kPublicListsPage);
        tweens.DelayedCall(
            kStepSeconds,
            eng::WhileAlive(*this, [this] {
              if (ui == nullptr) return;
              ui->SelectTabPage(LevelFlowUI::TabView::Public, kRecentPage);
            }),
            true);
      }),
      true);
}
