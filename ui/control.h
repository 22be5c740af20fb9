#pragma once
// The base of the kit's controls: laid out by their view, drawn into the draw list, taking the
// pointer that lands on them.
#include <memory>
#include <vector>

#include "engine/draw_list.h"
#include "ui/ui_context.h"

namespace ui {

class TextField;

class Control {
 public:
  virtual ~Control() = default;

  // Preferred height in pixels for a width in pixels.
  virtual float Measure(const UIContext& ctx, float width) = 0;
  // How much of its measured height the control can do without (a picture that may be drawn
  // smaller); a view short of room takes it from such controls before it makes its content scroll.
  virtual float HeightToGive(const UIContext& /*ctx*/, float /*measuredHeight*/) const { return 0.0f; }
  // Places the control (and its children) in screen pixels.
  virtual void Arrange(const UIContext& ctx, const eng::Rect& rect);
  virtual void Draw(eng::DrawList& list, const UIContext& ctx, int layer, float alpha) = 0;

  // Pointer: a control that returns true from PointerDown receives the moves and the release.
  // `canceled` is true when the press turned into a scroll or the view closed.
  virtual bool PointerDown(const UIContext& ctx, eng::Vec2 p);
  virtual void PointerMove(const UIContext& /*ctx*/, eng::Vec2 /*p*/) {}
  virtual void PointerUp(const UIContext& ctx, eng::Vec2 p, bool canceled);
  // The area that takes the pointer: the control grown to the 48 dp touch target.
  virtual eng::Rect HitRect(const UIContext& ctx) const;
  // A text field that wants the keyboard after a tap; others return null.
  virtual TextField* FocusTarget() { return nullptr; }
  // For views that walk the tree (focus, tests).
  virtual void Children(std::vector<Control*>& /*out*/) {}

  const eng::Rect& rect() const { return _rect; }
  bool pressed() const { return _pressed; }

  bool visible = true;
  bool interactable = true;
  // In a dialog wide enough for two columns the control stands to the right of the one before it,
  // the two sharing a row (a picture beside what it shows the result of, on a phone turned sideways).
  bool standsBeside = false;

 protected:
  virtual void OnClick() {}
  eng::Rect _rect;
  bool _pressed = false;
};

using ControlPtr = std::shared_ptr<Control>;

}  // namespace ui
