#include "sandbox/sandbox_publish_fsm.h"

#include "core/time_manager.h"
#include "levels/level.h"
#include "levels/levels.h"
#include "sandbox/sandbox_manager.h"
#include "sandbox/sandbox_text.h"
#include "sandbox/sandbox_ui_fsm.h"
#include "services/validation_manager.h"
#include "simulation/universe.h"
#include "ui/ui_root.h"

void SandboxPublishFSM::BindStates() {
  using F = SandboxPublishFSM;
  RegisterState<F>(State::Save, &F::Save_Enter);
  RegisterState<F>(State::Finalize, &F::Finalize_Enter);
  RegisterState<F>(State::PublishExhibit, &F::PublishExhibit_Enter);
  RegisterState<F>(State::PublishLevel, &F::PublishLevel_Enter);
  RegisterState<F>(State::PublishLevelRequirement, &F::PublishLevelRequirement_Enter);
  RegisterState<F>(State::PlayLevel, &F::PlayLevel_Enter, &F::PlayLevel_Update);
  RegisterState<F>(State::PlayLevelSuccess, &F::PlayLevelSuccess_Enter);
  RegisterState<F>(State::PublishConfirmation, &F::PublishConfirmation_Enter);
  RegisterState<F>(State::EditInfo, &F::EditInfo_Enter);
}

void SandboxPublishFSM::Start() { ChangeState(State::Editing); }

void SandboxPublishFSM::Snackbar(const std::string& key, float seconds, const std::string& actionKey,
                                 std::function<void()> action) {
  if (ui::UIRoot* root = SandboxUIRoot(scene()))
    root->ShowSnackbar(SandboxText(key), seconds, actionKey.empty() ? std::string() : SandboxText(actionKey), std::move(action));
}

void SandboxPublishFSM::Exit() {
  if (level) level->creationType = LevelCreationType::Ambiguous;
  if (sandboxUIFSM) sandboxUIFSM->ChangeState(SandboxUIFSM::State::Active);
  if (universe) universe->shortenTrajectories = false;
  ChangeState(State::Editing);
}

void SandboxPublishFSM::Save_Enter() {
  ui::UIRoot* root = SandboxUIRoot(scene());
  if (!root || !level) {
    Exit();
    return;
  }
  const bool stored = userLevels && userLevels->LevelExists(level->id);
  std::vector<ui::Dialog::Option> options;
  if (stored) options.push_back({SandboxText("sandbox_publish_save_action_in_place"), "save"});
  options.push_back({SandboxText("sandbox_publish_save_action_copy"), "content_copy"});
  options.push_back({SandboxText("sandbox_publish_save_action_cancel"), "cancel"});
  eng::Ref<SandboxPublishFSM> self(this);
  auto dialog = root->ShowSimpleList(
      std::move(options),
      [self, stored](int i) {
        SandboxPublishFSM* me = self.get();
        if (!me) return;
        const int item = stored ? i : i + 1;
        if (item == 0)
          me->Save(true);
        else if (item == 1)
          me->Save(false);
        else
          me->Exit();
      },
      SandboxText("sandbox_publish_save_title"), "done");
  dialog->onBackgroundTap = [self] {
    if (SandboxPublishFSM* me = self.get()) me->Exit();
  };
}

void SandboxPublishFSM::Save(bool inPlace) {
  if (!level || !sandboxManager) {
    Exit();
    return;
  }
  if (!inPlace) level->Reset(true);
  level->visibility = LevelVisibility::Private;
  eng::Ref<SandboxPublishFSM> self(this);
  sandboxManager->SaveCreation(inPlace, [self](bool ok) {
    SandboxPublishFSM* me = self.get();
    if (!me) return;
    if (!ok) {
      me->Snackbar("sandbox_publish_save_failed_text");
      me->Exit();
      return;
    }
    auto refreshed = [self](bool refreshOk) {
      SandboxPublishFSM* me = self.get();
      if (!me) return;
      if (refreshOk) {
        me->Snackbar("sandbox_publish_saved_text");
        me->ChangeState(State::Finalize);
      } else {
        me->Snackbar("sandbox_publish_save_error_text");
        me->Exit();
      }
    };
    if (me->userLevels)
      me->userLevels->Refresh(refreshed);
    else
      refreshed(false);
  });
}

