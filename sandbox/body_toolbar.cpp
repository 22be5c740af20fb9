/*
 * Connects the sandbox toolbar to the body state machine and switches between the body panel and
 * the add button. The customise button reads the machine's state both for its icon and for what a
 * click opens, while the navigation keeps its own visible flag.
 */
#include "sandbox/body_toolbar.h"

#include "sandbox/body_ui_fsm.h"
#include "sandbox/sandbox_ui_fsm.h"
#include "ui/buttons.h"
#include "ui/view.h"

void BodyCustomizeButton::OnClicked() {
  if (!bodyUIFSM) return;
  if (bodyUIFSM->state() == BodyUIFSM::State::Create)
    bodyUIFSM->ShowPresets();
  else if (sandboxUIFSM)
    sandboxUIFSM->ChangeState(SandboxUIFSM::State::BodyCustomize);
}

void BodyCustomizeButton::Update() {
  if (!button || !bodyUIFSM) return;
  button->icon = bodyUIFSM->state() == BodyUIFSM::State::Create ? addIcon : editIcon;
}

// Records the flag and raises the event even when the value is unchanged; moving the views is left
// to Show and Hide.
void BodyNavigation::setVisible(bool value) {
  _visible = value;
  OnVisibleChanged.Invoke(this);
}

void BodyNavigation::HideEditors() {
  if (massEditor) massEditor->Hide();
  if (radiusEditor) radiusEditor->Hide();
}

void BodyNavigation::Show() {
  if (_visible) return;
  if (panel) panel->Show();
  if (addButton) addButton->Hide();
  HideEditors();
  setVisible(true);
}

void BodyNavigation::Hide() {
  if (!_visible) return;
  // Finishing both animations first makes the panel hide from fully shown and the button grow from nothing.
  if (panel) panel->Show();
  if (addButton) addButton->Hide();
  if (panel) panel->ImmediatelyCompleteAnimation();
  if (addButton) addButton->ImmediatelyCompleteAnimation();
  if (panel) panel->Hide();
  if (addButton) addButton->Show();
  HideEditors();
  setVisible(false);
}
