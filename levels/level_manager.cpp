/*
 * Opens a random level from two public lists, and deletes or flags the level being shown. Delete
 * and Flag only raise an alert; its confirmation callback runs RunDelete or RunFlag, which check
 * the level and the service again because time has passed since the question. A deletion waits for
 * the service's reply before leaving the screen, while a flag leaves at once. The list and UI
 * pointers may be null, and each use has to allow for it.
 */
#include "levels/level_manager.h"

#include <algorithm>
#include <memory>

#include "engine/log.h"
#include "levels/navigation_fsm.h"
#include "reporting/analytics_manager.h"
#include "services/network_manager.h"
#include "services/resource_manager.h"
#include "ui/messages.h"

namespace {

// A null list counts as an empty one, so OpenRandom works with just one of its two lists set.
std::vector<LevelData> OfType(const LevelListView* list, LevelCreationType type) {
  std::vector<LevelData> out;
  if (list == nullptr) return out;
  for (LevelData& r : list->buttonRecords())
    if (r.creationType == type) out.push_back(std::move(r));
  return out;
}

}  // namespace

std::array<LevelListView*, 5> LevelManager::levelsList() const {
  return {userLevels, userPublicLevels, userFavoriteLevels, recentPublicLevels, popularPublicLevels};
}

double LevelManager::NextRandom() {
  if (random) return random();
  return std::uniform_real_distribution<double>(0.0, 1.0)(_generator);
}

std::string LevelManager::Text(const std::string& key) const {
  ResourceManager* resources = ResourceManager::instance();
  return resources ? resources->strings().text(key) : std::string();
}

void LevelManager::Snackbar(const std::string& key, float seconds) {
  if (ui) {
    ui->ShowSnackbar(Text(key), seconds);
  } else {
    eng::Log::info("LevelManager (no UI): {0}", Text(key));
  }
}

// Without a level the event is still sent, with empty parameters.
void LevelManager::LogEvent(const char* name) {
  AnalyticsManager* analytics = AnalyticsManager::instance();
  if (analytics == nullptr) return;
  AnalyticsParams params = level ? level->analyticsData() : AnalyticsParams{};
  analytics->CustomEvent(name, params);
}

void LevelManager::OpenRandom(LevelCreationType creationType) {
  std::vector<LevelData> popular = OfType(popularPublicLevels, creationType);
  std::vector<LevelData> recent = OfType(recentPublicLevels, creationType);
  const double p = static_cast<double>(popular.size());
  const double r = static_cast<double>(recent.size());
  // Leaving here also keeps the division below from being zero by zero.
  if (p + r == 0) {
    Snackbar("random_dialog_none");
    return;
  }
  // Weighting by size gives each record the same chance: with 30 popular and 10 recent, popular
  // wins on a draw under 0.75, and 0.75 / 30 is 1 / 40, as is 0.25 / 10. A level in both lists
  // counts twice. An empty list cannot be chosen, since the ratio is then 0 or 1 and the draw lies
  // in [0, 1).
  bool fromPopular = NextRandom() < p / (p + r);
  LevelListView* list = fromPopular ? popularPublicLevels : recentPublicLevels;
  const std::vector<LevelData>& pool = fromPopular ? popular : recent;
  auto pick = static_cast<std::size_t>(NextRandom() * static_cast<double>(pool.size()));
  // Guards the index should a draw come out as 1: with 10 records that would give 10, one past the
  // end.
  pick = std::min(pick, pool.size() - 1);
  list->OpenLevelWithId(pool[pick].id);
  LogEvent("level.random.open");
}

void LevelManager::Delete() {
  if (ui == nullptr) {
    eng::Log::warn("LevelManager: no UI to confirm the deletion; nothing is deleted");
    return;
  }
  ui->ShowAlert({Text("delete_level_confirm_title"), Text("delete_level_confirm_description"), "delete_forever",
                 Text("delete_level_confirm_delete"), Text("delete_level_confirm_cancel"), eng::WhileAlive(*this, [this] { RunDelete(); })});
}

bool LevelManager::ServiceReachable() const {
  NetworkManager* network = NetworkManager::instance();
  return network != nullptr && !network->apiUrl.empty();
}

void LevelManager::RunDelete() {
  if (level == nullptr) return;
  NetworkManager* network = NetworkManager::instance();
  LogEvent("level.delete.initiate");
  // A stored creation is removed from the device alone; anything else needs the level service.
  const LevelData record = level->currentLevelData();
  // A private record passes with no service address set, but the NetworkManager itself is needed
  // in both cases, as it carries out the deletion.
  if (network == nullptr || (record.visibility != LevelVisibility::Private && !ServiceReachable())) {
    eng::Log::warn("There is no level service to delete creation {0} from; it stays.", record.id);
    Snackbar("level_service_unreachable");
    LogEvent("level.delete.error");
    return;
  }
  // This message has no time limit, so both outcomes of the reply must show another snackbar to
  // replace it.
  if (ui) ui->ShowSnackbar(Text("delete_level_deleting"), ui::Snackbar::kUntilReplaced, "Okay", nullptr);
  network->DeleteLevel(record, eng::WhileAlive(*this, [this](bool success) {
    if (success) {
      // Home first: a change of screen hides the snackbar shown, and the player must see this one.
      LogEvent("level.delete.success");
      if (navigationFSM) navigationFSM->ChangeState(NavigationState::Home);
      Snackbar("delete_level_success");
      RefreshLevels();
    } else {
      Snackbar("delete_level_error");
      LogEvent("level.delete.error");
    }
  }));
}

void LevelManager::Flag() {
  if (ui == nullptr) {
    eng::Log::warn("LevelManager: no UI to confirm the flag; nothing is flagged");
    return;
  }
  ui->ShowAlert({Text("flag_level_confirm_title"), Text("flag_level_confirm_description"), "flag",
                 Text("flag_level_confirm_flag"), Text("flag_level_confirm_cancel"), eng::WhileAlive(*this, [this] { RunFlag(); })});
}

void LevelManager::RunFlag() {
  if (level == nullptr) return;
  // With no level service the report cannot go anywhere: thanking the player would be a lie.
  if (!ServiceReachable()) {
    eng::Log::warn("There is no level service to report creation {0} to.", level->currentLevelData().id);
    Snackbar("level_service_unreachable");
    return;
  }
  // Not null here: ServiceReachable has just checked the same instance.
  NetworkManager* network = NetworkManager::instance();
  LogEvent("level.flag");
  // Flagging never reports failure to the player; the request logs its own.
  network->FlagLevel(level->currentLevelData(), nullptr);
  // Does not wait for the request: the player goes home and is thanked whatever the reply.
  if (navigationFSM) navigationFSM->ChangeState(NavigationState::Home);
  Snackbar("flag_level_flagged");
}

void LevelManager::RefreshLevels() {
  for (LevelListView* list : levelsList())
    if (list) list->Refresh(nullptr);
}

// A toggled mark changes which levels belong in this list, so the other four are not reloaded.
void LevelManager::FavoriteUpdated() {
  if (userFavoriteLevels) userFavoriteLevels->Refresh(nullptr);
}
