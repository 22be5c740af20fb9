#include "simulation/body_zone.h"

#include <algorithm>

#include "simulation/body.h"

void BodyZone::BodyEntered(Body* entered) {
  if (entered == nullptr || std::find(_enteredBodies.begin(), _enteredBodies.end(), entered) != _enteredBodies.end()) return;
  // Swallowed by a black hole in the same physics step, before this contact was handed out: its
  // OnDestroyed has fired already, so the zone would keep it, and its pooled object after it.
  if (entered->vanishing()) return;
  _enteredBodies.push_back(entered);
  entered->OnDestroyed.Add(this, [this](Body* b) { OnBodyDestroyed(b); });
}

void BodyZone::OnBodyDestroyed(Body* destroyed) {
  std::erase(_enteredBodies, destroyed);
  destroyed->OnDestroyed.Remove(this);
}

void BodyZone::Update() {
  if (checkmark == nullptr) return;
  bool orbiting = std::any_of(_enteredBodies.begin(), _enteredBodies.end(), [](Body* b) { return b->inOrbit; });
  checkmark->setEnabled(orbiting);
}
