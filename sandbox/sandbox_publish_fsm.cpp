/*
 * Walks the player through saving a creation and publishing it as an exhibit or a level, one state
 * at a time. Entering a state opens its dialog or message, and the answer to it, arriving in a
 * callback, picks the next state; only the trial play is polled each frame. A run starts in Save,
 * passes through Finalize and the branch chosen there, and reaches the upload by way of the
 * confirmation. Callbacks carry the number the flow had when they were made, and ending the flow
 * changes that number, so late answers fall through. Editing is the resting state between runs.
 */
#include "sandbox/sandbox_publish_fsm.h"

#include "core/time_manager.h"
#include "levels/level.h"
#include "levels/levels.h"
#include "sandbox/sandbox_manager.h"
#include "sandbox/sandbox_text.h"
#include "sandbox/sandbox_ui_fsm.h"
#include "services/validation_manager.h"
#include "simulation/universe.h"
#include "ui/dialog.h"
#include "ui/messages.h"
#include "ui/ui_root.h"

// Editing and Uploading get no handlers here: the first only waits, and the second is moved on by
// the callbacks made in Upload.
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
  // Without a UI root the message is dropped together with its action, so a state that waits for
  // that action then stays where it is.
  if (ui::UIRoot* root = SandboxUIRoot(scene()))
    root->ShowSnackbar(SandboxText(key), seconds, actionKey.empty() ? std::string() : SandboxText(actionKey), std::move(action));
}

// The normal end of a run, used for cancels and failures alike. The number goes up first, so a
// callback that fires during the calls below already finds its flow ended. The creation type goes
// back to Ambiguous because a branch may have set it to Exhibit or Level before the run stopped.
void SandboxPublishFSM::Exit() {
  ++_flow;
  if (level) level->creationType = LevelCreationType::Ambiguous;
  if (sandboxUIFSM) sandboxUIFSM->ChangeState(SandboxUIFSM::State::Active);
  if (universe) universe->shortenTrajectories = false;
  ChangeState(State::Editing);
}

// Unlike Exit, this leaves the sandbox UI machine alone. With no run in progress it does nothing,
// so it can be called on every departure from the sandbox.
void SandboxPublishFSM::Abandon() {
  if (state() == State::Null || state() == State::Editing) return;
  // The level controller may already hold what the player opened: it is not the creation any more,
  // so neither its type nor the toolbar is touched.
  ++_flow;
  // The dialog is held weakly, so one that is already gone is skipped here.
  if (auto d = _dialog.lock(); d && d->isShownOrShowing()) d->Hide();
  _dialog.reset();
  if (universe) universe->shortenTrajectories = false;
  // An upload stays Uploading, as after a successful one: its answer is still to come.
  if (state() != State::Uploading) ChangeState(State::Editing);
}

// Uploading counts as idle here because a successful or abandoned upload leaves the machine in
// that state. In any other state a newer run is showing its own dialog or message, and the late
// result stays unsaid.
void SandboxPublishFSM::ReportLateUpload(const std::string& key) {
  if (state() == State::Editing || state() == State::Uploading) Snackbar(key);
}

