#pragma once
// Saving and publishing a creation. Touch input reads it; the handlers are registered by the sandbox.
#include "core/fsm.h"
#include "core/states.h"

class SandboxPublishFSM : public FSM<SandboxPublishState> {
 public:
  using State = SandboxPublishState;
};
