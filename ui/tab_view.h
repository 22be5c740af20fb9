#pragma once
// Pages behind a row of tabs.
#include <string>
#include <vector>

#include "ui/control.h"
#include "ui/fling.h"

namespace ui {

// Tabs 48 dp tall with an underline under the current one, over the current page's controls.
class TabView : public Control {
 public:
  struct Page {
    std::string title;
    std::vector<ControlPtr> controls;
  };

  float Measure(const UIContext& ctx, float width) override;
  void Arrange(const UIContext& ctx, const eng::Rect& rect) override;
  void Draw(eng::DrawList& list, const UIContext& ctx, int layer, float alpha) override;
  bool PointerDown(const UIContext& ctx, eng::Vec2 p) override;
  void PointerMove(const UIContext& ctx, eng::Vec2 p) override;
  void PointerUp(const UIContext& ctx, eng::Vec2 p, bool canceled) override;
  eng::Rect HitRect(const UIContext&) const override { return _rect; }
  void Children(std::vector<Control*>& out) override;

  int AddPage(std::string title);
  Page* page(int index);
  int pageCount() const { return static_cast<int>(_pages.size()); }
  int currentPage() const { return _current; }
  // Out-of-range pages are refused (false, logged).
  bool setPage(int index);
  std::function<void(int)> onPageChanged;

 private:
  std::vector<Page> _pages;
  int _current = 0;
  float _scroll = 0.0f;
  float _contentHeight = 0.0f;
  // The press being tracked: a tab, a control of the page, or a scroll of the page.
  int _pressedTab = -1;
  Control* _pressedControl = nullptr;
  bool _scrolling = false;
  eng::Vec2 _downAt;
  eng::Vec2 _last;
  Fling _fling;
};

}  // namespace ui