void SandboxPublishFSM::Save_Enter() {
  ui::UIRoot* root = SandboxUIRoot(scene());
  if (!root || !level) {
    Exit();
    return;
  }
  // A new number also cuts off callbacks of a run that never went through Exit, such as a
  // successful upload. For example, if that run was 3, this one is 4, and an answer still holding
  // 3 fails Running.
  const int flow = ++_flow;
  const bool stored = userLevels && userLevels->LevelExists(level->id);
  std::vector<ui::Dialog::Option> options;
  if (stored) options.push_back({SandboxText("sandbox_publish_save_action_in_place"), "save"});
  options.push_back({SandboxText("sandbox_publish_save_action_copy"), "content_copy"});
  options.push_back({SandboxText("sandbox_publish_save_action_cancel"), "cancel"});
  auto dialog = root->ShowSimpleList(
      std::move(options),
      eng::WhileAlive(*this, [this, flow, stored](int i) {
        if (!Running(flow)) return;
        // The list has three entries when the level is already stored and two when it isn't, so
        // the index is shifted to one numbering: 0 in place, 1 copy, 2 cancel. Unstored, a tap on
        // the first entry gives i = 0 and item 1, which is the copy.
        const int item = stored ? i : i + 1;
        if (item == 0)
          Save(true);
        else if (item == 1)
          Save(false);
        else
          Exit();
      }),
      SandboxText("sandbox_publish_save_title"), "done");
  dialog->onBackgroundTap = eng::WhileAlive(*this, [this, flow] {
    if (Running(flow)) Exit();
  });
  Track(dialog);
}

// Two answers have to arrive before Finalize opens: the save itself, then the refresh of the
// user's level list. A failure of either one shows its own message and ends the run.
void SandboxPublishFSM::Save(bool inPlace) {
  if (!level || !sandboxManager) {
    Exit();
    return;
  }
  // Only the copy resets the level, and it must do so before SaveCreation is called.
  if (!inPlace) level->Reset(true);
  level->visibility = LevelVisibility::Private;
  const int flow = _flow;
  sandboxManager->SaveCreation(inPlace, eng::WhileAlive(*this, [this, flow](bool ok) {
    if (!Running(flow)) return;
    if (!ok) {
      Snackbar("sandbox_publish_save_failed_text");
      Exit();
      return;
    }
    auto refreshed = eng::WhileAlive(*this, [this, flow](bool refreshOk) {
      if (!Running(flow)) return;
      if (refreshOk) {
        Snackbar("sandbox_publish_saved_text");
        ChangeState(State::Finalize);
      } else {
        Snackbar("sandbox_publish_save_error_text");
        Exit();
      }
    });
    // With no list to refresh, the same callback runs with false, so the run ends through the
    // refresh error path.
    if (userLevels)
      userLevels->Refresh(refreshed);
    else
      refreshed(false);
  }));
}

void SandboxPublishFSM::Finalize_Enter() {
  ui::UIRoot* root = SandboxUIRoot(scene());
  if (!root) {
    Exit();
    return;
  }
  const int flow = _flow;
  auto dialog = root->ShowSimpleList(
      {{SandboxText("sandbox_publish_finalize_action_exhibit"), "remove_red_eye"},
       {SandboxText("sandbox_publish_finalize_action_level"), "play_arrow"},
       {SandboxText("sandbox_publish_finalize_action_edit"), "brush"}},
      eng::WhileAlive(*this, [this, flow](int i) {
        if (!Running(flow)) return;
        if (i == 0)
          ChangeState(State::PublishExhibit);
        else if (i == 1)
          TryPublishLevel();
        else
          Exit();
      }),
      SandboxText("sandbox_publish_finalize_title"), "publish");
  dialog->onBackgroundTap = eng::WhileAlive(*this, [this, flow] {
    if (Running(flow)) Exit();
  });
  Track(dialog);
}

// A level needs at least one goal to be published as such. A missing level is treated like one
// with zero goals and leads to the requirement message.
void SandboxPublishFSM::TryPublishLevel() {
  if (level && level->totalGoalCount() != 0)
    ChangeState(State::PublishLevel);
  else
    ChangeState(State::PublishLevelRequirement);
}

// An explanation alert whose dismissing button and background tap both cancel.
void SandboxPublishFSM::Explain(const char* prefix, const char* icon, std::function<void()> onNext) {
  ui::UIRoot* root = SandboxUIRoot(scene());
  if (!root) {
    Exit();
    return;
  }
  const std::string p = prefix;
  const int flow = _flow;
  auto cancel = eng::WhileAlive(*this, [this, flow] {
    if (Running(flow)) Exit();
  });
  // The caller's step is wrapped in the flow check here, so callers pass only what should happen
  // on "next".
  auto next = eng::WhileAlive(*this, [this, flow, onNext = std::move(onNext)] {
    if (Running(flow)) onNext();
  });
  auto dialog = root->ShowAlert(SandboxText(p + "_body"), SandboxText(p + "_next"), std::move(next),
                                SandboxText(p + "_title"), icon, SandboxText(p + "_cancel"), cancel);
  dialog->onBackgroundTap = cancel;
  Track(dialog);
}

