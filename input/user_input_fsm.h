#pragma once
// One pointer slot: slot i follows the i-th entry of the frame's touch list (or the mouse, for slot 0
// when there are no touches) and holds the body that pointer created or picked.
#include <array>
#include "core/fsm.h"
#include "engine/enum_names.h"
#include "engine/math.h"

class Body;
class UserInput;
class UserInputHoldToChangeSize;

// The states, in the order of FSM<T>::ChangeState(int).
enum class UserInputState : int { Start = 0, Dormant = 1, Began = 2, Active = 3 };
template <>
struct eng::EnumNames<UserInputState> {
  static constexpr std::array<const char*, 4> names{
      "Start", "Dormant", "Began", "Active"};
};

class UserInputFSM : public FSM<UserInputState> {
 public:
  using State = UserInputState;

  UserInput* userInput = nullptr;
  UserInputHoldToChangeSize* holdToChangeSize = nullptr;
  int idx = 0;

  Body* body() const { return _body; }
  void setBody(Body* value) { _body = value; }

  bool mouseInputActive() const;
  bool touchInputActive() const;
  // Screen pixels, z = 0.
  eng::Vec3 inputPosition() const;
  // World point under the pointer, z = 0.
  eng::Vec3 worldPosition() const;

  void HandleInputBegan();
  Body* Raycast(eng::Vec2 position) const;
  void CreateBody();

  void Start() override;
  void Update() override;

 protected:
  void BindStates() override;

 private:
  void Began_Enter();
  void Active_Enter();
  void Active_Update();
  void Active_Exit();
  bool PointerOverUI() const;
  // Lets go of a body that vanished (cleared, swallowed) while held, without launching it.
  void DropVanishedBody();

  Body* _body = nullptr;
};
