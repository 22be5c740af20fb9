#include "levels/level_hud.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "engine/log.h"
#include "engine/text.h"
#include "levels/level.h"
#include "levels/level_hint.h"
#include "levels/levels.h"
#include "levels/navigation_fsm.h"
#include "services/texts.h"
#include "ui/rich_text.h"
#include "ui/theme.h"
#include "ui/ui_root.h"

namespace {

// Entries of the HUD's overlay, in the order Awake adds them.
enum Entry : size_t { kName, kLaunches, kRestart, kHint };

eng::Color Faded(eng::Color c, float alpha) { return c.withAlpha(c.a * alpha); }

// The bulb pops in when the hint is first offered, and keeps a slow beat until it is tapped.
float BulbScale(float age) {
  const float pop = std::min(age / 0.35f, 1.0f);
  const float grow = pop < 1.0f ? 1.25f * std::sin(pop * 1.57f) : 1.0f;
  return grow + (pop >= 1.0f ? 0.06f * std::sin(age * 4.0f) : 0.0f);
}

}  // namespace

void HudText::setText(const std::string& value) {
  if (value == _text) return;
  _text = value;
  _fittedWidth = -1.0f;
}

void HudText::Draw(eng::DrawList& list, const ui::UIContext& ctx, int layer, float alpha) {
  alpha *= presence;
  if (!visible || _text.empty() || alpha <= 0.0f) return;
  const float size = ctx.px(sizeDp);
  if (_fittedWidth != _rect.width || _fittedSize != size) {
    const float room = std::max(1.0f, _rect.width - ctx.px(24));
    const float whole = eng::MeasureText(_text, size, font).width;
    // A text that fits is copied into the kept room: the count changes at every launch.
    if (whole <= room) {
      _fitted.assign(_text);
      _fittedTextWidth = whole;
    } else {
      _fitted = ui::Ellipsize(_text, size, font, room);
      _fittedTextWidth = eng::MeasureText(_fitted, size, font).width;
    }
    _fittedWidth = _rect.width;
    _fittedSize = size;
  }
  // A pale backing as wide as the text, so that trails and bodies under it do not blur it.
  const float textW = _fittedTextWidth;
  const float padX = ctx.px(12), padY = ctx.px(2);
  const eng::Vec2 c = _rect.center();
  const eng::Rect back{c.x - textW * 0.5f - padX, _rect.y - padY, textW + 2 * padX, _rect.height + 2 * padY};
  list.AddRect(back, back.height * 0.5f, Faded({0.98f, 0.98f, 0.98f, 0.82f}, alpha), layer);
  eng::TextStyle s;
  s.size = size;
  s.font = font;
  s.color = Faded(color, alpha);
  s.align = eng::TextAlign::Center;
  s.valign = eng::TextVAlign::Middle;
  s.layer = layer;
  list.AddText(_fitted, c, s);
}

void LevelHud::Awake() {
  Behavior::Awake();
  overlay = std::make_shared<ui::Overlay>(ui::View::Kind::Panel);
  overlay->destroyOnHide = false;
  nameText = std::make_shared<HudText>(16.0f, eng::Font::Medium, ui::colors::kTextPrimary);
  launchesText = std::make_shared<HudText>(13.0f, eng::Font::Regular, ui::colors::kTextSecondary);
  restartButton = std::make_shared<ui::IconButton>("replay", [this] {
    if (level) level->Restart();
  });
  restartButton->background = ui::colors::kSurface;
  restartButton->elevationDp = 2.0f;
  restartButton->color = {0, 0, 0, 0.70f};
  hintButton = std::make_shared<ui::Button>(GameText("level_hud_hint"), [this] {
    if (hint) hint->ShowFromStart();
  }, ui::Button::Style::Raised);
  hintButton->icon = "lightbulb";
  auto place = [this](ui::ControlPtr c, eng::Vec2 anchor, eng::Vec2 offset, eng::Vec2 size) {
    ui::Overlay::Entry& e = overlay->Add(std::move(c));
    e.anchor = e.pivot = anchor;
    e.offsetDp = offset;
    e.sizeDp = size;
    e.scale = 0.0f;
  };
  // Between the menu and home buttons at the top left and the camera at the top right.
  place(nameText, {0.5f, 0.0f}, {0, 18}, {200, 24});
  place(launchesText, {0.5f, 0.0f}, {0, 46}, {200, 20});
  // The bottom right corner, under the thumb, where no launch of a level starts.
  place(restartButton, {1.0f, 1.0f}, {-16, -16}, {48, 48});
  place(hintButton, {1.0f, 1.0f}, {-76, -22}, {104, 36});
}