// The type is set and the goals are cleared only once the player confirms; cancelling leaves the
// goals in place.
void SandboxPublishFSM::PublishExhibit_Enter() {
  Explain("sandbox_publish_exhibit", "remove_red_eye", eng::WhileAlive(*this, [this] {
    if (level) level->creationType = LevelCreationType::Exhibit;
    if (universe) universe->ClearGoals();
    ChangeState(State::PublishConfirmation);
  }));
}

// The creation type isn't set yet: the author has to complete the level first, and
// PlayLevelSuccess sets it.
void SandboxPublishFSM::PublishLevel_Enter() {
  Explain("sandbox_publish_level", "play_arrow", eng::WhileAlive(*this, [this] {
    ChangeState(State::PlayLevel);
  }));
}

void SandboxPublishFSM::PublishLevelRequirement_Enter() {
  ui::UIRoot* root = SandboxUIRoot(scene());
  if (!root) {
    Exit();
    return;
  }
  const int flow = _flow;
  auto dialog = root->ShowAlert(
      SandboxText("sandbox_publish_level_requirement_body"), SandboxText("sandbox_publish_level_requirement_back"),
      eng::WhileAlive(*this, [this, flow] {
        // Going back reopens Finalize within the same run, where the exhibit and further editing
        // are still on offer.
        if (Running(flow)) ChangeState(State::Finalize);
      }),
      SandboxText("sandbox_publish_level_requirement_title"), "play_arrow");
  dialog->onBackgroundTap = eng::WhileAlive(*this, [this, flow] {
    if (Running(flow)) Exit();
  });
  Track(dialog);
}

void SandboxPublishFSM::PlayLevel_Enter() {
  if (universe) {
    universe->Reset();
    universe->ClearPlanets();
    // Counted after ClearPlanets, so that bodies removed by it aren't part of the initial number.
    universe->numInitialBodies = universe->numActiveBodies();
    universe->UpdateOrbitTracking();
    universe->shortenTrajectories = true;
  }
  if (TimeManager* time = TimeManager::instance()) time->Resume(0.0f);
  const int flow = _flow;
  Snackbar("sandbox_publish_level_playing_notification", ui::Snackbar::kUntilReplaced, "sandbox_publish_level_playing_cancel", eng::WhileAlive(*this, [this, flow] {
    if (Running(flow)) Exit();
  }));
}

// Completion is noticed by polling. The change of state ends the polling, so success is entered
// once per trial.
void SandboxPublishFSM::PlayLevel_Update() {
  if (level && level->isComplete()) ChangeState(State::PlayLevelSuccess);
}

void SandboxPublishFSM::PlayLevelSuccess_Enter() {
  const int flow = _flow;
  Snackbar("sandbox_publish_level_playing_success", ui::Snackbar::kUntilReplaced, "sandbox_publish_level_playing_publish", eng::WhileAlive(*this, [this, flow] {
    if (!Running(flow)) return;
    if (level) level->creationType = LevelCreationType::Level;
    if (universe) universe->ClearPlanets();
    ChangeState(State::PublishConfirmation);
  }));
}

