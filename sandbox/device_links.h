#pragma once
// The device-only versions of the sandbox's links: stored creations in the device store
// (DataManager "userCreatedLevels"), the player's published list as the device keeps it, and an
// upload that goes to whatever level-service client is attached (none: it fails, logged).
#include <functional>

#include "sandbox/sandbox_links.h"

class DeviceLevelStore : public LevelServiceLink {
 public:
  // The level-service client's upload; empty until one is attached.
  std::function<void(const LevelData&, Callback)> upload;

  void SaveLevel(const LevelData& record, bool inPlace, Callback callback, bool keepUniverseData) override;
  void UploadLevel(const LevelData& record, Callback callback) override;
};

class DeviceCreationLists : public CreationListsLink {
 public:
  // Opens a published creation (by default into the sandbox's creation).
  std::function<void(const LevelData&)> open;

  bool UserLevelExists(const std::string& id) override;
  void RefreshUserLevels(Callback callback) override;
  void RefreshUserPublicLevels(Callback callback) override;
  void RefreshPublicLists() override {}
  bool OpenUserPublicLevelWithId(const std::string& id) override;
};
