#pragma once
// The home screen over the home universe, and the handlers of its buttons.
#include <memory>

#include "core/behavior.h"

namespace ui {
class Overlay;
class Dialog;
}  // namespace ui
class Level;
class NavigationFSM;

class Home : public Behavior {
 public:
  Level* level = nullptr;
  NavigationFSM* navigationFSM = nullptr;
  // The home screen's panel of buttons; shown while this object is active.
  std::shared_ptr<ui::Overlay> panel;

  bool visible() const;
  void setVisible(bool value);

  void Load();
  void OnEnable() override;
  void OnDisable() override;

  void OnHomeButton();
  void OnCreateButton();
  void OnRandomButton();
  void OnSettingsButton();
  void OnAboutButton();

  std::shared_ptr<ui::Dialog> lastDialog() const { return _lastDialog.lock(); }

 private:
  std::weak_ptr<ui::Dialog> _lastDialog;
};