// Reached from both branches and again after EditInfo, so the texts are read afresh each time, and
// the player goes round until they pass or the edit is cancelled. A missing value is read as empty
// text. The description must be valid but, unlike the author and title, isn't checked for being
// blank.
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
    // The chosen type is carried across the reset by hand, so the upload has Exhibit or Level
    // whatever Reset leaves in the field.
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
  if (ui::UIRoot* root = SandboxUIRoot(scene())) root->ShowSnackbar(SandboxText("sandbox_publish_publishing_text"), ui::Snackbar::kUntilReplaced, "Okay", [] {});
  // Entered before the checks and the request, so an answer finds the machine in Uploading. The
  // publishing message stays until replaced, and each outcome of a running flow below replaces it
  // with its own.
  ChangeState(State::Uploading);
  if (!level || !sandboxManager) {
    Snackbar("sandbox_publish_publishing_failed_text");
    Exit();
    return;
  }
  level->visibility = LevelVisibility::Public;
  const int flow = _flow;
  // The answer comes frames later; by then the level controller may hold something else.
  const std::string id = level->id;
  sandboxManager->UploadCreation(eng::WhileAlive(*this, [this, flow, id](bool ok) {
    // Valid only for this answer: the refresh below takes further time, so its callback asks
    // Running again.
    const bool running = Running(flow);
    if (!ok) {
      if (!running) {
        ReportLateUpload("sandbox_publish_publishing_failed_text");
        return;
      }
      Snackbar("sandbox_publish_publishing_failed_text");
      Exit();
      return;
    }
    if (!userPublicLevels) {
      if (running) {
        Snackbar("sandbox_publish_publishing_error_text");
        Exit();
      }
      return;
    }
    // Requested even if the flow has ended, since the creation is published by then. A late answer
    // reports success without looking at the refresh result, because the upload itself went
    // through.
    userPublicLevels->Refresh(eng::WhileAlive(*this, [this, flow, id](bool refreshed) {
      if (!Running(flow)) {
        // The player left the sandbox meanwhile: the creation is published, nothing else opens.
        ReportLateUpload("sandbox_publish_published_text");
        return;
      }
      if (!refreshed) {
        Snackbar("sandbox_publish_publishing_error_text");
        Exit();
        return;
      }
      // Opening changes the screen, which hides the snackbar shown: the message comes after.
      if (userPublicLevels->OpenLevelWithId(id)) {
        Snackbar("sandbox_publish_published_text");
      } else {
        Snackbar("sandbox_publish_publishing_error_text");
        Exit();
      }
    }));
    // These lists are refreshed without waiting for them, and the outcome of the run doesn't
    // depend on them.
    if (recentPublicLevels) recentPublicLevels->Refresh();
    if (popularPublicLevels) popularPublicLevels->Refresh();
  }));
}

void SandboxPublishFSM::EditInfo_Enter() {
  if (!level) {
    Exit();
    return;
  }
  const int flow = _flow;
  auto done = eng::WhileAlive(*this, [this, flow] {
    // The level is checked again because the answer comes long after the dialog opened and the
    // pointer may have been cleared since.
    if (!Running(flow) || !level) return;
    LevelData record = level->Serialize();
    // Only the serialized copy is marked Ambiguous. The level keeps the type chosen earlier, which
    // the confirmation needs when it goes on to upload.
    record.creationType = LevelCreationType::Ambiguous;
    // The result of the save is ignored: the confirmation reads the texts from the level in
    // memory, not from the stored record. This is also why a missing network can simply pass
    // false.
    auto next = eng::WhileAlive(*this, [this, flow](bool) {
      if (!Running(flow)) return;
      if (userLevels) userLevels->Refresh();
      ChangeState(State::PublishConfirmation);
    });
    if (network)
      network->SaveLevel(record, true, next, true);
    else
      next(false);
  });
  auto cancel = eng::WhileAlive(*this, [this, flow] {
    if (Running(flow)) Exit();
  });
  auto dialog = level->ShowInfoEditDialog(done, cancel, SandboxText("sandbox_publish_confirmation_missing_info_cancel"));
  if (!dialog) {
    Exit();
    return;
  }
  dialog->modal = true;
  Track(dialog);
}
