/*
 * Polls one pointer per slot each frame and turns what it sees into state changes. Update sends a
 * fresh press to Began, whose entry asks the touch policy whether to create a body, take the
 * touched one or do nothing, and then moves straight to Active. Active feeds the pointer's
 * position to the body's pull and to the hold-to-resize companion; leaving it finishes the pull
 * and gives the body up. The handlers share _body, and a null _body makes the Active handlers do
 * nothing.
 */
#include "input/user_input_fsm.h"

#include "engine/camera.h"
#include "engine/game_loop.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "input/body_pull_ui.h"
#include "input/user_input.h"
#include "input/touch_policy.h"
#include "input/user_input_hold_to_change_size.h"
#include "simulation/body.h"
#include "simulation/body_factory.h"

using eng::Vec2;
using eng::Vec3;

bool UserInputFSM::mouseInputActive() const {
  return idx == 0 && eng::GameLoop::InputOf(scene()).GetMouseButton(0);
}

bool UserInputFSM::touchInputActive() const { return idx < eng::GameLoop::InputOf(scene()).touchCount(); }

Vec3 UserInputFSM::inputPosition() const {
  const eng::Input& input = eng::GameLoop::InputOf(scene());
  if (mouseInputActive() && input.touchCount() == 0) return {input.mousePosition().x, input.mousePosition().y, 0.0f};
  if (touchInputActive()) {
    Vec2 p = input.GetTouch(idx).position;
    return {p.x, p.y, 0.0f};
  }
  return {};
}

Vec3 UserInputFSM::worldPosition() const {
  Vec2 w = eng::GameLoop::CameraOf(scene()).ScreenToWorld(inputPosition().xy());
  return {w.x, w.y, 0.0f};
}

void UserInputFSM::BindStates() {
  RegisterState(State::Began, &UserInputFSM::Began_Enter);
  RegisterState(State::Active, &UserInputFSM::Active_Enter, &UserInputFSM::Active_Update, &UserInputFSM::Active_Exit);
}

void UserInputFSM::Start() { ChangeState(State::Dormant); }

// A slot is live while idx is below the touch count: when two touches become one, slot 1 goes
// Dormant, and leaving Active that way is what releases its body. Frames in which the pointer is
// merely held change no state.
void UserInputFSM::Update() {
  const eng::Input& input = eng::GameLoop::InputOf(scene());
  if (mouseInputActive() && input.touchCount() == 0) {
    if (input.GetMouseButtonDown(0)) ChangeState(State::Began);
  } else if (touchInputActive()) {
    if (input.GetTouch(idx).phase == eng::TouchPhase::Began) ChangeState(State::Began);
  } else if (state() != State::Dormant) {
    ChangeState(State::Dormant);
  }
  FSM::Update();
}

void UserInputFSM::Began_Enter() {
  HandleInputBegan();
  ChangeState(State::Active);
}

bool UserInputFSM::PointerOverUI() const {
  const eng::Input& input = eng::GameLoop::InputOf(scene());
  if (input.touchCount() == 0) return input.IsPointerOverUI(eng::kMousePointerId);
  if (!touchInputActive()) return false;
  return input.IsPointerOverUI(input.GetTouch(idx).fingerId);
}

void UserInputFSM::HandleInputBegan() {
  TouchPolicy* policy = userInput ? userInput->touchPolicy : nullptr;
  if (policy == nullptr) return;
  // Checked before the policy is asked, so a press on the UI neither creates nor takes a body.
  if (PointerOverUI()) return;
  const Vec2 world = worldPosition().xy();
  Body* touched = Raycast(world);
  switch (policy->TouchBegan(touched, world)) {
    case TouchPolicy::Action::Create:
      CreateBody();
      break;
    case TouchPolicy::Action::Take:
      _body = touched;
      break;
    case TouchPolicy::Action::Nothing:
      break;
  }
}

Body* UserInputFSM::Raycast(Vec2 position) const {
  // Colliders without a Body are skipped; the first one with a Body wins.
  for (eng::CircleCollider2D* c : eng::PhysicsWorld::Of(scene()).OverlapPoint(position)) {
    if (Body* b = c->gameObject().GetComponent<Body>()) return b;
  }
  return nullptr;
}

void UserInputFSM::CreateBody() {
  if (userInput == nullptr || userInput->bodyFactory == nullptr) return;
  BodyFactory* factory = userInput->bodyFactory;
  const Vec2 p = worldPosition().xy();
  // Testing the template at the touch point means a refused touch spawns nothing. Without a
  // template both tests are skipped.
  if (const Body* templ = factory->templateBody) {
    if (templ->OutsideBoundaryAtPosition(p, userInput->universe)) return;
    // A planet made inside a black hole would only be swallowed the moment it is launched.
    if (templ->CollidesWithBlackHoleAtPosition(p, userInput->universe)) return;
  }
  Body* created = factory->Spawn();
  if (created == nullptr) return;
  _body = created;
  _body->setPosition(worldPosition().xy());
  _body->UpdatePositionImmediately();
}

void UserInputFSM::DropVanishedBody() {
  if (_body == nullptr || !_body->vanishing()) return;
  // Dormant rather than Finishing, which Active_Exit uses for a real release.
  if (_body->pullUI && _body->pullUI->state() != BodyPullState::Dormant) _body->pullUI->setState(BodyPullState::Dormant);
  if (_body->selected()) _body->setSelected(false);
  _body = nullptr;
}

void UserInputFSM::Active_Enter() {
  DropVanishedBody();
  if (_body == nullptr) return;
  if (_body->pullUI) {
    _body->pullUI->startPosition = inputPosition().xy();
    _body->pullUI->setState(BodyPullState::Active);
  }
  if (userInput && userInput->touchPolicy) userInput->touchPolicy->HoldBegan(*_body);
  if (holdToChangeSize) holdToChangeSize->Reset();
}

void UserInputFSM::Active_Update() {
  DropVanishedBody();
  if (_body == nullptr) return;
  // Must come before UpdateSize, which judges stillness from currentPosition.
  if (_body->pullUI) _body->pullUI->currentPosition = inputPosition().xy();
  if (holdToChangeSize) holdToChangeSize->UpdateSize();
}

// The pointer may already be gone here, when inputPosition would give zero, so no position is
// read; the pull keeps the last one Active_Update stored.
void UserInputFSM::Active_Exit() {
  DropVanishedBody();
  if (_body == nullptr) return;
  if (_body->pullUI) _body->pullUI->setState(BodyPullState::Finishing);
  Body* released = _body;
  // Cleared before the policy is called, so body() is already null during HoldEnded. Only a true
  // answer from HoldEnded records a launch.
  _body = nullptr;
  if (userInput && userInput->touchPolicy && userInput->touchPolicy->HoldEnded(*released))
    userInput->AddSpawnOccurrence(released);
}