void SandboxPublishFSM::Finalize_Enter() {
  ui::UIRoot* root = SandboxUIRoot(scene());
  if (!root) {
    Exit();
    return;
  }
  eng::Ref<SandboxPublishFSM> self(this);
  auto dialog = root->ShowSimpleList(
      {{SandboxText("sandbox_publish_finalize_action_exhibit"), "remove_red_eye"},
       {SandboxText("sandbox_publish_finalize_action_level"), "play_arrow"},
       {SandboxText("sandbox_publish_finalize_action_edit"), "brush"}},
      [self](int i) {
        SandboxPublishFSM* me = self.get();
        if (!me) return;
        if (i == 0)
          me->ChangeState(State::PublishExhibit);
        else if (i == 1)
          me->TryPublishLevel();
        else
          me->Exit();
      },
      SandboxText("sandbox_publish_finalize_title"), "publish");
  dialog->onBackgroundTap = [self] {
    if (SandboxPublishFSM* me = self.get()) me->Exit();
  };
}

void SandboxPublishFSM::TryPublishLevel() {
  if (level && level->totalGoalCount() != 0)
    ChangeState(State::PublishLevel);
  else
    ChangeState(State::PublishLevelRequirement);
}

namespace {
// An explanation alert whose dismissing button and background tap both cancel.
void Explain(SandboxPublishFSM& fsm, const char* prefix, const char* icon, std::function<void()> onNext) {
  ui::UIRoot* root = SandboxUIRoot(fsm.scene());
  if (!root) {
    fsm.Exit();
    return;
  }
  const std::string p = prefix;
  eng::Ref<SandboxPublishFSM> self(&fsm);
  auto cancel = [self] {
    if (SandboxPublishFSM* me = self.get()) me->Exit();
  };
  auto dialog = root->ShowAlert(SandboxText(p + "_body"), SandboxText(p + "_next"), std::move(onNext),
                                SandboxText(p + "_title"), icon, SandboxText(p + "_cancel"), cancel);
  dialog->onBackgroundTap = cancel;
}
}  // namespace

void SandboxPublishFSM::PublishExhibit_Enter() {
  eng::Ref<SandboxPublishFSM> self(this);
  Explain(*this, "sandbox_publish_exhibit", "remove_red_eye", [self] {
    SandboxPublishFSM* me = self.get();
    if (!me) return;
    if (me->level) me->level->creationType = LevelCreationType::Exhibit;
    if (me->universe) me->universe->ClearGoals();
    me->ChangeState(State::PublishConfirmation);
  });
}

void SandboxPublishFSM::PublishLevel_Enter() {
  eng::Ref<SandboxPublishFSM> self(this);
  Explain(*this, "sandbox_publish_level", "play_arrow", [self] {
    if (SandboxPublishFSM* me = self.get()) me->ChangeState(State::PlayLevel);
  });
}

void SandboxPublishFSM::PublishLevelRequirement_Enter() {
  ui::UIRoot* root = SandboxUIRoot(scene());
  if (!root) {
    Exit();
    return;
  }
  eng::Ref<SandboxPublishFSM> self(this);
  auto dialog = root->ShowAlert(
      SandboxText("sandbox_publish_level_requirement_body"), SandboxText("sandbox_publish_level_requirement_back"),
      [self] {
        if (SandboxPublishFSM* me = self.get()) me->ChangeState(State::Finalize);
      },
      SandboxText("sandbox_publish_level_requirement_title"), "play_arrow");
  dialog->onBackgroundTap = [self] {
    if (SandboxPublishFSM* me = self.get()) me->Exit();
  };
}

void SandboxPublishFSM::PlayLevel_Enter() {
  if (universe) {
    universe->Reset();
    universe->ClearPlanets();
    universe->numInitialBodies = universe->numActiveBodies();
    universe->UpdateOrbitTracking();
    universe->shortenTrajectories = true;
  }
  if (TimeManager* time = TimeManager::instance()) time->Resume(0.0f);
  eng::Ref<SandboxPublishFSM> self(this);
  Snackbar("sandbox_publish_level_playing_notification", kStaySeconds, "sandbox_publish_level_playing_cancel", [self] {
    if (SandboxPublishFSM* me = self.get()) me->Exit();
  });
}

