// The level flow as a player walks it: taps on the intro, the HUD and the dialogs, launches by
// touch, and what each screen change shows on the way.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/resources.h"
#include "flow_fixture.h"
#include "levels/level_button.h"
#include "services/resource_manager.h"
#include "simulation/body_orbit_tracking.h"

using Nav = NavigationState;
using eng::Vec2;

namespace {

class LevelFlowTest : public FlowTest {
 protected:
  // The planets in play or under a finger, the level's own left out.
  std::vector<Body*> Planets() const {
    std::vector<Body*> out;
    for (Body* b : game.universe->bodies())
      if (b->type() == BodyType::Planet && !b->vanishing()) out.push_back(b);
    return out;
  }
  // The intro's START, once its show animation is over.
  void TapStart() {
    RunFor(0.6f);
    auto intro = TopDialog();
    ASSERT_NE(intro, nullptr);
    ASSERT_NE(intro->affirmativeButton(), nullptr);
    Tap(intro->affirmativeButton());
  }
  // A control of the home screen's panel: a round button by its icon, or the PLAY button.
  const ui::Control* HomeControl(const std::string& iconOrText) const {
    for (const auto& e : game.ui.homePanel->entries) {
      if (auto b = std::dynamic_pointer_cast<ui::IconButton>(e.control); b && b->icon == iconOrText) return b.get();
      if (auto b = std::dynamic_pointer_cast<ui::Button>(e.control); b && b->text == iconOrText) return b.get();
    }
    return nullptr;
  }
  // The stored solution of built-in level `number`, played from now until the level is won.
  void WinWithItsSolution(int number) {
    auto solution = eng::Resources::ReadText(eng::Format("Text/Solutions/level-{0}.txt", number < 10 ? "0" + std::to_string(number) : std::to_string(number)));
    ASSERT_TRUE(solution.has_value());
    Play(*solution);
    ASSERT_TRUE(RunUntil([this] { return nav() != Nav::Level; }, 30.0f)) << "level " << number << " was not won";
    ASSERT_EQ(nav(), Nav::LevelComplete);
  }
  // The completion snackbar's NEXT, then the end dialog once it is shown.
  std::shared_ptr<ui::Dialog> TapNextForTheEndDialog() {
    RunFor(0.6f);
    auto bar = game.uiRoot->currentSnackbar();
    EXPECT_TRUE(bar && bar->actionButton());
    if (!bar || !bar->actionButton()) return nullptr;
    Tap(bar->actionButton());
    RunUntil([this] { return game.level->endLevelDialog && game.level->endLevelDialog->phase() == ui::View::Phase::Shown; }, 3.0f);
    return game.level->endLevelDialog;
  }
  // A pull from `from` to `to` (screen pixels) released after `seconds`, started `at` seconds from now.
  static std::string Pull(Vec2 from, Vec2 to, double at = 0.0, double seconds = 0.3) {
    std::string s = eng::Format("{0} down 0 {1} {2}\n", at, from.x, from.y);
    for (int i = 1; i <= 5; ++i) {
      const Vec2 p = from + (to - from) * (i / 5.0f);
      s += eng::Format("{0} move 0 {1} {2}\n", at + seconds * i / 6.0, p.x, p.y);
    }
    return s + eng::Format("{0} up 0\n", at + seconds);
  }
};

// Level 1's planets are made from level 1's template, also on a new player's very first start, when
// the level opens before the first frame and the sandbox's editor starts in the same frame.
TEST_F(LevelFlowTest, ANewPlayersFirstLaunchIsMadeFromLevelOnesTemplate) {
  Launch();
  ASSERT_EQ(nav(), Nav::LevelIntro);
  ASSERT_NO_FATAL_FAILURE(TapStart());
  ASSERT_EQ(nav(), Nav::Level);
  Play(Pull({160, 761}, {193, 765}));
  RunScript(0.2f);
  ASSERT_EQ(Planets().size(), 1u);
  BodyData launched = Planets()[0]->Serialize();
  BodyData expected = ResourceManager::instance()->levels().levels.at(0).bodyTemplate;
  // Where and how fast are the player's; everything else is the template's.
  launched.position = expected.position = {};
  launched.velocity = expected.velocity = {};
  EXPECT_EQ(launched, expected) << ToJsonText(launched) << "\n" << ToJsonText(expected);
}

// A finger that comes down right after START (while the intro is still fading out) launches a
// planet like any later touch.
TEST_F(LevelFlowTest, ATouchRightAfterStartMakesAPlanet) {
  Launch();
  RunFor(0.6f);
  auto intro = TopDialog();
  ASSERT_NE(intro, nullptr);
  const Vec2 start = intro->affirmativeButton()->rect().center();
  // START, then a pull 0.15 s later, beside the dialog's card.
  Play(eng::Format("0 down 0 {0} {1}\n0.05 up 0\n", start.x, start.y) + Pull({270, 880}, {270, 930}, 0.2, 0.3));
  RunScript(0.1f);
  EXPECT_EQ(nav(), Nav::Level);
  ASSERT_EQ(Planets().size(), 1u);
  EXPECT_TRUE(Planets()[0]->active()) << "the pull launched it";
  RunFor(0.7f);
  EXPECT_EQ(Planets().size(), 1u) << "START's clearing of earlier planets does not take it";
}

// After the last built-in level the home screen comes back while that level's bodies shrink away:
// its satisfied black hole goes with them showing nothing, not its goal again.
TEST_F(LevelFlowTest, TheLastLevelsBlackHoleShowsNoGoalWhileItGoes) {
  auto count = [] { return static_cast<int>(ResourceManager::instance()->levels().levels.size()); };
  Launch([&](DataManager& d) { d.setMaxLevelUnlocked(count() - 1); });
  const int last = count();
  ASSERT_EQ(nav(), Nav::Home);
  Tap(HomeControl("Play"));
  ASSERT_EQ(nav(), Nav::LevelIntro);
  ASSERT_EQ(game.level->idx, last - 1);
  ASSERT_NO_FATAL_FAILURE(TapStart());
  std::vector<Body*> holes;
  for (Body* b : game.universe->bodies())
    if (b->active() && b->type() == BodyType::BlackHole && b->goal > 0) holes.push_back(b);
  ASSERT_FALSE(holes.empty());
  ASSERT_NO_FATAL_FAILURE(WinWithItsSolution(last));
  auto end = TapNextForTheEndDialog();
  ASSERT_NE(end, nullptr);
  Tap(end->item(1));  // NEXT LEVEL: the transition, the rating prompt that is due, then home
  ASSERT_EQ(nav(), Nav::LevelTransition);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(RunUntil([this] { return TopDialog() && TopDialog()->phase() == ui::View::Phase::Shown; }, 5.0f));
    auto prompt = TopDialog();
    Tap(i == 0 ? prompt->affirmativeButton() : prompt->dismissiveButton());
  }
  ASSERT_EQ(nav(), Nav::Home);
  int vanishingFrames = 0, framesShowingAGoal = 0;
  while (std::any_of(holes.begin(), holes.end(), [](Body* h) { return h->vanishing(); }) && vanishingFrames < 600) {
    bool shown = false;
    for (Body* h : holes) {
      if (!h->vanishing()) continue;
      const eng::DrawList& frame = platform.lastFrame();
      for (const eng::TextCmd& t : frame.texts()) shown = shown || frame.TextOf(t) == std::to_string(h->goal);
      shown = shown || !h->orbitTracking->label->text.empty();
    }
    framesShowingAGoal += shown ? 1 : 0;
    Frame();
    ++vanishingFrames;
  }
  EXPECT_GT(vanishingFrames, 0) << "the level's bodies were already gone";
  EXPECT_EQ(framesShowingAGoal, 0) << "of " << vanishingFrames << " frames while the black hole went";
}

}  // namespace
