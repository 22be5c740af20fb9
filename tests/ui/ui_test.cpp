#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/text.h"
#include "ui/rich_text.h"
#include "ui/ui_root.h"
#include "ui/fling.h"
#include "ui/navigation_drawer.h"
#include "ui/slider.h"
#include "ui/switch.h"
#include "ui/tab_view.h"

namespace {

using eng::Vec2;

// ---------------------------------------------------------------------------------------------
// Rich text

struct SpanCase {
  const char* name;
  const char* input;
  std::vector<std::pair<std::string, std::string>> spans;  // text, "#RRGGBB" or "" for the base colour
};

std::string HexOf(const ui::RichSpan& s) { return s.colored ? eng::Color::Hex("#000000") == s.color ? "#000000" : [&] {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", static_cast<int>(s.color.r * 255.0f + 0.5f),
                static_cast<int>(s.color.g * 255.0f + 0.5f), static_cast<int>(s.color.b * 255.0f + 0.5f));
  return std::string(buf);
}() : ""; }

TEST(RichText, ParsesTheColourTagAndKeepsEverythingElseLiteral) {
  const SpanCase cases[] = {
      {"plain", "Hello", {{"Hello", ""}}},
      {"empty", "", {}},
      {"tag", "Press <color=#0288D1>START</color> now", {{"Press ", ""}, {"START", "#0288D1"}, {" now", ""}}},
      {"whole", "<color=#0288D1>NEXT LEVEL</color>", {{"NEXT LEVEL", "#0288D1"}}},
      {"alpha", "<color=#FF000080>x</color>", {{"x", "#FF0000"}}},
      {"nested", "<color=#FF0000>a<color=#00FF00>b</color>c</color>", {{"a", "#FF0000"}, {"b", "#00FF00"}, {"c", "#FF0000"}}},
      {"unclosed", "<color=#FF0000>open", {{"<color=#FF0000>open", ""}}},
      {"unclosed inner", "<color=#FF0000>a<color=#00FF00>b</color>",
       {{"<color=#FF0000>a", ""}, {"b", "#00FF00"}}},
      {"bad colour", "<color=#GG0000>x</color>", {{"<color=#GG0000>x</color>", ""}}},
      {"short colour", "<color=#FFF>x</color>", {{"<color=#FFF>x</color>", ""}}},
      {"named colour", "<color=red>x</color>", {{"<color=red>x</color>", ""}}},
      {"unknown tag", "<b>bold</b>", {{"<b>bold</b>", ""}}},
      {"stray close", "a</color>b", {{"a</color>b", ""}}},
      {"no end", "a <color=#FF0000", {{"a <color=#FF0000", ""}}},
      {"lone bracket", "1 < 2", {{"1 < 2", ""}}},
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ui::RichSpan> spans = ui::ParseRichText(c.input);
    ASSERT_EQ(spans.size(), c.spans.size());
    for (size_t i = 0; i < spans.size(); ++i) {
      EXPECT_EQ(spans[i].text, c.spans[i].first);
      EXPECT_EQ(HexOf(spans[i]), c.spans[i].second);
    }
  }
  EXPECT_EQ(ui::PlainText("Press <color=#0288D1>START</color>"), "Press START");
}

TEST(RichText, WrapsWithinTheWidthEvenForLongWordsAndEmoji) {
  eng::InitText();
  const std::string texts[] = {
      "Send two planets once round the black hole. Press <color=#0288D1>START</color> when ready.",
      "Averyveryverylongwordwithoutanyspacesthatcannotfitonanyline",
      "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
      "<color=#FF0000>red</color><color=#00FF00>green</color>glued",
      // Arabic and Hebrew titles, the second with a long word that has to be cut.
      "\xD9\x85\xD8\xAF\xD8\xA7\xD8\xB1 \xD8\xA7\xD9\x84\xD9\x83\xD9\x88\xD8\xA7\xD9\x83\xD8\xA8 "
      "\xD9\x85\xD8\xAF\xD8\xA7\xD8\xB1 \xD8\xA7\xD9\x84\xD9\x83\xD9\x88\xD8\xA7\xD9\x83\xD8\xA8",
      "\xD7\x9E\xD7\xA1\xD7\x9C\xD7\x95\xD7\x9C\xD7\x9E\xD7\xA1\xD7\x9C\xD7\x95\xD7\x9C\xD7\x9E\xD7\xA1"
      "\xD7\x9C\xD7\x95\xD7\x9C\xD7\x9E\xD7\xA1\xD7\x9C\xD7\x95\xD7\x9C 3",
  };
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    const float wrap = 80.0f;
    ui::RichLayout layout = ui::LayoutRichText(t, 16.0f, eng::Font::Regular, wrap);
    ASSERT_FALSE(layout.lines.empty());
    std::string joined;
    for (const ui::RichLine& line : layout.lines) {
      EXPECT_LE(line.width, wrap + 0.5f);
      for (const ui::RichRun& run : line.runs) {
        joined += run.text;
        EXPECT_LE(eng::MeasureText(run.text, 16.0f).width, wrap + 1.0f);
      }
    }
    // Nothing is lost: the wrapped text has every non-space character of the plain text.
    std::string plain = ui::PlainText(t);
    std::erase(plain, ' ');
    std::erase(joined, ' ');
    EXPECT_EQ(joined, plain);
  }
  EXPECT_EQ(ui::LayoutRichText("one\ntwo\n\nfour", 16.0f, eng::Font::Regular, 0.0f).lines.size(), 4u);
}