void SandboxPublishFSM::PlayLevel_Update() {
  if (level && level->isComplete()) ChangeState(State::PlayLevelSuccess);
}

void SandboxPublishFSM::PlayLevelSuccess_Enter() {
  eng::Ref<SandboxPublishFSM> self(this);
  Snackbar("sandbox_publish_level_playing_success", kStaySeconds, "sandbox_publish_level_playing_publish", [self] {
    SandboxPublishFSM* me = self.get();
    if (!me) return;
    if (me->level) me->level->creationType = LevelCreationType::Level;
    if (me->universe) me->universe->ClearPlanets();
    me->ChangeState(State::PublishConfirmation);
  });
}

void SandboxPublishFSM::PublishConfirmation_Enter() {
  if (!level) {
    Exit();
    return;
  }
  const std::string username = level->username.value_or("");
  const std::string title = level->title.value_or("");
  const std::string description = level->description.value_or("");
  // Only invisible characters or spaces would show as an empty title or author on every list.
  if (ValidationManager::IsBlank(username) || ValidationManager::IsBlank(title)) {
    Snackbar("sandbox_publish_confirmation_missing_info");
    ChangeState(State::EditInfo);
    return;
  }
  if (ValidationManager::ValidateText(username) && ValidationManager::ValidateText(title) &&
      ValidationManager::ValidateText(description)) {
    const LevelCreationType type = level->creationType;
    level->Reset(true);
    level->creationType = type;
    Upload();
    return;
  }
  Snackbar("sandbox_publish_confirmation_invalid_info");
  ChangeState(State::EditInfo);
}

void SandboxPublishFSM::Upload() {
  if (ui::UIRoot* root = SandboxUIRoot(scene())) root->ShowSnackbar(SandboxText("sandbox_publish_publishing_text"), kStaySeconds, "Okay", [] {});
  ChangeState(State::Uploading);
  if (!level || !sandboxManager) {
    Snackbar("sandbox_publish_publishing_failed_text");
    Exit();
    return;
  }
  level->visibility = LevelVisibility::Public;
  eng::Ref<SandboxPublishFSM> self(this);
  sandboxManager->UploadCreation([self](bool ok) {
    SandboxPublishFSM* me = self.get();
    if (!me) return;
    if (!ok) {
      me->Snackbar("sandbox_publish_publishing_failed_text");
      me->Exit();
      return;
    }
    if (!me->userPublicLevels) {
      me->Snackbar("sandbox_publish_publishing_error_text");
      me->Exit();
      return;
    }
    me->userPublicLevels->Refresh([self](bool refreshed) {
      SandboxPublishFSM* me = self.get();
      if (!me) return;
      if (!refreshed) {
        me->Snackbar("sandbox_publish_publishing_error_text");
        me->Exit();
        return;
      }
      me->Snackbar("sandbox_publish_published_text");
      if (!me->userPublicLevels->OpenLevelWithId(me->level->id)) {
        me->Snackbar("sandbox_publish_publishing_error_text");
        me->Exit();
      }
    });
    if (me->recentPublicLevels) me->recentPublicLevels->Refresh();
    if (me->popularPublicLevels) me->popularPublicLevels->Refresh();
  });
}

void SandboxPublishFSM::EditInfo_Enter() {
  if (!level) {
    Exit();
    return;
  }
  eng::Ref<SandboxPublishFSM> self(this);
  auto done = [self] {
    SandboxPublishFSM* me = self.get();
    if (!me || !me->level) return;
    LevelData record = me->level->Serialize();
    record.creationType = LevelCreationType::Ambiguous;
    auto next = [self](bool) {
      SandboxPublishFSM* me = self.get();
      if (!me) return;
      if (me->userLevels) me->userLevels->Refresh();
      me->ChangeState(State::PublishConfirmation);
    };
    if (me->network)
      me->network->SaveLevel(record, true, next, true);
    else
      next(false);
  };
  auto cancel = [self] {
    if (SandboxPublishFSM* me = self.get()) me->Exit();
  };
  auto dialog = level->ShowInfoEditDialog(done, cancel, SandboxText("sandbox_publish_confirmation_missing_info_cancel"));
  if (!dialog) {
    Exit();
    return;
  }
  dialog->modal = true;
}
