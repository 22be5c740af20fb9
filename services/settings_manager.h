#pragma once
// The player's one setting, sound on or off, stored as "audioMuted"; the settings dialog; and the
// game manager's start-up steps with the kill switch.
#include <memory>
#include <vector>

#include "core/behavior.h"

namespace ui {
class Dialog;
class Switch;
}  // namespace ui

class SettingsManager : public Singleton<SettingsManager> {
 public:
  void Start() override;

  bool muted() const { return _muted; }
  void setMuted(bool value);
  std::shared_ptr<ui::Dialog> ShowDialog();

 private:
  bool _muted = false;
};

// The game's part of the settings dialog: the sound switch.
class SettingsDialog {
 public:
  static bool notMuted();
  static void OnMutedChanged(bool value);
  // The switch the "Prefabs/SettingsDialog" template puts in its dialog.
  static std::shared_ptr<ui::Switch> MakeSoundSwitch();
};

class GameManager : public Behavior {
 public:
  // Unlocks every built-in level at start (for showing the game).
  static inline bool demoMode = false;

  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  std::shared_ptr<ui::Dialog> ShowKillSwitchDialog();
  int killSwitchDialogsShown() const { return _shown; }

 private:
  int _shown = 0;
  std::vector<std::weak_ptr<ui::Dialog>> _killDialogs;
};

// The game's part of the kill-switch dialog: its one button opens the latest version.
class KillSwitchDialog {
 public:
  static void GetLatestClicked(eng::Scene& scene) { OpenLatest(scene); }
  static void OpenLatest(eng::Scene& scene);
};
