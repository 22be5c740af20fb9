#pragma once
// The side menu.
#include <string>
#include <vector>

#include "ui/view.h"

namespace ui {

// The side menu: slides from the left edge over a scrim; a header, then its controls (usually one
// TabView). Kept when closed.
class NavigationDrawer : public View {
 public:
  NavigationDrawer();
  Kind kind() const override { return Kind::Drawer; }
  void Layout(const UIContext& ctx) override;
  void Draw(eng::DrawList& list, const UIContext& ctx, int layer) override;
  bool HitTest(const UIContext& ctx, eng::Vec2 p) const override;
  void PointerDown(const UIContext& ctx, int id, eng::Vec2 p) override;
  void Controls(std::vector<Control*>& out) override;

  void Open() { Show(); }
  void Close() { Hide(); }
  // Open, or opening.
  bool isPanelOpen() const { return isShownOrShowing(); }

  std::string headerTitle;
  std::string headerSubtitle;
  std::vector<ControlPtr> controls;
  const eng::Rect& panel() const { return _panel; }

 private:
  eng::Rect _panel;
};

}  // namespace ui
