#pragma once
// The sandbox's panels. Touch input reads it; the panels' handlers are registered by the sandbox.
#include "core/fsm.h"
#include "core/states.h"

class SandboxUIFSM : public FSM<SandboxUIState> {
 public:
  using State = SandboxUIState;
};