TEST(RichText, ALineThatReadsFromTheRightPlacesItsRunsFromTheRight) {
  eng::InitText();
  // "orbit" in Hebrew, then a coloured word: read first, so seen rightmost.
  const char* text = "\xD7\x9E\xD7\xA1\xD7\x9C\xD7\x95\xD7\x9C <color=#0288D1>\xD7\x9E\xD7\xA1</color>";
  ui::RichLayout layout = ui::LayoutRichText(text, 16.0f, eng::Font::Regular, 0.0f);
  ASSERT_EQ(layout.lines.size(), 1u);
  const ui::RichLine& line = layout.lines[0];
  ASSERT_EQ(line.runs.size(), 2u);
  EXPECT_TRUE(line.rtl);
  EXPECT_GT(line.runs[0].x, line.runs[1].x);
  EXPECT_NEAR(line.runs[1].x, 0.0f, 0.5f);
  EXPECT_LE(line.runs[0].x + line.runs[0].width, line.width + 0.5f);
  EXPECT_FALSE(ui::LayoutRichText("Press <color=#0288D1>START</color>", 16.0f, eng::Font::Regular, 0.0f).lines[0].rtl);
}

// A view's kept layout, fed one text after another as a view's text changes (a count going up, a
// message replaced by one that wraps or is coloured and back), is every time the layout of that
// text made afresh: the plain one-line texts it lays out in the room of the last one included.
TEST(RichText, AKeptLayoutIsTheFreshLayoutOfEachTextInTurn) {
  eng::InitText();
  const struct {
    const char* text;
    float wrap;
  } turns[] = {
      {"Level complete! Planets launched: 3", 300.0f},
      {"Level complete! Planets launched: 12", 300.0f},
      {"Level complete! Planets launched: 12", 120.0f},  // too narrow now: two lines
      {"Level complete! Planets launched: 7", 300.0f},
      {"Press <color=#0288D1>START</color> when ready", 300.0f},
      {"Nice! Your planet is in orbit.", 0.0f},
      {"two  spaces kept as they read", 300.0f},
      {" leading space", 300.0f},
      {"Averyveryverylongwordwithoutanyspaces", 60.0f},
      {"one\ntwo", 300.0f},
      {"\xD7\x9E\xD7\xA1\xD7\x9C\xD7\x95\xD7\x9C 3", 300.0f},
      {"1 < 2", 300.0f},
      {"x", 300.0f},
      {"", 300.0f},
      {"Level complete! Planets launched: 100", 300.0f},
  };
  ui::RichLayoutCache cache;
  for (const auto& turn : turns) {
    SCOPED_TRACE(turn.text);
    const ui::RichLayout& kept = cache.Get(turn.text, 14.0f, eng::Font::Regular, turn.wrap);
    const ui::RichLayout fresh = ui::LayoutRichText(turn.text, 14.0f, eng::Font::Regular, turn.wrap);
    EXPECT_EQ(kept.width, fresh.width);
    EXPECT_EQ(kept.height, fresh.height);
    EXPECT_EQ(kept.lineHeight, fresh.lineHeight);
    ASSERT_EQ(kept.lines.size(), fresh.lines.size());
    for (size_t i = 0; i < kept.lines.size(); ++i) {
      const ui::RichLine &a = kept.lines[i], &b = fresh.lines[i];
      EXPECT_EQ(a.width, b.width) << "line " << i;
      EXPECT_EQ(a.rtl, b.rtl) << "line " << i;
      ASSERT_EQ(a.runs.size(), b.runs.size()) << "line " << i;
      for (size_t r = 0; r < a.runs.size(); ++r) {
        EXPECT_EQ(a.runs[r].text, b.runs[r].text);
        EXPECT_EQ(a.runs[r].x, b.runs[r].x);
        EXPECT_EQ(a.runs[r].width, b.runs[r].width);
        EXPECT_EQ(a.runs[r].colored, b.runs[r].colored);
        EXPECT_EQ(a.runs[r].color, b.runs[r].color);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The UI root in a scene

class UIRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    eng::InitText();
    scene.MakeCurrent();
    root = scene.CreateObject("UI")->AddComponent<ui::UIRoot>();
    root->setScreenSize(540, 960);
    root->setScaleFactor(1.5f);
    root->setInput(&input);
  }

  void Frame(float dt = 1.0f / 60.0f) {
    scene.Tick(dt);
    input.BeginFrame();
  }
  void Wait(float seconds) {
    for (float t = 0; t < seconds; t += 1.0f / 60.0f) Frame();
  }
  void Tap(Vec2 p, int finger = 0) {
    input.FingerDown(finger, p.x, p.y);
    Frame();
    input.FingerUp(finger, p.x, p.y);
    Frame();
  }

  eng::Input input;  // outlives the scene, whose root unhooks itself from it
  eng::Scene scene;
  ui::UIRoot* root = nullptr;
};

TEST_F(UIRootTest, ScrimTapClosesANonModalDialogAfterItsHideAndNeverAModalOne) {
  for (bool modal : {false, true}) {
    SCOPED_TRACE(modal ? "modal" : "non-modal");
    int backgroundTaps = 0;
    auto d = root->ShowAlert("Body", "OK", nullptr, "Title");
    d->modal = modal;
    d->onBackgroundTap = [&] {
      ++backgroundTaps;
      EXPECT_FALSE(d->isOpen());  // the hide is over when it runs
    };
    Wait(0.6f);
    ASSERT_EQ(d->phase(), ui::View::Phase::Shown);
    Tap({20, 20});
    Wait(0.6f);
    EXPECT_EQ(d->isOpen(), modal);
    EXPECT_EQ(backgroundTaps, modal ? 0 : 1);
    // A tap on the card itself (not on a button) never closes either kind.
    if (modal) {
      Tap({d->card().center().x, d->card().y + 5});
      Wait(0.6f);
      EXPECT_TRUE(d->isOpen());
      d->Hide();
      Wait(0.6f);
    }
  }
}

TEST_F(UIRootTest, ButtonCallbacksRunOnceWhenTheHideAnimationIsOver) {
  int yes = 0, no = 0;
  auto d = root->ShowAlert("Body", "Yes", [&] { ++yes; }, "Title", "info", "No", [&] { ++no; });
  Wait(0.6f);
  const Vec2 button = d->affirmativeButton()->rect().center();
  input.FingerDown(0, button.x, button.y);
  Frame();
  input.FingerUp(0, button.x, button.y);
  Frame();
  EXPECT_EQ(d->phase(), ui::View::Phase::Hiding);
  EXPECT_EQ(yes, 0);
  // A second tap while hiding (on the other button) does nothing.
  const Vec2 other = d->dismissiveButton()->rect().center();
  Tap(other);
  Wait(0.3f);
  EXPECT_EQ(yes, 0);
  Wait(0.3f);
  EXPECT_EQ(yes, 1);
  EXPECT_EQ(no, 0);
  EXPECT_FALSE(d->isOpen());
  Wait(1.0f);
  EXPECT_EQ(yes, 1);
}

TEST_F(UIRootTest, ListDialogReportsTheClickedItemIndex) {
  std::vector<int> clicks;
  auto d = root->ShowSimpleList({{"Zero", "home"}, {"One", "brush"}, {"Two", "flag"}}, [&](int i) { clicks.push_back(i); },
                                "Pick", "info");
  Wait(0.6f);
  ASSERT_EQ(d->itemCount(), 3);
  Tap(d->item(2)->rect().center());
  Wait(0.6f);
  EXPECT_EQ(clicks, std::vector<int>{2});
  EXPECT_FALSE(d->isOpen());
}

// A list longer than the screen: modal, so that a tap beside the card is not taken for a choice.
class ScrollingListTest : public UIRootTest {
 protected:
  std::shared_ptr<ui::Dialog> ShowList(int count, Vec2 screen = {960, 540}) {
    root->setScreenSize(screen.x, screen.y);
    std::vector<ui::Dialog::Option> options;
    for (int i = 0; i < count; ++i) options.push_back({"Item " + std::to_string(i), "lens", {}});
    auto d = root->ShowSimpleList(std::move(options), [this](int i) { clicks.push_back(i); }, "Pick a body", "menu");
    d->modal = true;
    Wait(0.6f);
    return d;
  }
  // A finger put down at `from` and moved by `dy` in `steps` frames, then lifted where it is: at
  // once (a flick), or after holding still for a moment (a drag that leaves the list at rest).
  void Drag(Vec2 from, float dy, bool holdBeforeLifting = true, int steps = 20) {
    input.FingerDown(0, from.x, from.y);
    Frame();
    for (int k = 1; k <= steps; ++k) {
      input.FingerMove(0, from.x, from.y + dy * static_cast<float>(k) / static_cast<float>(steps));
      Frame();
    }
    if (holdBeforeLifting) Wait(0.2f);
    input.FingerUp(0);
    Frame();
  }
  int ItemAt(ui::Dialog& d, Vec2 p) {
    for (int i = 0; i < d.itemCount(); ++i)
      if (d.item(i)->rect().Contains(p)) return i;
    return -1;
  }

  std::vector<int> clicks;
};

TEST_F(ScrollingListTest, KeepsWithinTheScreenAndScrollsOnlyWhenItsItemsDoNotFit) {
  struct Case {
    const char* name;
    Vec2 screen;
    int items;
    bool overflows;
  };
  const Case cases[] = {
      {"landscape, nine", {960, 540}, 9, true},
      {"landscape, three", {960, 540}, 3, false},
      {"portrait, nine", {540, 960}, 9, false},
      {"portrait, forty", {540, 960}, 40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clicks.clear();
    auto d = ShowList(c.items, c.screen);
    const float margin = 16.0f * 1.5f;
    EXPECT_GE(d->card().y, margin - 1.0f);
    EXPECT_LE(d->card().bottom(), c.screen.y - margin + 1.0f);
    EXPECT_EQ(d->maxScroll() > 0.0f, c.overflows);
    const eng::Rect area = d->scrollArea();
    const float firstTop = d->item(0)->rect().y;
    const float lastBottom = d->item(c.items - 1)->rect().bottom();
    EXPECT_EQ(lastBottom <= area.bottom() + 0.5f, !c.overflows);

    // Far beyond the end either way, the list stops with its last item, then its first, in view.
    Drag(d->item(0)->rect().center(), -5000.0f);
    EXPECT_FLOAT_EQ(d->scrollOffset(), d->maxScroll());
    const eng::Rect last = d->item(c.items - 1)->rect();
    EXPECT_LE(last.bottom(), area.bottom() + 0.5f);
    EXPECT_GE(last.bottom(), area.bottom() - 16.0f * 1.5f);
    Drag(area.center(), 5000.0f);
    EXPECT_FLOAT_EQ(d->scrollOffset(), 0.0f);
    EXPECT_FLOAT_EQ(d->item(0)->rect().y, firstTop);
    // Neither release chose anything; the card and the list's frame stay where they were.
    EXPECT_TRUE(clicks.empty());
    EXPECT_EQ(d->phase(), ui::View::Phase::Shown);
    EXPECT_FLOAT_EQ(d->scrollArea().y, area.y);

    // The wheel scrolls about a row a notch, within the same ends.
    const Vec2 mouse = area.center();
    input.MouseMove(mouse.x, mouse.y);
    input.MouseWheel(0.0f, -1.0f);
    Frame();
    EXPECT_FLOAT_EQ(d->scrollOffset(), std::min(48.0f * 1.5f, d->maxScroll()));
    input.MouseWheel(0.0f, 50.0f);
    Frame();
    EXPECT_FLOAT_EQ(d->scrollOffset(), 0.0f);

    d->Hide();
    Wait(0.6f);
  }
}

TEST_F(ScrollingListTest, TapAfterScrollingPicksTheItemUnderTheFingerAndNoHiddenOne) {
  auto d = ShowList(20);
  const eng::Rect area = d->scrollArea();
  // Scrolled just so far that the first item is wholly above the list, under the title. The
  // content follows the finger, so the pressed item is still under it when it lifts: only the
  // drag's cancel keeps that release from choosing it.
  Drag(area.center(), -(d->item(0)->rect().bottom() - area.y + 20.0f));
  EXPECT_TRUE(clicks.empty());
  EXPECT_GT(d->scrollOffset(), 0.0f);
  const eng::Rect first = d->item(0)->rect();
  ASSERT_LE(first.bottom(), area.y);
  ASSERT_TRUE(d->card().Contains(first.center()));
  Tap(first.center());
  Wait(0.6f);
  EXPECT_TRUE(clicks.empty());
  EXPECT_EQ(d->phase(), ui::View::Phase::Shown);

  // What is drawn of the items is cut to the list, and items out of it are not drawn at all.
  eng::DrawList list;
  scene.Draw(list);
  int itemTexts = 0;
  for (const auto& t : list.texts()) {
    const std::string text(list.TextOf(t));
    if (text.rfind("Item ", 0) != 0) continue;
    ++itemTexts;
    EXPECT_NE(text, "Item 0");
    ASSERT_GE(t.clip, 0) << text;
    const eng::Rect clip = list.clipRects()[static_cast<size_t>(t.clip)];
    EXPECT_FLOAT_EQ(clip.y, area.y);
    EXPECT_FLOAT_EQ(clip.bottom(), area.bottom());
  }
  EXPECT_GT(itemTexts, 3);

  const Vec2 p{area.center().x, area.y + area.height * 0.7f};
  const int under = ItemAt(*d, p);
  ASSERT_GT(under, 1);
  Tap(p);
  Wait(0.6f);
  EXPECT_EQ(clicks, std::vector<int>{under});
  EXPECT_FALSE(d->isOpen());
}

TEST_F(ScrollingListTest, AFlickCoastsToRestAndATouchStopsItWithoutPicking) {
  auto d = ShowList(40);
  const eng::Rect area = d->scrollArea();
  // A quick flick upwards: the list goes on after the finger lifts, ever slower, and comes to rest
  // within its ends.
  Drag({area.center().x, area.bottom() - 10}, -120.0f, false, 4);
  const float atLift = d->scrollOffset();
  Wait(0.1f);
  const float early = d->scrollOffset() - atLift;
  EXPECT_GT(early, 20.0f);
  Wait(0.1f);
  const float later = d->scrollOffset() - atLift - early;
  EXPECT_GT(later, 0.0f);
  EXPECT_LT(later, early);
  Wait(2.0f);
  const float rest = d->scrollOffset();
  Wait(0.3f);
  EXPECT_EQ(d->scrollOffset(), rest);
  EXPECT_LE(rest, d->maxScroll());

  // Flicked again, then touched while it coasts: it stops under the finger and nothing is picked.
  Drag({area.center().x, area.bottom() - 10}, -120.0f, false, 4);
  Wait(0.05f);
  Tap(area.center());
  const float stopped = d->scrollOffset();
  Wait(0.5f);
  EXPECT_NEAR(d->scrollOffset(), stopped, 0.5f);
  EXPECT_TRUE(clicks.empty());
  EXPECT_EQ(d->phase(), ui::View::Phase::Shown);

  // A flick past the top end stops there.
  Drag({area.center().x, area.y + 10}, 300.0f, false, 4);
  Wait(2.0f);
  EXPECT_EQ(d->scrollOffset(), 0.0f);
}

TEST(Fling, CoastsTheSameDistanceAtAnyFrameRate) {
  const float fps[] = {30.0f, 60.0f, 144.0f};
  float distance[3] = {};
  for (int i = 0; i < 3; ++i) {
    ui::Fling f;
    f.Begin(0.0);
    for (int k = 1; k <= 5; ++k) f.Track(-20.0f, k * 0.016);  // about 1250 px/s
    f.Release(5 * 0.016);
    double t = 5 * 0.016;
    for (int k = 0; k < static_cast<int>(3.0f * fps[i]); ++k) distance[i] += f.Step(t += 1.0 / fps[i]);
    EXPECT_FALSE(f.coasting());
  }
  EXPECT_LT(distance[0], -300.0f);
  EXPECT_NEAR(distance[0], distance[1], 1.0f);
  EXPECT_NEAR(distance[2], distance[1], 1.0f);
  // A finger that held still before lifting throws nothing.
  ui::Fling held;
  held.Begin(0.0);
  held.Track(-20.0f, 0.016);
  held.Release(0.5);
  EXPECT_FALSE(held.coasting());
  EXPECT_EQ(held.Step(0.6), 0.0f);
}

// A toast coming back during play (the tutorial's praise after every orbit) is the same view shown
// again, with its text still laid out, rather than a new one; one still up is replaced by a new one.
TEST_F(UIRootTest, AToastThatHasGoneIsShownAgainRatherThanMadeAnew) {
  eng::DrawList list;
  auto first = root->ShowToast("Well done", 1.0f);
  scene.Draw(list);
  Wait(3.0f);
  ASSERT_FALSE(first->isOpen());
  const ui::Toast* firstView = first.get();
  first.reset();
  auto again = root->ShowToast("Well done", 1.0f);
  scene.Draw(list);
  EXPECT_EQ(again.get(), firstView);
  EXPECT_TRUE(again->isOpen());
  auto replacing = root->ShowToast("Again", 1.0f);
  EXPECT_NE(replacing.get(), again.get()) << "the one still held by its caller is not taken over";
  EXPECT_FALSE(again->isOpen());
  EXPECT_EQ(replacing->text, "Again");
}

// A screen lays out a toast it will show later as it opens; the toast shown then is that one, its
// place already found before the frame draws it. Preparing while a toast is up leaves that one alone.
TEST_F(UIRootTest, APreparedToastIsTheOneShownAndComesLaidOut) {
  root->PrepareToast("Your first orbit!");
  auto shown = root->ShowToast("Your first orbit!", 1.0f);
  EXPECT_GT(shown->box().width, 0.0f);
  EXPECT_GT(shown->box().height, 0.0f);
  root->PrepareToast("Another");
  EXPECT_EQ(shown->text, "Your first orbit!");
  EXPECT_TRUE(shown->isOpen());
}

TEST_F(UIRootTest, ASecondSnackbarReplacesTheFirst) {
  int firstActions = 0, secondActions = 0, firstHidden = 0;
  auto first = root->ShowSnackbar("First", 100000.0f, "Undo", [&] { ++firstActions; });
  first->onHidden = [&] { ++firstHidden; };
  Wait(0.6f);
  auto second = root->ShowSnackbar("Second", 100000.0f, "Next", [&] { ++secondActions; });
  EXPECT_FALSE(first->isOpen());
  EXPECT_EQ(firstHidden, 1);
  EXPECT_EQ(root->currentSnackbar(), second);
  int bars = 0;
  for (auto& v : root->views()) bars += v->kind() == ui::View::Kind::Snackbar;
  EXPECT_EQ(bars, 1);
  Wait(0.6f);
  ASSERT_NE(second->actionButton(), nullptr);
  Tap(second->actionButton()->rect().center());
  Wait(0.6f);
  EXPECT_EQ(firstActions, 0);
  EXPECT_EQ(secondActions, 1);
  EXPECT_EQ(root->currentSnackbar(), nullptr);
}

// The win's snackbar is laid out as the level opens and shown again at the next win: the bar shown
// is the prepared one, and a bar that has gone comes back with the new text, the new action (not
// the old one's) and its own timer; one still held by its caller is not taken over.
TEST_F(UIRootTest, AGoneSnackbarComesBackWithTheNewTextAndAction) {
  int firstActions = 0, secondActions = 0;
  root->PrepareSnackbar("Level complete! Planets launched: 1", "NEXT");
  auto first = root->ShowSnackbar("Level complete! Planets launched: 2", 100000.0f, "NEXT", [&] { ++firstActions; });
  Wait(0.6f);
  ASSERT_NE(first->actionButton(), nullptr);
  Tap(first->actionButton()->rect().center());
  Wait(0.6f);
  ASSERT_FALSE(first->isOpen());
  EXPECT_EQ(firstActions, 1);
  const ui::Snackbar* firstView = first.get();
  first.reset();

  auto again = root->ShowSnackbar("Level complete! Planets launched: 3", 1.0f, "NEXT", [&] { ++secondActions; });
  EXPECT_EQ(again.get(), firstView);
  EXPECT_EQ(root->currentSnackbar(), again);
  EXPECT_EQ(again->text, "Level complete! Planets launched: 3");
  Wait(0.6f);
  Tap(again->actionButton()->rect().center());
  Wait(0.6f);
  EXPECT_EQ(firstActions, 1);
  EXPECT_EQ(secondActions, 1);
  EXPECT_FALSE(again->isOpen());
  again.reset();

  // Shown once more for a second, with no action and untouched: it hides itself by its own timer.
  auto timed = root->ShowSnackbar("Saved", 1.0f);
  EXPECT_EQ(timed.get(), firstView);
  Wait(0.6f);
  EXPECT_EQ(timed->actionButton(), nullptr) << "no action, no button";
  Wait(1.6f);
  EXPECT_FALSE(timed->isOpen());
  auto replacing = root->ShowSnackbar("Again", 1.0f);
  EXPECT_NE(replacing.get(), timed.get()) << "the one still held by its caller is not taken over";
}

TEST_F(UIRootTest, SnackbarHidesItselfAfterItsDuration) {
  auto bar = root->ShowSnackbar("Saved", 1.0f);
  Wait(1.2f);
  EXPECT_TRUE(bar->isOpen());
  Wait(1.0f);
  EXPECT_FALSE(bar->isOpen());
}

TEST_F(UIRootTest, PointerIsOverTheUIOnlyWhereAViewTakesIt) {
  input.FingerDown(0, 270, 480);
  Frame();
  EXPECT_FALSE(input.IsPointerOverUI(0));  // nothing open
  input.FingerUp(0);
  Frame();

  auto bar = root->ShowSnackbar("Saved", 0.0f);
  Wait(0.6f);
  input.FingerDown(0, 270, bar->bar().center().y);
  input.FingerDown(1, 270, 100);
  Frame();
  EXPECT_TRUE(input.IsPointerOverUI(0));
  EXPECT_FALSE(input.IsPointerOverUI(1));
  EXPECT_FALSE(input.IsPointerOverUI(7));  // no such finger
  input.FingerUp(0);
  input.FingerUp(1);
  Frame();

  auto d = root->ShowAlert("Body", "OK", nullptr);
  d->modal = true;
  Wait(0.6f);
  input.FingerDown(0, d->card().center().x, d->card().center().y);
  Frame();
  EXPECT_TRUE(input.IsPointerOverUI(0));
  input.FingerUp(0);
  Frame();
  d->Hide();
  bar->Hide();
  Wait(0.6f);
  input.FingerDown(0, 270, 480);
  Frame();
  EXPECT_FALSE(input.IsPointerOverUI(0));
}

TEST_F(UIRootTest, DialogTemplatesAreBuiltByName) {
  root->RegisterDialog("Prefabs/AboutDialog", [](ui::UIRoot&) {
    auto d = std::make_shared<ui::Dialog>();
    d->InitAlert("About body", "DONE", nullptr, "About", "info");
    return d;
  });
  EXPECT_TRUE(root->HasDialog("Prefabs/AboutDialog"));
  auto d = root->InstantiateDialog("Prefabs/AboutDialog");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->title, "About");
  EXPECT_EQ(d->phase(), ui::View::Phase::Hidden);  // built, not shown
  d->Show();
  Wait(0.6f);
  EXPECT_EQ(d->phase(), ui::View::Phase::Shown);
  eng::LogCapture capture;
  EXPECT_EQ(root->InstantiateDialog("Prefabs/Missing"), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Text fields

class RejectsX : public ui::TextFieldValidator {
 public:
  void Init(ui::TextField& f) override { field = &f; }
  bool IsTextValid() override { return field && field->text().find('x') == std::string::npos; }
  ui::TextField* field = nullptr;
};

TEST_F(UIRootTest, TextFieldTakesTypedTextWithinMaxLengthByCodePoints) {
  const std::string smile = "\xF0\x9F\x98\x80";  // one code point, four bytes
  auto d = std::make_shared<ui::Dialog>();
  d->InitAlert("", "Done", nullptr, "Info");
  auto field = std::make_shared<ui::TextField>("Title", 5);
  RejectsX validator;
  field->setValidator(&validator);
  EXPECT_EQ(validator.field, field.get());
  std::vector<std::string> changes;
  field->onChanged = [&](const std::string& t) { changes.push_back(t); };
  d->AddContent(field);
  root->Open(d);
  d->Show();
  Wait(0.6f);

  Tap(field->rect().center());
  ASSERT_EQ(root->focusedField(), field.get());
  EXPECT_TRUE(input.textInputActive());
  input.TextInput("ab" + smile + "cd" + smile + "e");
  Frame();
  EXPECT_EQ(field->text(), "ab" + smile + "cd");
  EXPECT_EQ(ui::CodePointCount(field->text()), 5u);
  input.TextInput("more");
  Frame();
  EXPECT_EQ(field->text(), "ab" + smile + "cd");

  for (int i = 0; i < 3; ++i) {
    input.KeyDown(eng::Key::Backspace);
    Frame();
    input.KeyUp(eng::Key::Backspace);
  }
  EXPECT_EQ(field->text(), "ab");  // the emoji went in one press

  input.TextInput("\xFF\x01x");  // an invalid byte and a control character are dropped
  Frame();
  EXPECT_EQ(field->text(), "abx");
  EXPECT_FALSE(field->valid());
  EXPECT_EQ(field->invalidMessage, "Text is invalid.");
  input.KeyDown(eng::Key::Backspace);
  Frame();
  EXPECT_TRUE(field->valid());
  EXPECT_EQ(changes.back(), "ab");

  // The message is drawn under the field while the text is invalid.
  field->setText("xx");
  eng::DrawList list;
  scene.Draw(list);
  bool shown = false;
  for (const auto& t : list.texts()) shown = shown || list.TextOf(t) == "Text is invalid.";
  EXPECT_TRUE(shown);

  // Pasting goes through the same limit; the pasted line's break is dropped.
  root->clipboardText = [] { return std::string("pasted\ntext"); };
  field->setText("ab");
  input.KeyDown(eng::Key::Paste);
  Frame();
  input.KeyUp(eng::Key::Paste);
  EXPECT_EQ(field->text(), "abpas");

  input.KeyDown(eng::Key::Return);
  Frame();
  EXPECT_EQ(root->focusedField(), nullptr);
  EXPECT_FALSE(input.textInputActive());
}

TEST(TextField, CaretEditingStaysOnCodePointBoundaries) {
  const std::string e = "\xC3\xA9";  // é
  ui::TextField f("Name", 0);
  f.setText("a" + e + "b");
  f.MoveCaret(-1);
  f.Backspace();
  EXPECT_EQ(f.text(), "ab");
  f.CaretHome();
  f.DeleteForward();
  EXPECT_EQ(f.text(), "b");
  f.Insert(e);
  EXPECT_EQ(f.text(), e + "b");
  f.setValidator([](const std::string& t) { return t.size() < 3; });
  EXPECT_FALSE(f.valid());
}

// ---------------------------------------------------------------------------------------------
// Layout: nothing wider than its box

struct Size {
  float w, h;
};

TEST_F(UIRootTest, NoTextIsWiderThanItsDialogAtPhoneAndLandscapeSizes) {
  std::string body;
  for (int i = 0; i < 10; ++i) body += "A long description that keeps going and going. ";
  body += "Averyveryverylongwordwithoutanyspacesthatmustbebrokensomewheretofit.";
  for (Size size : {Size{540, 960}, Size{960, 540}, Size{1536, 2048}}) {
    for (float dp : {1.0f, 1.5f, 2.0f}) {
      SCOPED_TRACE(testing::Message() << size.w << "x" << size.h << " at " << dp);
      root->setScreenSize(size.w, size.h);
      root->setScaleFactor(dp);
      auto d = root->ShowAlert(body, "An affirmative label", nullptr,
                               "A title long enough to wrap onto a second line of the dialog", "info",
                               "A rather long dismissive label", nullptr);
      Wait(0.6f);
      eng::DrawList list;
      scene.Draw(list);
      const eng::Rect card = d->card();
      EXPECT_GE(card.width, std::min(280.0f * dp, size.w - 16.0f * dp) - 1.0f);
      EXPECT_LE(card.width, 560.0f * dp + 1.0f);
      EXPECT_LE(card.height, size.h);
      int checked = 0;
      for (const auto& t : list.texts()) {
        const float w = eng::MeasureText(list.TextOf(t), t.style.size, t.style.font).width;
        float left = t.position.x;
        if (t.style.align == eng::TextAlign::Center) left -= w * 0.5f;
        if (t.style.align == eng::TextAlign::Right) left -= w;
        EXPECT_GE(left, card.x - 1.0f) << list.TextOf(t);
        EXPECT_LE(left + w, card.right() + 1.0f) << list.TextOf(t);
        ++checked;
      }
      EXPECT_GT(checked, 5);
      d->Hide();
      Wait(0.6f);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Scaling

TEST(ScaleUI, FollowsDensityAndWidth) {
  ui::ScaleConstants k{320, 640, 1.0f, 1.5f, 160, 160};
  EXPECT_FLOAT_EQ(ui::ComputeScaleFactor(k, 720, 320), 2.125f);
  EXPECT_FLOAT_EQ(ui::ComputeScaleFactor(k, 1440, 160), 1.5f);
  EXPECT_FLOAT_EQ(ui::ComputeScaleFactor(k, 200, 160), 1.0f);
  k.fallbackDPI = 320;
  EXPECT_FLOAT_EQ(ui::ComputeScaleFactor(k, 720, 0), 2.125f);  // no density reported
  k.referenceDPI = 0;
  EXPECT_FLOAT_EQ(ui::ComputeScaleFactor(k, 720, 320), 1.0f);
}

}  // namespace

namespace {

TEST_F(UIRootTest, DrawerTabsAndControlsTakeTapsAndDrags) {
  auto drawer = std::make_shared<ui::NavigationDrawer>();
  auto tabs = std::make_shared<ui::TabView>();
  tabs->AddPage("Levels");
  tabs->AddPage("Mine");
  std::vector<int> pages;
  tabs->onPageChanged = [&](int p) { pages.push_back(p); };
  int opened = -1;
  for (int i = 0; i < 30; ++i)
    tabs->page(0)->controls.push_back(std::make_shared<ui::ListItem>("Level", "lock", [&opened, i] { opened = i; }));
  bool sound = false;
  auto sw = std::make_shared<ui::Switch>("Sound", false, [&](bool v) { sound = v; });
  float mass = 0.0f;
  auto slider = std::make_shared<ui::Slider>("Mass", 0.0f, 10.0f, 5.0f, [&](float v) { mass = v; });
  slider->step = 0.5f;
  tabs->page(1)->controls = {sw, slider};
  drawer->controls.push_back(tabs);
  root->Open(drawer);
  drawer->Open();
  Wait(0.6f);
  ASSERT_TRUE(drawer->isPanelOpen());
  EXPECT_LE(drawer->panel().width, 320.0f * 1.5f);
  EXPECT_GE(drawer->panel().width, std::min(280.0f * 1.5f, 540.0f - 56.0f * 1.5f) - 1.0f);

  // A tap on an item opens it; a drag over the items scrolls the page and opens nothing.
  auto* item3 = static_cast<ui::ListItem*>(tabs->page(0)->controls[3].get());
  Tap(item3->rect().center());
  EXPECT_EQ(opened, 3);
  opened = -1;
  const float before = item3->rect().y;
  const eng::Vec2 start = item3->rect().center();
  input.FingerDown(0, start.x, start.y);
  Frame();
  for (int k = 1; k <= 10; ++k) {
    input.FingerMove(0, start.x, start.y - 20.0f * static_cast<float>(k));
    Frame();
  }
  input.FingerUp(0);
  Frame();
  EXPECT_EQ(opened, -1);
  EXPECT_LT(item3->rect().y, before - 100.0f);
  // Lifted while still moving, the page coasts on; a touch stops it and opens nothing.
  const float lifted = item3->rect().y;
  Wait(0.1f);
  EXPECT_LT(item3->rect().y, lifted - 10.0f);
  Tap(tabs->rect().center());
  EXPECT_EQ(opened, -1);
  const float stopped = item3->rect().y;
  Wait(0.3f);
  EXPECT_NEAR(item3->rect().y, stopped, 0.5f);

  // The second tab: the switch toggles, the slider follows the finger in steps.
  const eng::Rect bar = tabs->rect();
  Tap({bar.x + bar.width * 0.75f, bar.y + 10.0f});
  EXPECT_EQ(tabs->currentPage(), 1);
  EXPECT_EQ(pages, std::vector<int>{1});
  Frame();  // the new page is laid out in the next frame
  Tap(sw->rect().center());
  EXPECT_TRUE(sound);
  EXPECT_TRUE(sw->value());
  const eng::Rect s = slider->rect();
  input.FingerDown(0, s.x + 8.0f * 1.5f, s.y + 48.0f * 1.5f);
  Frame();
  EXPECT_FLOAT_EQ(slider->value(), 0.0f);
  input.FingerMove(0, s.right() + 50.0f, s.y);  // beyond the end: clamped
  Frame();
  input.FingerUp(0);
  Frame();
  EXPECT_FLOAT_EQ(slider->value(), 10.0f);
  EXPECT_FLOAT_EQ(mass, 10.0f);

  // A tap beside the panel closes the drawer, which stays open on the root for next time.
  Tap({530, 480});
  Wait(0.6f);
  EXPECT_FALSE(drawer->isPanelOpen());
  EXPECT_TRUE(drawer->isOpen());
  EXPECT_FALSE(root->IsOverUI({530, 480}));
  EXPECT_FALSE(tabs->setPage(5));
}

}  // namespace
