#pragma once
// Body editing in the sandbox: creating bodies from the template, or selecting and editing one.
// Touch input reads the state and writes selectedBody before switching to EditSelecting.
#include <array>
#include <memory>

#include "core/fsm.h"
#include "engine/enum_names.h"
#include "engine/scene.h"

class Body;
class BodyEditor;
class BodyMask;
class SandboxUIFSM;
namespace ui {
class View;
}

class Body;

// The states, in the order of FSM<T>::ChangeState(int).
enum class BodyUIState : int { Null = 0, Create = 1, EditSelecting = 2, EditSelected = 3 };
template <>
struct eng::EnumNames<BodyUIState> {
  static constexpr std::array<const char*, 4> names{
      "Null", "Create", "EditSelecting", "EditSelected"};
};

class BodyUIFSM : public FSM<BodyUIState> {
 public:
  using State = BodyUIState;
  using FSM<BodyUIState>::ChangeState;

  // The time scale while a moving body is held: the world nearly stops.
  static constexpr float kHoldTimeScale = 0.005f;
  static constexpr float kTimeEaseSeconds = 0.5f;

  BodyEditor* bodyEditor = nullptr;
  BodyMask* bodyMask = nullptr;
  SandboxUIFSM* sandboxUIFSM = nullptr;
  std::shared_ptr<ui::View> deleteUIButton;

  Body* selectedBody() const { return _selectedBody.get(); }
  void setSelectedBody(Body* body);

  void Start() override;

  // The preset list dialog; picking an item applies it and shows its description.
  void ShowPresets();
  // Applies preset `idx` to the edited body; an index outside the lists is refused (logged).
  bool SelectPreset(int idx);

 protected:
  void BindStates() override;

 private:
  void Create_Enter();
  void Create_Exit();
  void EditSelecting_Enter();
  void EditSelecting_Exit();
  void EditSelected_Exit();
  void EaseTimeScale(float target);

  eng::Ref<Body> _selectedBody;
};
