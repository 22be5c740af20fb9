#pragma once
// Storing and uploading one creation: what the sandbox needs of the level-service client. The network
// manager is the game's implementation; tests put a recording or failing one in its place.
#include <functional>

#include "records/records.h"

class LevelServiceLink {
 public:
  using ResultCallback = std::function<void(bool success)>;
  virtual ~LevelServiceLink() = default;
  // Stores `levelData` among the player's creations: appended, or in place replacing the stored
  // record with the same id; with keepUniverseData the stored record keeps its universe.
  virtual void SaveLevel(LevelData levelData, bool inPlace, ResultCallback callback, bool keepUniverseData) = 0;
  // Sends `levelData` to the level service; on success it is also added to the player's published list.
  virtual void UploadLevel(const LevelData& levelData, ResultCallback callback) = 0;
};