void LevelHud::Start() {
  if (ui::UIRoot* root = ui::UIRoot::Of(scene())) {
    root->Open(overlay);
    overlay->Show();
  }
}

void LevelHud::SetShown(size_t entry, bool shown) {
  if (entry < overlay->entries.size()) overlay->entries[entry].scale = shown ? 1.0f : 0.0f;
}

void LevelHud::Update() {
  if (!overlay || !level || !navigationFSM) return;
  const NavigationState s = navigationFSM->state();
  // A level opened from a list, from its start until the end dialog goes: not the home universe,
  // the sandbox or the transition's fade.
  const bool playing = level->levels != nullptr && (s == NavigationState::Level || s == NavigationState::LevelComplete);
  _shown = playing;
  SetShown(kName, playing);
  SetShown(kLaunches, playing);
  SetShown(kRestart, playing && s == NavigationState::Level);
  const bool offered = playing && hint && hint->available() && !hint->shown() && !hint->holding();
  if (offered && !_hintOffered) {
    _hintAge = 0.0f;
    if (ui::UIRoot* root = ui::UIRoot::Of(scene())) root->ShowToast(GameText("level_hint_offer_toast"), 3.5f);
  }
  _hintOffered = offered;
  _hintAge += time().unscaledDeltaTime;
  GiveWayToTheGhost(time().unscaledDeltaTime);
  if (kHint < overlay->entries.size()) overlay->entries[kHint].scale = offered ? BulbScale(_hintAge) : 0.0f;
  if (!playing) {
    _levelKey.clear();
    return;
  }
  // Texts are made only when what they say changes.
  const std::string& key = level->id;
  if (key != _levelKey) {
    _levelKey = key;
    nameText->setText(level->displayName());
    _launches = _par = -1;
  }
  const int launches = level->launches(), par = level->par();
  if (launches != _launches || par != _par) {
    // The record is read from the store only when the count changes.
    const int best = level->bestLaunches();
    _launches = launches;
    _par = par;
    static const std::string kParBest = "level_hud_launches_par_best", kPar = "level_hud_launches_par",
                             kPlain = "level_hud_launches";
    GameTextInto(par > 0 && best > 0 ? kParBest : par > 0 ? kPar : kPlain, _pattern);
    char digits[3][16];
    std::string_view counts[3];
    const int values[3] = {launches, par, best};
    for (int i = 0; i < 3; ++i) {
      const auto written = std::to_chars(digits[i], digits[i] + sizeof digits[i], values[i]);
      counts[i] = std::string_view(digits[i], static_cast<size_t>(written.ptr - digits[i]));
    }
    // As many counts as the text is meant to show: a stray {1} in the plain text stays as written.
    eng::FormatTextInto(_launchesLine, _pattern, counts, par > 0 && best > 0 ? 3 : par > 0 ? 2 : 1);
    launchesText->setText(_launchesLine);
  }
}

void LevelHud::GiveWayToTheGhost(float dt) {
  // On a wide screen the solver's launch can start at the top, under the level's name: the player
  // must see where the finger goes down and where it lets go. The texts keep their place while they
  // fade: taken out of the layout, their boxes would go with them and they would come straight back.
  constexpr float kFadeOutSeconds = 0.15f, kFadeInSeconds = 0.3f, kReachDp = 16.0f;
  const ui::UIRoot* root = ui::UIRoot::Of(scene());
  const float reach = kReachDp * (root ? root->scaleFactor() : 1.0f);
  const bool ghost = hint && hint->shown();
  for (HudText* t : {nameText.get(), launchesText.get()}) {
    const eng::Rect& r = t->rect();
    auto under = [&](eng::Vec2 p) {
      return p.x > r.x - reach && p.x < r.right() + reach && p.y > r.y - reach && p.y < r.bottom() + reach;
    };
    const bool covering = ghost && r.width > 0.0f && (under(hint->ghost().start) || under(hint->ghost().finger));
    t->presence = covering ? std::max(0.0f, t->presence - dt / kFadeOutSeconds) : std::min(1.0f, t->presence + dt / kFadeInSeconds);
  }
}

