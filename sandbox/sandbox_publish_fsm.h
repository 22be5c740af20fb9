#pragma once
// Saving and publishing a creation, one dialog or message at a time. Touch input reads the state:
// in PlayLevel the author plays the creation as a level.
#include "core/fsm.h"
#include "core/states.h"
#include "sandbox/sandbox_links.h"

class SandboxUIFSM;
class SandboxManager;
class Universe;

class SandboxPublishFSM : public FSM<SandboxPublishState> {
 public:
  using State = SandboxPublishState;
  using FSM<SandboxPublishState>::ChangeState;

  // Messages of the flow stay until replaced.
  static constexpr float kStaySeconds = 100000.0f;

  SandboxUIFSM* sandboxUIFSM = nullptr;
  SandboxManager* sandboxManager = nullptr;
  CreationHost* level = nullptr;
  Universe* universe = nullptr;
  CreationListsLink* lists = nullptr;
  LevelServiceLink* network = nullptr;
  TextCheck textCheck;

  void Start() override;

  void Exit();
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
  bool Acceptable(const std::string& text) const;
};
