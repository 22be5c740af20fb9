#pragma once
// What the sandbox needs from its neighbours, as small interfaces: the level controller that holds
// the creation, the level-service client that stores and uploads it, the lists of stored and
// published creations, and the text check. The sandbox ships device-only versions of each
// (sandbox/sandbox_level.h, sandbox/device_links.h); the scene swaps in the real ones when they
// exist, and tests swap in fakes.
#include <functional>
#include <memory>
#include <string>

#include "reporting/analytics_params.h"
#include "simulation/records.h"

namespace ui {
class Dialog;
}

// The current level as the sandbox edits it: its info and its universe.
class CreationHost {
 public:
  virtual ~CreationHost() = default;
  // id, creationType, visibility, title, description and username of the creation; the universe
  // and template members are not used here (Serialize builds them from the live scene).
  virtual LevelData& info() = 0;
  // A new id, `Ambiguous`, `Local`; without keepInfo also a fresh title and description.
  virtual void Reset(bool keepInfo) = 0;
  virtual LevelData Serialize() const = 0;
  virtual int totalGoalCount() const = 0;
  virtual bool isComplete() const = 0;
  virtual AnalyticsParams analyticsData() const = 0;
  // The info edit dialog (title, description, author); either callback may be empty, and an empty
  // cancelText means no cancel button.
  virtual std::shared_ptr<ui::Dialog> ShowInfoEditDialog(std::function<void()> done, std::function<void()> cancel,
                                                         std::string cancelText) = 0;
};

// The level-service client: the network manager implements this.
class LevelServiceLink {
 public:
  using Callback = std::function<void(bool)>;
  virtual ~LevelServiceLink() = default;
  // Stores `record` among the player's creations: appended, or in place replacing the stored record
  // with the same id; with keepUniverseData the stored record keeps its universe.
  virtual void SaveLevel(const LevelData& record, bool inPlace, Callback callback, bool keepUniverseData) = 0;
  // Sends `record` to the level service; on success it is also added to the player's published list.
  virtual void UploadLevel(const LevelData& record, Callback callback) = 0;
};

// The level lists the publishing flow refreshes and opens from.
class CreationListsLink {
 public:
  using Callback = std::function<void(bool)>;
  virtual ~CreationListsLink() = default;
  virtual bool UserLevelExists(const std::string& id) = 0;
  virtual void RefreshUserLevels(Callback callback) = 0;
  virtual void RefreshUserPublicLevels(Callback callback) = 0;
  // Recent and popular lists; their result is not needed.
  virtual void RefreshPublicLists() = 0;
  // Opens the published creation `id` from the refreshed list; false when it is not there.
  virtual bool OpenUserPublicLevelWithId(const std::string& id) = 0;
};

// Whether a typed text may be published (no offensive words, no addresses).
using TextCheck = std::function<bool(const std::string&)>;
