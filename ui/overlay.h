#pragma once
// Controls placed freely on the screen.
#include <vector>

#include "ui/view.h"

namespace ui {

// Controls placed freely on the screen: each one anchored to a point of the screen (0..1) with an
// offset and a size in dp. Optional card background per entry.
class Overlay : public View {
 public:
  struct Entry {
    ControlPtr control;
    eng::Vec2 anchor{0.5f, 0.5f};  // point of the screen, 0..1
    eng::Vec2 pivot{0.5f, 0.5f};   // point of the control placed on the anchor, 0..1
    eng::Vec2 offsetDp;            // y down
    eng::Vec2 sizeDp{48.0f, 48.0f};
    float scale = 1.0f;            // about the pivot; 0 hides it
    float alpha = 1.0f;
  };
  explicit Overlay(Kind kind = Kind::Panel) : _kind(kind) {}
  Kind kind() const override { return _kind; }
  void Layout(const UIContext& ctx) override;
  void Draw(eng::DrawList& list, const UIContext& ctx, int layer) override;
  bool HitTest(const UIContext& ctx, eng::Vec2 p) const override;
  void PointerDown(const UIContext& ctx, int id, eng::Vec2 p) override;
  void Controls(std::vector<Control*>& out) override;

  Entry& Add(ControlPtr control);
  std::vector<Entry> entries;
  // A white card drawn behind all entries, around their union, with this padding; < 0: none.
  float cardPaddingDp = -1.0f;
  // Whole-screen fill under the entries (a mask); transparent: none.
  eng::Color fill{0, 0, 0, 0};
  bool fillBlocksInput = false;
  // Shifts every entry down by this many dp (panels slide with it); the show animation of the kit
  // fades the overlay unless animateAlpha is false.
  float offsetYDp = 0.0f;
  bool animateAlpha = true;
  // Toasts come up above the entries anchored to the screen's bottom edge while the overlay shows
  // (a screen whose main buttons sit there), not over them.
  bool toastsAbove = false;
  float toastFloor() const override;

 private:
  Kind _kind;
  eng::Rect _cardRect;
  bool _hasCard = false;
  // The top of the entries anchored to the bottom edge; < 0: none.
  float _bottomEntriesTop = -1.0f;
};

}  // namespace ui
