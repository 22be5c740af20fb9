#pragma once
// What the level flow asks of the sandbox, which is built on top of it: the sandbox manager is the
// game's implementation. A scene without a sandbox leaves the links unset, and the flow logs what it
// cannot do.
#include <functional>

class SandboxLink {
 public:
  virtual ~SandboxLink() = default;

  // Opens the sandbox on the level controller's creation; calls back with true once it opened.
  virtual void OpenSandbox(const std::function<void(bool)>& opened) = 0;
  // Empties the sandbox's universe for a new creation.
  virtual void ResetSandbox() = 0;
  // The navigation has entered the Sandbox screen: the editor shows, and touches edit.
  virtual void SandboxEntered() = 0;
  // The navigation has left it for another screen.
  virtual void SandboxExited() = 0;
};
