#pragma once
// The toolbar's add/edit button, and the small toolbar that shows or hides the mass and radius
// editors.
#include <memory>

#include "core/behavior.h"
#include "engine/event.h"

class BodyUIFSM;
class SandboxUIFSM;
namespace ui {
class View;
class IconButton;
}

class BodyCustomizeButton : public Behavior {
 public:
  // The button whose icon switches between add and edit; addIcon and editIcon are its two icons.
  std::shared_ptr<ui::IconButton> button;
  std::string addIcon = "add";
  std::string editIcon = "edit";
  BodyUIFSM* bodyUIFSM = nullptr;
  SandboxUIFSM* sandboxUIFSM = nullptr;

  void OnClicked();
  void Update() override;
};

class BodyNavigation : public Behavior {
 public:
  std::shared_ptr<ui::View> panel;
  std::shared_ptr<ui::View> addButton;
  std::shared_ptr<ui::View> massEditor;
  std::shared_ptr<ui::View> radiusEditor;

  eng::Event<BodyNavigation*> OnVisibleChanged;

  bool visible() const { return _visible; }
  void setVisible(bool value);
  void Show();
  void Hide();

 private:
  void HideEditors();
  bool _visible = false;
};
