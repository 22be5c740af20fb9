/*
 * Answers saves, lookups and opens straight from the DataManager, calling back before the call
 * returns; an upload is passed on to the attached `upload` function. Each lookup reads the stored
 * lists afresh, so the refresh calls have nothing to fetch and only report whether a data manager
 * exists.
 */
#include "sandbox/device_links.h"

#include <algorithm>

#include "engine/log.h"
#include "services/data_manager.h"

void DeviceLevelStore::SaveLevel(const LevelData& record, bool inPlace, Callback callback, bool keepUniverseData) {
  DataManager* data = DataManager::instance();
  bool ok = false;
  if (data) {
    // The whole list is read into a local copy, changed there and written back. Without a data
    // manager `ok` stays false and the callback hears of the failure.
    LevelsData stored = data->userCreatedLevels();
    auto it = std::find_if(stored.levels.begin(), stored.levels.end(), [&](const LevelData& l) { return l.id == record.id; });
    if (inPlace && it != stored.levels.end()) {
      // Taken out before the next line overwrites the whole record. Only the universe is kept; the
      // info and the body template come from `record`.
      UniverseData keep = it->universe;
      *it = record;
      if (keepUniverseData) it->universe = std::move(keep);
    } else {
      if (inPlace) eng::Log::warn("Creation {0} is not stored yet; it is added.", record.id);
      stored.levels.push_back(record);
    }
    ok = data->setUserCreatedLevels(stored);
  }
  if (callback) callback(ok);
}

void DeviceLevelStore::UploadLevel(const LevelData& record, Callback callback) {
  if (!upload) {
    eng::Log::error("No level service is attached; creation {0} was not uploaded.", record.id);
    if (callback) callback(false);
    return;
  }
  upload(record, std::move(callback));
}

bool DeviceCreationLists::UserLevelExists(const std::string& id) {
  DataManager* data = DataManager::instance();
  if (!data) return false;
  const LevelsData stored = data->userCreatedLevels();
  return std::any_of(stored.levels.begin(), stored.levels.end(), [&](const LevelData& l) { return l.id == id; });
}

void DeviceCreationLists::RefreshUserLevels(Callback callback) {
  if (callback) callback(DataManager::instance() != nullptr);
}

void DeviceCreationLists::RefreshUserPublicLevels(Callback callback) {
  if (callback) callback(DataManager::instance() != nullptr);
}

bool DeviceCreationLists::OpenUserPublicLevelWithId(const std::string& id) {
  DataManager* data = DataManager::instance();
  if (!data) return false;
  const LevelsData published = data->userPublicLevels();
  for (const LevelData& l : published.levels) {
    // The first match wins, and true is returned even when no `open` handler is set.
    if (l.id != id) continue;
    if (open) open(l);
    return true;
  }
  return false;
}
