// The creation lists kept on the device: the player's saved creations, published creations and
// favourites, behind the same client as the service's operations.
#include <algorithm>
#include <utility>

#include "engine/log.h"
#include "services/data_manager.h"
#include "services/network_manager.h"
#include "services/resource_manager.h"

// Works on a copy of the stored list and writes the whole list back; `ok` is the result of that
// write, and stays false without a data manager.
void NetworkManager::SaveLevel(LevelData levelData, bool inPlace, ResultCallback callback, bool keepUniverseData) {
  DataManager* data = DataManager::instance();
  bool ok = false;
  if (data) {
    LevelsData created = data->userCreatedLevels();
    if (!inPlace) {
      created.levels.push_back(levelData);
    } else {
      for (LevelData& stored : created.levels) {
        if (stored.id != levelData.id) continue;
        // The stored universe has to be taken over before the next line overwrites it. `levelData`
        // is this method's own copy, so the caller's record does not change.
        if (keepUniverseData) levelData.universe = stored.universe;
        stored = levelData;
      }
    }
    ok = data->setUserCreatedLevels(created);
  }
  // The store logs its own failure; the caller is told that the creation was not kept.
  if (callback) callback(ok);
}

// True means that a record with this id was found and the shortened list was stored. Without a
// match nothing is written and the callback gets false.
void NetworkManager::DeletePrivateLevel(const LevelData& level, ResultCallback callback) {
  DataManager* data = DataManager::instance();
  bool removed = false;
  if (data) {
    LevelsData created = data->userCreatedLevels();
    auto& v = created.levels;
    auto it = std::find_if(v.begin(), v.end(), [&level](const LevelData& l) { return l.id == level.id; });
    if (it != v.end()) {
      v.erase(it);
      removed = data->setUserCreatedLevels(created);
    }
  }
  if (callback) callback(removed);
}

// Only the private branch is sure to call back before returning; the other may wait for the
// service's answer.
void NetworkManager::DeleteLevel(const LevelData& level, ResultCallback callback) {
  if (level.visibility == LevelVisibility::Private) {
    DeletePrivateLevel(level, std::move(callback));
  } else {
    DeletePublishedLevel(level, std::move(callback));
  }
}

// The device's list changes first and does not depend on the service: if the request sent
// afterwards fails, the callback gets false but the local change stays.
void NetworkManager::ToggleFavoriteLevel(bool favorite, const LevelData& levelData, ResultCallback callback) {
  DataManager* data = DataManager::instance();
  if (data) {
    LevelsData favorites = data->favoriteLevels();
    auto& v = favorites.levels;
    if (favorite) {
      v.push_back(levelData);
    } else {
      auto it = std::find_if(v.begin(), v.end(), [&levelData](const LevelData& l) { return l.id == levelData.id; });
      if (it != v.end()) v.erase(it);
    }
    data->setFavoriteLevels(favorites);
  }
  ResourceManager* resources = ResourceManager::instance();
  double probability = resources ? resources->constants().favorite_post_probability : 0.0;
  // The draw lies in [0, 1), so a probability of 0 sends nothing and 1 sends every change. With
  // 0.25, a draw of 0.2 is sent and one of 0.25 is not. Without a resource manager the probability
  // is 0.
  if (NextRandom() < probability) {
    if (favorite) {
      FavoriteLevel(levelData, std::move(callback));
    } else {
      UnfavoriteLevel(levelData, std::move(callback));
    }
    return;
  }
  if (callback) callback(true);
}

// Nothing means that there is no data manager; a player without creations gets a list with no
// levels in it. The two getters below follow the same rule.
void NetworkManager::GetUserLevels(const LevelsCallback& callback) {
  DataManager* data = DataManager::instance();
  if (callback) callback(data ? std::optional<LevelsData>(data->userCreatedLevels()) : std::nullopt);
}

void NetworkManager::GetUserPublicLevels(const LevelsCallback& callback) {
  DataManager* data = DataManager::instance();
  if (callback) callback(data ? std::optional<LevelsData>(data->userPublicLevels()) : std::nullopt);
}

void NetworkManager::GetUserFavoriteLevels(const LevelsCallback& callback) {
  DataManager* data = DataManager::instance();
  if (callback) callback(data ? std::optional<LevelsData>(data->favoriteLevels()) : std::nullopt);
}
