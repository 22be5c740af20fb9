#pragma once
// The door into the sandbox: opens it, prepares a new creation, shows the one-time introduction,
// and saves or uploads the creation with its analytics events.
#include <functional>

#include "core/behavior.h"
#include "levels/sandbox_link.h"
#include "services/level_service_link.h"

class Level;
class Universe;
class NavigationFSM;
class SandboxUIFSM;
class BodyUIFSM;
class BodyEditor;
class TouchPolicy;
class UserInput;

class SandboxManager : public Singleton<SandboxManager>, public SandboxLink {
 public:
  using Callback = std::function<void(bool)>;

  Level* level = nullptr;
  Universe* universe = nullptr;
  NavigationFSM* navigationFSM = nullptr;
  SandboxUIFSM* sandboxUIFSM = nullptr;
  BodyUIFSM* bodyUIFSM = nullptr;
  BodyEditor* bodyEditor = nullptr;
  // The level-service client that stores and uploads creations.
  LevelServiceLink* network = nullptr;
  // The pointer slots, and what a touch means while the sandbox is open.
  UserInput* userInput = nullptr;
  TouchPolicy* touchPolicy = nullptr;

  void OpenSandbox(const Callback& callback) override;
  void SwitchToSandbox();
  void ResetSandbox() override;
  // Shows the editor's button (and, on a first visit, the introduction); touches edit until exit.
  void SandboxEntered() override;
  void SandboxExited() override;
  void ShowIntro();
  void SaveCreation(bool inPlace, Callback callback);
  void UploadCreation(Callback callback);
  // Whether a new body may join the sandbox's universe: a creation holds no more bodies than a stored
  // record may, or it could be saved but never read again. At the limit the player is told why.
  // Outside the sandbox there is no limit here.
  bool MayAddBody();

 private:
  void ValidateEditedBody();
  void Log(const char* event);

  // What a touch meant before the sandbox opened, given back when it closes.
  TouchPolicy* _outsideTouchPolicy = nullptr;
  bool _touchPolicyInstalled = false;
};
