#pragma once
// Touches in the sandbox's editor: a touch on empty space creates a body while bodies are being
// created and otherwise brings back the main toolbar; a touch on a body selects it for editing (the
// finger holds it: a fixed body follows, a moving one is relaunched); a second touch on the
// selected body brings back the toolbar. Play-testing a creation touches like a level.
#include "core/behavior.h"
#include "input/touch_policy.h"

class BodyUIFSM;
class SandboxUIFSM;
class SandboxPublishFSM;

class SandboxTouchPolicy : public Behavior, public TouchPolicy {
 public:
  BodyUIFSM* bodyUIFSM = nullptr;
  SandboxUIFSM* sandboxUIFSM = nullptr;
  SandboxPublishFSM* publishFSM = nullptr;

  Action TouchBegan(Body* touched, eng::Vec2 world) override;
  void HoldBegan(Body& body) override;
  bool HoldEnded(Body& body) override;

 private:
  bool Creating() const;
};
