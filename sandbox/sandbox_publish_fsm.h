#pragma once
// Saving and publishing a creation, one dialog or message at a time. Touch input reads the state:
// in PlayLevel the author plays the creation as a level.
#include <array>
#include <memory>
#include <string>

#include "core/fsm.h"
#include "engine/enum_names.h"
#include "services/level_service_link.h"

class SandboxUIFSM;
class SandboxManager;
class Universe;
class Level;
class UserLevels;
class UserPublicLevels;
class RecentPublicLevels;
class PopularPublicLevels;
namespace ui {
class Dialog;
}

// The states, in the order of FSM<T>::ChangeState(int).
enum class SandboxPublishState : int { Null = 0, Editing = 1, Finalize = 2, PublishExhibit = 3, PublishLevel = 4, PublishLevelRequirement = 5, PlayLevel = 6, PlayLevelSuccess = 7, PublishConfirmation = 8, EditUsername = 9, EditInfo = 10, Uploading = 11, Save = 12 };
template <>
struct eng::EnumNames<SandboxPublishState> {
  static constexpr std::array<const char*, 13> names{
      "Null", "Editing", "Finalize", "PublishExhibit", "PublishLevel", "PublishLevelRequirement", "PlayLevel", "PlayLevelSuccess", "PublishConfirmation", "EditUsername", "EditInfo", "Uploading", "Save"};
};

class SandboxPublishFSM : public FSM<SandboxPublishState> {
 public:
  using State = SandboxPublishState;
  using FSM<SandboxPublishState>::ChangeState;

  SandboxUIFSM* sandboxUIFSM = nullptr;
  SandboxManager* sandboxManager = nullptr;
  Level* level = nullptr;
  Universe* universe = nullptr;
  UserLevels* userLevels = nullptr;
  UserPublicLevels* userPublicLevels = nullptr;
  RecentPublicLevels* recentPublicLevels = nullptr;
  PopularPublicLevels* popularPublicLevels = nullptr;
  // The client that stores the creation (the network manager in the game).
  LevelServiceLink* network = nullptr;

  void Start() override;

  void Exit();
  // Ends the flow because the player left the sandbox: its dialog closes and nothing of it touches
  // the screen the player went to. An upload already sent still reports its result in a snackbar.
  void Abandon();
  void Save(bool inPlace);
  void TryPublishLevel();
  void Upload();

 protected:
  void BindStates() override;

 private:
  void Save_Enter();
  void Finalize_Enter();
  void PublishExhibit_Enter();
  void PublishLevel_Enter();
  void PublishLevelRequirement_Enter();
  void PlayLevel_Enter();
  void PlayLevel_Update();
  void PlayLevelSuccess_Enter();
  void PublishConfirmation_Enter();
  void EditInfo_Enter();
  void Snackbar(const std::string& key, float seconds = 4.0f, const std::string& actionKey = {},
                std::function<void()> action = {});
  void Explain(const char* prefix, const char* icon, std::function<void()> onNext);
  // Registers the flow's dialog, so that leaving the sandbox closes it.
  void Track(const std::shared_ptr<ui::Dialog>& dialog) { _dialog = dialog; }
  // Whether flow number `flow` still runs: callbacks of a flow that ended do nothing.
  bool Running(int flow) const { return _flow == flow; }
  // The result of an upload whose flow has ended: said, when no other flow runs meanwhile.
  void ReportLateUpload(const std::string& key);

  // Each flow gets a number when it starts and loses it when it ends.
  int _flow = 0;
  std::weak_ptr<ui::Dialog> _dialog;
};
