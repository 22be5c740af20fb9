/*
 * Maps each sandbox state to a panel that is shown on entry and hidden on exit, so switching
 * states is enough to swap panels. Ready, Active and Hidden also put the body machine back to
 * Create, while InfoEdit opens a dialog and returns to Active when it closes. The controls panel's
 * switches write straight to the universe and the field, with a toast when a value really changes.
 */
#include "sandbox/sandbox_ui_fsm.h"

#include "sandbox/body_ui_fsm.h"
#include "levels/level.h"
#include "reporting/analytics_manager.h"
#include "sandbox/sandbox_publish_fsm.h"
#include "sandbox/sandbox_text.h"
#include "services/resource_manager.h"
#include "simulation/universe.h"
#include "ui/ui_root.h"
#include "visuals/field_visualization.h"
#include "ui/view.h"

bool SandboxUIFSM::shouldLogAnalytics() const {
  ResourceManager* r = ResourceManager::instance();
  return r && r->constants().custom_analytics_sandbox;
}

void SandboxUIFSM::Start() { ChangeState(State::Hidden); }

SandboxUIFSM::PanelPtr SandboxUIFSM::PanelOf(State s) const {
  switch (s) {
    case State::Ready: return sandboxButton;
    case State::Active: return mainPanel;
    case State::Mass: return massPanel;
    case State::Radius: return radiusPanel;
    case State::Gravity: return gravityPanel;
    case State::Color: return colorPanel;
    case State::Time: return timePanel;
    case State::View: return viewPanel;
    case State::Goal: return goalPanel;
    case State::BodyCustomize: return bodyCustomizePanel;
    case State::Controls: return controlsPanel;
    // Start, Hidden, Finishing and InfoEdit have no panel, so showing or hiding them does nothing.
    default: return nullptr;
  }
}

void SandboxUIFSM::ShowPanel(State s) {
  if (PanelPtr p = PanelOf(s)) p->Show();
}

void SandboxUIFSM::HidePanel(State s) {
  if (PanelPtr p = PanelOf(s)) p->Hide();
}

void SandboxUIFSM::BodyToCreate() {
  if (bodyUIFSM) bodyUIFSM->ChangeState(BodyUIFSM::State::Create);
}

void SandboxUIFSM::BindStates() {
  RegisterState(State::Ready, [this] { ShowPanel(State::Ready); BodyToCreate(); }, {}, [this] { HidePanel(State::Ready); });
  RegisterState(State::Active, [this] { ShowPanel(State::Active); BodyToCreate(); }, {}, [this] { HidePanel(State::Active); });
  // These panels leave the body machine alone, so a selected body stays selected while its values
  // are edited. The lambdas copy `s` because the loop variable is gone when they run.
  for (State s : {State::Mass, State::Radius, State::Gravity, State::Color, State::Time, State::View, State::Goal,
                  State::BodyCustomize, State::Controls})
    RegisterState(s, [this, s] { ShowPanel(s); }, {}, [this, s] { HidePanel(s); });
  RegisterState(State::Hidden, [this] {
    if (sandboxButton) sandboxButton->Hide();
    BodyToCreate();
    // Whatever way the player left by, a publishing flow must not go on watching the next screen.
    if (publishFSM) publishFSM->Abandon();
  });
  RegisterState(State::InfoEdit, [this] { InfoEdit_Enter(); });
}

void SandboxUIFSM::InfoEdit_Enter() {
  if (!level) {
    ChangeState(State::Active);
    return;
  }
  std::shared_ptr<ui::Dialog> dialog = level->ShowInfoEditDialog({}, {}, {});
  if (!dialog) {
    ChangeState(State::Active);
    return;
  }
  // The dialog's callback can run after this machine is destroyed, so it holds a Ref and checks it
  // instead of using `this`.
  eng::Ref<SandboxUIFSM> self(this);
  // Assigning onHidden replaces the handler already there, so the old one is kept and called
  // first.
  std::function<void()> previous = dialog->onHidden;
  dialog->onHidden = [self, previous] {
    if (previous) previous();
    if (SandboxUIFSM* me = self.get()) me->ChangeState(State::Active);
  };
}

void SandboxUIFSM::OnClear() {
  ui::UIRoot* root = SandboxUIRoot(scene());
  if (!root) return;
  // Nothing is cleared until the player confirms; the cancel button has an empty callback.
  root->ShowAlert(
      SandboxText("sandbox_clear_confirm_body"), SandboxText("sandbox_clear_confirm_clear"),
      eng::WhileAlive(*this, [this] {
        if (universe) universe->ClearBodies();
        if (AnalyticsManager* a = AnalyticsManager::instance()) a->CustomEvent("sandbox.clear");
      }),
      SandboxText("sandbox_clear_confirm_title"), "delete_sweep", SandboxText("sandbox_clear_confirm_cancel"), {});
}

void SandboxUIFSM::FinishCreation() {
  // Leaving the current state hides its panel before the publishing flow starts.
  ChangeState(State::Finishing);
  if (publishFSM) publishFSM->ChangeState(SandboxPublishFSM::State::Save);
}

namespace {
void Switched(ControlsUI& c, bool current, bool value, const char* keyTrue, const char* keyFalse) {
  // Compares with the value still in force, so callers must call this before they store the new
  // one. A callback that repeats the current value shows no toast.
  if (current != value) SandboxToast(c.scene(), SandboxText(value ? keyTrue : keyFalse));
}
}  // namespace

// True means collisions are disabled, not enabled.
void ControlsUI::OnCollisionsChanged(bool value) {
  if (!universe) return;
  Switched(*this, universe->collisionsDisabled(), value, "sandbox_helptext_collisions_disabled_true",
           "sandbox_helptext_collisions_disabled_false");
  universe->setCollisionsDisabled(value);
}

void ControlsUI::OnHoldToChangeSizeChanged(bool value) {
  if (!universe) return;
  Switched(*this, universe->holdToChangeSize, value, "sandbox_helptext_hold_to_change_size_true",
           "sandbox_helptext_hold_to_change_size_false");
  universe->holdToChangeSize = value;
}

void ControlsUI::OnVisualizeChanged(bool value) {
  if (!field) return;
  Switched(*this, field->visible(), value, "sandbox_helptext_visualize_true", "sandbox_helptext_visualize_false");
  field->setVisible(value);
}
