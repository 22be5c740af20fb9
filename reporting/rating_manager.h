#pragma once
// Asks once per installation for a rating in the store, in two steps, once the player has come far
// enough in the built-in levels.
#include <functional>
#include <string>

#include "core/behavior.h"

class RatingManager : public Singleton<RatingManager> {
 public:
  // Both prompts dim the game behind them this far.
  static constexpr float kDimAlpha = 0.85f;

  bool shouldAsk() const;
  void Ask(std::function<void()> callback);
  void ShowRateDialog(std::function<void()> callback);
  void OpenStore();
};

// The game's part of the about dialog: the two follow links.
class AboutDialog : public Behavior {
 public:
  void OnFollowFBClicked();
  void OnFollowTwitterClicked();
};

// Platform SDKs that only start when asked; nothing in the game flow asks yet.
class SocialSdkManager : public Singleton<SocialSdkManager> {
 public:
  void Initialize();
  bool initialized() const { return _initialized; }

 private:
  bool _initialized = false;
};

class AttributionSdkManager : public Singleton<AttributionSdkManager> {
 public:
  // Read from the settings file; never logged.
  std::string developerKey;
  std::string appId = "com.tessaly.game";
  void Initialize();
  bool started() const { return _started; }

 private:
  bool _started = false;
};