LevelEndSummary::LevelEndSummary(std::string name, int launches, int par, int best, int previousBest)
    : _name(std::move(name)), _launches(launches), _par(par), _best(best) {
  _values[0] = std::to_string(launches);
  _captions[0] = GameText("level_end_launches");
  _columns = 1;
  if (par > 0) {
    _values[_columns] = std::to_string(par);
    _captions[_columns++] = GameText("level_end_par");
  }
  if (best > 0) {
    _values[_columns] = std::to_string(best);
    _captions[_columns++] = GameText("level_end_best");
  }
  const bool newBest = previousBest > 0 && launches < previousBest;
  if (par > 0 && launches < par) _verdict = GameText("level_end_under_par");
  else if (par > 0 && launches == par) _verdict = GameText("level_end_on_par");
  else if (newBest) _verdict = GameText("level_end_new_best");
  else if (par > 0) _verdict = GameTextFormat("level_end_over_par", std::to_string(par));
  else _verdict = GameTextFormat("level_end_no_par", std::to_string(launches));
  _good = par > 0 ? launches <= par : newBest;
}

float LevelEndSummary::Measure(const ui::UIContext& ctx, float width) {
  const float verdict = _verdictLayout.Get(_verdict, ctx.px(14), eng::Font::Regular, std::max(1.0f, width)).height;
  return ctx.px(30) + ctx.px(62) + verdict + ctx.px(14);
}

void LevelEndSummary::Draw(eng::DrawList& list, const ui::UIContext& ctx, int layer, float alpha) {
  const eng::Rect& r = _rect;
  eng::TextStyle s;
  s.layer = layer;
  s.valign = eng::TextVAlign::Middle;
  s.align = eng::TextAlign::Left;
  s.size = ctx.px(18);
  s.font = eng::Font::Medium;
  s.color = Faded(ui::colors::kTextPrimary, alpha);
  list.AddText(_name, {r.x, r.y + ctx.px(12)}, s);
  // The counts in tinted boxes, the launches first: accent when on or under par.
  const float gap = ctx.px(8);
  const float boxW = (r.width - gap * static_cast<float>(_columns - 1)) / static_cast<float>(std::max(_columns, 1));
  const float top = r.y + ctx.px(30);
  for (int i = 0; i < _columns; ++i) {
    const eng::Rect box{r.x + static_cast<float>(i) * (boxW + gap), top, boxW, ctx.px(54)};
    const bool lead = i == 0;
    const eng::Color tint = lead && _good ? ui::colors::kAccent.withAlpha(0.12f) : eng::Color{0, 0, 0, 0.05f};
    list.AddRect(box, ctx.px(6), Faded(tint, alpha), layer);
    s.align = eng::TextAlign::Center;
    s.size = ctx.px(24);
    s.font = eng::Font::Medium;
    s.color = Faded(lead && _good ? ui::colors::kAccent : ui::colors::kTextPrimary, alpha);
    list.AddText(_values[i], {box.center().x, box.y + ctx.px(21)}, s);
    s.size = ctx.px(11);
    s.font = eng::Font::Medium;
    s.color = Faded(ui::colors::kTextSecondary, alpha);
    list.AddText(_captions[i], {box.center().x, box.y + ctx.px(43)}, s);
  }
  const ui::RichLayout& verdict = _verdictLayout.Get(_verdict, ctx.px(14), eng::Font::Regular, std::max(1.0f, r.width));
  ui::DrawRichText(list, verdict, {r.x, top + ctx.px(62)}, r.width, ctx.px(14), eng::Font::Regular,
                   _good ? ui::colors::kAccent : ui::colors::kTextSecondary, eng::TextAlign::Left, layer, alpha);
}
