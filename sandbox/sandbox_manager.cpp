/*
 * Takes the player into and out of the sandbox and runs saving and uploading. Entering swaps the
 * touch policy and leaving puts the earlier one back, so the two calls belong together.
 * SaveCreation and UploadCreation take the same path: check the edited body, log the start,
 * serialize the level, hand it to `network`, then log the result and tell the caller.
 */
#include "sandbox/sandbox_manager.h"

#include <algorithm>

#include "input/user_input.h"
#include "levels/level.h"
#include "levels/navigation_fsm.h"
#include "reporting/analytics_manager.h"
#include "sandbox/body_editor.h"
#include "sandbox/body_ui_fsm.h"
#include "sandbox/sandbox_text.h"
#include "sandbox/sandbox_ui_fsm.h"
#include "services/data_manager.h"
#include "simulation/body.h"
#include "simulation/universe.h"
#include "ui/ui_root.h"

void SandboxManager::OpenSandbox(const Callback& callback) {
  SwitchToSandbox();
  if (callback) callback(true);
}

void SandboxManager::SwitchToSandbox() {
  if (navigationFSM) navigationFSM->ChangeState(NavigationFSM::State::Sandbox);
  if (sandboxUIFSM) sandboxUIFSM->ChangeState(SandboxUIFSM::State::Active);
}

void SandboxManager::ResetSandbox() {
  if (universe) {
    universe->ClearBodies();
    universe->Reset();
  }
  // Preset 0 is also what ValidateEditedBody falls back to, so a new creation starts from the same
  // choice.
  if (bodyUIFSM) bodyUIFSM->SelectPreset(0);
}

void SandboxManager::SandboxEntered() {
  // The flag guards against a second entry without an exit: the sandbox's own policy would then be
  // remembered as the outside one, and leaving would restore the wrong policy.
  if (userInput && !_touchPolicyInstalled) {
    _outsideTouchPolicy = userInput->touchPolicy;
    userInput->touchPolicy = touchPolicy;
    _touchPolicyInstalled = true;
  }
  if (sandboxUIFSM) sandboxUIFSM->setState(SandboxUIState::Ready);
  DataManager* data = DataManager::instance();
  if (data && !data->sandboxIntroSeen()) ShowIntro();
}

void SandboxManager::SandboxExited() {
  if (sandboxUIFSM) sandboxUIFSM->setState(SandboxUIState::Hidden);
  if (userInput && _touchPolicyInstalled) userInput->touchPolicy = _outsideTouchPolicy;
  _touchPolicyInstalled = false;
}

void SandboxManager::ShowIntro() {
  if (ui::UIRoot* root = SandboxUIRoot(scene()))
    root->ShowAlert(SandboxText("sandbox_intro_body"), SandboxText("sandbox_intro_done"), {},
                    SandboxText("sandbox_intro_title"), "brush");
  if (DataManager* data = DataManager::instance()) data->setSandboxIntroSeen(true);
}

bool SandboxManager::MayAddBody() {
  // The limit is applied only in the Sandbox state; with no universe or navigation linked a body
  // is allowed as well.
  if (!universe || !navigationFSM || navigationFSM->state() != NavigationFSM::State::Sandbox) return true;
  size_t bodies = 0;
  for (const Body* b : universe->bodies())
    if (!b->vanishing()) ++bodies;
  // Vanishing bodies were left out of the count, so deleting a body makes room at once. One below
  // the limit still passes; exactly at the limit is refused.
  if (bodies < RecordLimits::kMaxBodies) return true;
  eng::Log::info("The creation holds {0} bodies, as many as a creation may; no body is added.", bodies);
  SandboxToast(scene(), eng::Format(SandboxText("sandbox_body_limit"), RecordLimits::kMaxBodies));
  return false;
}

// A planet, or no edited body, is left alone; any other type makes the editor select preset 0.
// Both flows call this before Serialize, so whatever the preset changes is in place when the
// record is built.
void SandboxManager::ValidateEditedBody() {
  Body* edited = bodyEditor ? bodyEditor->body() : nullptr;
  if (edited && edited->type() != Body::Type::Planet && bodyUIFSM) bodyUIFSM->SelectPreset(0);
}

void SandboxManager::Log(const char* event) {
  AnalyticsManager* analytics = AnalyticsManager::instance();
  if (!analytics) return;
  // Without a level the event goes out with empty parameters, which lets the failure paths log
  // even when `level` is the missing link.
  AnalyticsParams params = level ? level->analyticsData() : AnalyticsParams{};
  analytics->CustomEvent(event, params);
}

void SandboxManager::SaveCreation(bool inPlace, Callback callback) {
  ValidateEditedBody();
  Log("level.save.initiate");
  if (!network || !level) {
    eng::Log::error("The creation cannot be saved: no level store is linked to the sandbox.");
    Log("level.save.failure");
    if (callback) callback(false);
    return;
  }
  // The answer may come after this manager is gone, so the lambda holds a Ref and tests it before
  // logging. The caller's callback runs either way.
  eng::Ref<SandboxManager> self(this);
  // The closing false is keepUniverseData: saving in place replaces the stored universe with the
  // live one.
  network->SaveLevel(level->Serialize(), inPlace, [self, callback](bool ok) {
    if (SandboxManager* me = self.get()) me->Log(ok ? "level.save.success" : "level.save.failure");
    if (callback) callback(ok);
  }, false);
}

void SandboxManager::UploadCreation(Callback callback) {
  ValidateEditedBody();
  Log("level.upload.initiate");
  if (!network || !level) {
    eng::Log::error("The creation cannot be uploaded: no level service is linked to the sandbox.");
    Log("level.upload.failure");
    if (callback) callback(false);
    return;
  }
  eng::Ref<SandboxManager> self(this);
  LevelData record = level->Serialize();
  // The answer comes later, when the level controller may hold whatever the player opened since.
  const std::string id = record.id;
  network->UploadLevel(record, [self, callback, id](bool ok) {
    SandboxManager* me = self.get();
    if (me) {
      me->Log(ok ? "level.upload.success" : "level.upload.failure");
      // Kept for failures too: a retry of the same creation must still count as the player's own.
      if (DataManager* data = DataManager::instance()) {
        std::vector<std::string> mine = data->myLevels();
        // A retry reports the same id again, and the search keeps it from being listed twice.
        if (std::find(mine.begin(), mine.end(), id) == mine.end()) {
          mine.push_back(id);
          data->setMyLevels(mine);
        }
      }
    }
    if (callback) callback(ok);
  });
}
