#pragma once
// What the screen shows of the level being played: its number and name at the top with the launches
// so far against the solver's par, a restart button and, once the hint is offered, its bulb; and the
// end dialog's summary of the win (name, launches, par, best).
#include <memory>
#include <string>

#include "core/behavior.h"
#include "ui/buttons.h"
#include "ui/control.h"
#include "ui/overlay.h"
#include "ui/rich_text.h"

class Level;
class LevelHint;
class NavigationFSM;

// One line of text, cut with an ellipsis to its width, on an optional rounded backing. The cut text
// is kept until the text or the width changes: the HUD is drawn every frame.
class HudText : public ui::Control {
 public:
  HudText(float sizeDp, eng::Font font, eng::Color color) : sizeDp(sizeDp), font(font), color(color) {}
  float Measure(const ui::UIContext& ctx, float) override { return ctx.px(sizeDp * 1.4f); }
  void Draw(eng::DrawList& list, const ui::UIContext& ctx, int layer, float alpha) override;
  bool PointerDown(const ui::UIContext&, eng::Vec2) override { return false; }
  eng::Rect HitRect(const ui::UIContext&) const override { return {}; }

  void setText(const std::string& value);
  const std::string& text() const { return _text; }
  // The text as drawn at the last frame (cut to the width).
  const std::string& shownText() const { return _fitted; }

  float sizeDp;
  eng::Font font;
  eng::Color color;
  // 1 drawn, 0 given way (to what must be seen under it), in between while it fades.
  float presence = 1.0f;

 private:
  std::string _text;
  std::string _fitted;
  float _fittedWidth = -1.0f;
  float _fittedSize = -1.0f;
  float _fittedTextWidth = 0.0f;
};

class LevelHud : public Behavior {
 public:
  Level* level = nullptr;
  NavigationFSM* navigationFSM = nullptr;
  LevelHint* hint = nullptr;

  // Made in Awake, opened on the scene's UI root in Start.
  std::shared_ptr<ui::Overlay> overlay;
  std::shared_ptr<HudText> nameText;
  std::shared_ptr<HudText> launchesText;
  std::shared_ptr<ui::IconButton> restartButton;
  // The bulb says what it is: a bare icon would not name the hint.
  std::shared_ptr<ui::Button> hintButton;

  void Awake() override;
  void Start() override;
  void Update() override;

  // Whether the level's number and name are on the screen now.
  bool shown() const { return _shown; }

 private:
  void SetShown(size_t entry, bool shown);
  bool _shown = false;
  std::string _levelKey;
  int _launches = -1;
  int _par = -1;
  // The count's text is remade in kept room at each launch.
  std::string _pattern, _launchesLine;
  bool _hintOffered = false;
  float _hintAge = 0.0f;
  // The name and the launches fade out while the hint's ghost points under them, and back after.
  void GiveWayToTheGhost(float dt);
};

// The end dialog's header: the level's name, then its launches, par and best side by side, and a line
// on how the win compares with the solver's.
class LevelEndSummary : public ui::Control {
 public:
  // `best` and `previousBest` are 0 when there is none; `par` is 0 when the level has no par.
  LevelEndSummary(std::string name, int launches, int par, int best, int previousBest);
  float Measure(const ui::UIContext& ctx, float width) override;
  void Draw(eng::DrawList& list, const ui::UIContext& ctx, int layer, float alpha) override;
  bool PointerDown(const ui::UIContext&, eng::Vec2) override { return false; }
  eng::Rect HitRect(const ui::UIContext&) const override { return {}; }

  const std::string& name() const { return _name; }
  const std::string& verdict() const { return _verdict; }
  int launches() const { return _launches; }
  int par() const { return _par; }
  int best() const { return _best; }

 private:
  std::string _name;
  std::string _verdict;
  std::string _values[3];
  std::string _captions[3];
  int _columns = 0;
  int _launches, _par, _best;
  bool _good = false;
  ui::RichLayoutCache _verdictLayout;
};
