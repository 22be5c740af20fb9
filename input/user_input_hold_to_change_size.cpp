/*
 * Resizes the slot's held body while the pointer rests. Reset records the starting size when a
 * hold begins; UpdateSize, run each frame of the hold, waits out a delay and then works out radius
 * and mass from that starting size, so the changes do not compound.
 */
#include "input/user_input_hold_to_change_size.h"

#include <cmath>

#include "input/body_pull_ui.h"
#include "input/user_input.h"
#include "input/user_input_fsm.h"
#include "services/resource_manager.h"
#include "simulation/body.h"
#include "simulation/universe.h"

namespace {

Body* HeldBody(const UserInputFSM* slot) { return slot ? slot->body() : nullptr; }

}  // namespace

void UserInputHoldToChangeSize::Reset() {
  Body* body = HeldBody(userInputFSM);
  if (body == nullptr) return;
  initialBodyRadius = body->radius();
  initialBodyMass = body->mass();
  duration = 0.0f;
  ResetTimer();
}

void UserInputHoldToChangeSize::ResetTimer() {
  timeHeld = 0.0f;
  Body* body = HeldBody(userInputFSM);
  if (body && body->pullUI) lastHeldPosition = body->pullUI->WorldPoint(body->pullUI->currentPosition);
}

void UserInputHoldToChangeSize::UpdateSize() {
  Body* body = HeldBody(userInputFSM);
  if (body == nullptr || body->pullUI == nullptr) return;
  const Universe* universe = userInputFSM->userInput ? userInputFSM->userInput->universe : nullptr;
  if (universe == nullptr || !universe->holdToChangeSize || !body->dynamic()) return;

  const float dt = time().deltaTime;
  timeHeld += dt;
  eng::Vec3 here = body->pullUI->WorldPoint(body->pullUI->currentPosition);
  // Moving restarts the delay but leaves duration alone, so after the next rest the swelling
  // resumes where it stopped.
  if (eng::Distance(here.xy(), lastHeldPosition.xy()) > kStillDistance) {
    ResetTimer();
    return;
  }
  const ResourceManager* resources = ResourceManager::instance();
  if (resources == nullptr) return;
  const float delay = resources->constants().hold_to_change_size_delay;
  const float period = resources->constants().hold_to_change_size_period;
  // Without a positive period there is no cycle to follow; the body keeps its size.
  if (!(period > 0.0f) || timeHeld < delay) return;

  duration += dt;
  // A triangle wave from 0 to 1 and back. With a period of 2, duration 0.5 gives |1.5 - 1| = 0.5,
  // duration 1 gives |0 - 1| = 1 and duration 2 gives |1 - 1| = 0. At 0.5 the radius is 2.5 times
  // the start and the mass 8.5 times.
  const float e = std::abs(std::fmod(duration / period * 2.0f + 1.0f, 2.0f) - 1.0f);
  body->setRadius(initialBodyRadius + (4.0f * initialBodyRadius - initialBodyRadius) * e);
  body->setMass(initialBodyMass + (16.0f * initialBodyMass - initialBodyMass) * e);
}
