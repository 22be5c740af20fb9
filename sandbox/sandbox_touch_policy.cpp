/*
 * Answers each touch with an action for the caller and moves the body and toolbar machines along
 * the way. Play-testing is checked first, then a touched body, then empty space. Picking a body
 * starts EditSelecting, and HoldEnded turns that into EditSelected.
 */
#include "sandbox/sandbox_touch_policy.h"

#include "sandbox/body_ui_fsm.h"
#include "sandbox/sandbox_publish_fsm.h"
#include "sandbox/sandbox_ui_fsm.h"
#include "simulation/body.h"

bool SandboxTouchPolicy::Creating() const {
  return bodyUIFSM != nullptr && bodyUIFSM->state() == BodyUIFSM::State::Create;
}

TouchPolicy::Action SandboxTouchPolicy::TouchBegan(Body* touched, eng::Vec2) {
  if (publishFSM && publishFSM->state() == SandboxPublishFSM::State::PlayLevel) return Action::Create;
  if (touched != nullptr && bodyUIFSM != nullptr) {
    if (touched == bodyUIFSM->selectedBody()) {
      if (sandboxUIFSM) sandboxUIFSM->setState(SandboxUIFSM::State::Active);
      return Action::Nothing;
    }
    // The selection is set before the state, so the new body is already in place when
    // EditSelecting begins.
    bodyUIFSM->setSelectedBody(touched);
    bodyUIFSM->setState(BodyUIFSM::State::EditSelecting);
    return Action::Take;
  }
  if (touched == nullptr && Creating()) return Action::Create;
  if (sandboxUIFSM) sandboxUIFSM->setState(SandboxUIFSM::State::Active);
  return Action::Nothing;
}

void SandboxTouchPolicy::HoldBegan(Body& body) {
  if (Creating()) body.setSelected(true);
}

bool SandboxTouchPolicy::HoldEnded(Body& body) {
  // True is returned only while creating; ending an edit hold gives false.
  if (Creating()) {
    body.setSelected(false);
    return true;
  }
  if (bodyUIFSM && bodyUIFSM->state() == BodyUIFSM::State::EditSelecting)
    bodyUIFSM->setState(BodyUIFSM::State::EditSelected);
  return false;
}
