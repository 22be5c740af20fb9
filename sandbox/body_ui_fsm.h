#pragma once
// Body editing in the sandbox: creating bodies, or selecting and editing one. Touch input reads it;
// the editing handlers are registered by the sandbox.
#include "core/fsm.h"
#include "core/states.h"

class Body;

class BodyUIFSM : public FSM<BodyUIState> {
 public:
  using State = BodyUIState;

  // The body being edited; none while creating. Touch input sets it when a touch picks a body.
  Body* selectedBody = nullptr;
};
