#pragma once
// A zone's memory of the bodies that passed through it; shows a checkmark while one of them orbits.
#include <vector>

#include "core/behavior.h"
#include "engine/sprite.h"

class Body;

class BodyZone : public Behavior {
 public:
  Body* body = nullptr;
  eng::SpriteRenderer* checkmark = nullptr;

  const std::vector<Body*>& enteredBodies() const { return _enteredBodies; }
  bool visible() const { return gameObject().activeSelf(); }
  void setVisible(bool value) { gameObject().SetActive(value); }
  bool checkmarkShown() const { return checkmark != nullptr && checkmark->enabled(); }

  void BodyEntered(Body* entered);
  void OnBodyDestroyed(Body* destroyed);
  void Update() override;

 private:
  std::vector<Body*> _enteredBodies;
};
