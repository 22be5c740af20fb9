#pragma once
// The screen the player is on: home, a level's intro, play, completion and end, the transition to the
// next level, watching an exhibit, or the sandbox. Touch input and the level flow read it; the
// screens' handlers are registered by the level flow.
#include "core/fsm.h"
#include "core/states.h"

class NavigationFSM : public FSM<NavigationState> {
 public:
  using State = NavigationState;
};
