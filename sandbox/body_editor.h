#pragma once
// The handlers behind the body panels. They act on the edited body: the selected body when there is
// one, otherwise the factory's template, so the same panels set up the next new body or change one.
#include <functional>
#include <memory>
#include <string>

#include "core/behavior.h"
#include "engine/event.h"
#include "engine/scene.h"

class Body;
class BodyFactory;
namespace ui {
class Control;
}

class BodyEditor : public Behavior {
 public:
  BodyFactory* bodyFactory = nullptr;
  // Whether the sandbox is on screen (unset: always): the factory also spawns a level's planets,
  // whose template is the level's and keeps its colour.
  std::function<bool()> sandboxOpen;
  std::shared_ptr<ui::Control> deleteButton;

  // Raised after every change of the edited body or of which body is edited, so panels can refresh.
  eng::Event<> OnEdited;

  Body* body() const;
  float mass() const;
  float radius() const;
  float effect() const;
  int type() const;
  std::string description() const;
  bool fixedPosition() const;
  int goal() const;
  bool isTemplate() const;

  Body* selectedBody() const { return _selectedBody.get(); }
  void setSelectedBody(Body* body);
  bool randomColor() const { return _randomColor; }
  void setRandomColor(bool value);

  void OnTypeChanged(int type);
  void OnFixedPositionChanged(bool value);
  void OnMassChanged(float value);
  void OnRadiusChanged(float value);
  void OnGravityChanged(float value);
  void OnGoalChanged(float value);
  // The colour panel's swatch: the edited body takes palette colour `index` (black holes stay black).
  void OnColorChanged(int index);
  void OnDestroyClicked();

  void UpdateUI();
  void UpdateColor();

  // The template's starting values for the sandbox. Run once when the editor is set up, before the
  // first frame: a level opened before the first frame (a new player's level 1) loads its own
  // template over them, and must not find it reset afterwards.
  void PrepareTemplate();

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

 private:
  // The scene sets the factory after the editor is enabled, so listening starts once both are there.
  void Listen();
  void OnSpawned();

  eng::Ref<Body> _selectedBody;
  bool _randomColor = true;
  bool _listening = false;
};
