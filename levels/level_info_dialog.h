#pragma once
// The header part of a creation's info dialog: keeps the dialog's title and body in step with the
// live level, and offers the favourite heart (with the count) for public creations.
#include <memory>
#include <string>

#include "ui/buttons.h"
#include "ui/control.h"
#include "ui/dialog.h"
#include "ui/label.h"
#include "ui/ui_context.h"

class Level;

class LevelInfoDialog : public ui::Control {
 public:
  LevelInfoDialog();

  // The level shown and the dialog whose title and body this part writes; set by the level controller.
  Level* level = nullptr;
  ui::Dialog* dialog = nullptr;
  std::shared_ptr<ui::IconButton> favoriteButton;
  std::shared_ptr<ui::Label> favoriteText;

  // Writes the title, the body, the heart and the count from the level; the dialog runs it on every
  // layout, so the icon follows a toggle on the next frame.
  void UpdateFromLevel();
  // The heart's press: flips the mark, stores it and tells the service through NetworkManager.
  void ToggleFavorite();

  // The dialog's texts for a level's optional fields, with the placeholders of empty ones.
  static std::string TitleText(const Level& level);
  static std::string BodyText(const Level& level);

  float Measure(const ui::UIContext& ctx, float width) override;
  void Arrange(const ui::UIContext& ctx, const eng::Rect& rect) override;
  void Draw(eng::DrawList& list, const ui::UIContext& ctx, int layer, float alpha) override;
  bool PointerDown(const ui::UIContext& ctx, eng::Vec2 p) override;
  void PointerUp(const ui::UIContext& ctx, eng::Vec2 p, bool canceled) override;
  eng::Rect HitRect(const ui::UIContext& ctx) const override;
  void Children(std::vector<ui::Control*>& out) override;

 private:
  bool Shown() const;
  bool _buttonPressed = false;
};
