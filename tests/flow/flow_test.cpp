/*
 * Plays the game scene through the fixture: launch on a data folder, tap or press back, run
 * frames, then compare the navigation state, the dialogs, the level buttons and the stored
 * progress. Frames advance when a test or helper runs them, so the waits between steps give
 * animations and delayed dialogs time to finish. Progress passes from one launch to the next
 * through the data folder, which a second launch in the same test reads again.
 */
#include <algorithm>
#include <fstream>

#include "engine/quit.h"
#include "engine/resources.h"
#include "flow_fixture.h"
#include "levels/home.h"
#include "levels/level_button.h"
#include "levels/tutorial_fsm.h"
#include "services/resource_manager.h"
#include "simulation/body_factory.h"

using Nav = NavigationState;

namespace {
// Inactive bodies that are still in the universe's list are left out of the count.
int CountBodies(const Universe& u, BodyType type) {
  return static_cast<int>(std::count_if(u.bodies().begin(), u.bodies().end(), [type](Body* b) { return b->active() && b->type() == type; }));
}
}  // namespace

TEST_F(FlowTest, ReturningPlayerStartsHomeOverTheHomeUniverse) {
  // A failed ASSERT inside a helper returns from that helper alone; this wrapper ends the test as
  // well, so the lines below do not run on a scene that was never set up.
  ASSERT_NO_FATAL_FAILURE(LaunchAsAPlayerWhoWon(1));
  EXPECT_EQ(nav(), Nav::Home);
  EXPECT_TRUE(game.home->visible());
  const auto& home = ResourceManager::instance()->home().level;
  EXPECT_EQ(game.universe->bodies().size(), home.universe.bodies.size());
  // The home universe runs as a new local creation that belongs to no list.
  EXPECT_EQ(game.level->levels, nullptr);
  EXPECT_EQ(game.level->idx, -1);
  EXPECT_EQ(game.level->visibility, LevelVisibility::Local);
  // 36 characters is the length of a GUID as text: 32 hex digits and 4 hyphens.
  EXPECT_EQ(game.level->id.size(), 36u);
  EXPECT_TRUE(game.ui.homePanel->isShownOrShowing());
  EXPECT_EQ(TopDialog(), nullptr);
}

// From a fresh data folder through real taps: intro, START, an orbit that meets the goal, NEXT, the
// end dialog, NEXT LEVEL, the transition and the second level's intro; then a restart on the same
// folder shows the progress on the buttons.
TEST_F(FlowTest, FirstLevelFromIntroToTheNextLevelAndProgressSurvivesARestart) {
  eng::LogCapture log;
  Launch();
  ASSERT_EQ(nav(), Nav::LevelIntro);
  EXPECT_EQ(game.level->idx, 0);
  auto intro = TopDialog();
  ASSERT_NE(intro, nullptr);
  EXPECT_EQ(intro->title, "Level 1");
  EXPECT_EQ(intro->body, ResourceManager::instance()->strings().levelDescriptions[0]);
  // Lets the intro's show animation end before its button is tapped.
  RunFor(0.6f);
  // A planet launched while the intro shows is cleared by START.
  PlaceOrbitingPlanet(10.0f, 2.0f);
  ASSERT_NE(intro->affirmativeButton(), nullptr);
  Tap(intro->affirmativeButton());
  ASSERT_EQ(nav(), Nav::Level);
  EXPECT_TRUE(game.level->active);
  // The planet placed during the intro was active, so a count of zero shows that START removed it.
  EXPECT_EQ(CountBodies(*game.universe, BodyType::Planet), 0);
  EXPECT_TRUE(log.Contains("Logged screen: Level_Default_0"));
  EXPECT_EQ(game.tutorial->state(), TutorialState::FirstLevel);

  // The player's own launch, as real touches: the stored solution of level 1.
  auto solution = eng::Resources::ReadText("Text/Solutions/level-01.txt");
  ASSERT_TRUE(solution.has_value());
  Play(*solution);
  // Gives up after 20 seconds; the state check two lines down is what reports a solution that did
  // not win.
  RunUntil([this] { return nav() != Nav::Level; }, 20.0f);
  EXPECT_EQ(CountBodies(*game.universe, BodyType::Planet), 1);
  ASSERT_EQ(nav(), Nav::LevelComplete);
  EXPECT_FALSE(game.level->active);
  EXPECT_EQ(game.tutorial->state(), TutorialState::Dormant);
  auto snackbar = game.uiRoot->currentSnackbar();
  ASSERT_NE(snackbar, nullptr);
  EXPECT_NE(snackbar->text.find("Level complete!"), std::string::npos);
  RunFor(0.6f);
  ASSERT_NE(snackbar->actionButton(), nullptr);
  Tap(snackbar->actionButton());
  RunFor(0.6f);
  ASSERT_EQ(nav(), Nav::LevelEnd);
  // The stored value is the zero-based index of the newest open level. Winning level 1 (index 0)
  // makes it 1, so after the restart below button 1 is open and button 2 is locked.
  EXPECT_EQ(DataManager::instance()->maxLevelUnlocked(), 1);
  EXPECT_TRUE(log.Contains("Logged custom event: level.end"));
  EXPECT_TRUE(log.Contains("time.until_complete="));

  RunFor(1.0f);
  auto end = TopDialog();
  ASSERT_NE(end, nullptr);
  ASSERT_EQ(game.level->endLevelDialog, end);
  EXPECT_EQ(end->title, "Level complete!");
  ASSERT_EQ(end->itemCount(), 2);
  // The label is compared with its colour markup, since the text is stored with the tags in it.
  EXPECT_EQ(end->item(1)->text, "<color=#0288D1>NEXT LEVEL</color>");
  EXPECT_TRUE(end->modal);
  Tap(end->item(1));
  RunFor(0.6f);
  EXPECT_EQ(nav(), Nav::LevelTransition);
  // The mask is at least partly opaque during the transition and has to be clear again once the
  // second intro is up, which is checked below.
  EXPECT_GT(game.ui.bodyMask->fill.a, 0.0f);
  RunUntil([this] { return nav() == Nav::LevelIntro; }, 5.0f);
  ASSERT_EQ(nav(), Nav::LevelIntro);
  EXPECT_EQ(game.level->idx, 1);
  EXPECT_FLOAT_EQ(platform.audio().musicPitch(0), 1.0f);
  RunFor(0.6f);
  auto second = TopDialog();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->title, "Level 2");
  EXPECT_LT(game.ui.bodyMask->fill.a, 0.01f);

  // Launch stops the running scene before it builds a new one on the same folder, so the buttons
  // below show what was stored. With progress in the folder the game starts at Home, not at the
  // first intro.
  Launch();
  EXPECT_EQ(nav(), Nav::Home);
  const auto& buttons = game.defaultLevels->levelButtons();
  ASSERT_GE(buttons.size(), 3u);
  EXPECT_TRUE(buttons[0]->isFinished());
  EXPECT_TRUE(buttons[0]->tile->starVisible);
  EXPECT_FALSE(buttons[1]->locked());
  EXPECT_FALSE(buttons[1]->isFinished());
  EXPECT_TRUE(buttons[2]->locked());
}

TEST_F(FlowTest, ButtonsBeyondTheUnlockedLevelAreLockedAndFinishedOnesShowTheStar) {
  // Three wins finish indices 0 to 2, open index 3 and leave index 4 locked, which is why at least
  // five buttons are needed.
  ASSERT_NO_FATAL_FAILURE(LaunchAsAPlayerWhoWon(3));
  const auto& b = game.defaultLevels->levelButtons();
  ASSERT_GE(b.size(), 5u);
  EXPECT_TRUE(b[4]->locked());
  EXPECT_TRUE(b[4]->tile->lockVisible);
  EXPECT_FALSE(b[4]->tile->interactable);
  EXPECT_FALSE(b[3]->locked());
  EXPECT_FALSE(b[3]->isFinished());
  EXPECT_TRUE(b[2]->isFinished());
  EXPECT_TRUE(b[2]->tile->starVisible);
  EXPECT_TRUE(b[2]->tile->numberUpperCentre);
  EXPECT_FLOAT_EQ(b[2]->tile->numberScale, 0.75f);
  EXPECT_EQ(b[2]->tile->numberText, "3");
  EXPECT_EQ(b[2]->color(), eng::Color(0, 0, 0, 0.78f));

  // A tap on a locked button in the open drawer does nothing; on an open one it opens that level.
  OpenDrawerByTap();
  ASSERT_TRUE(game.ui.drawer->isPanelOpen());
  Tap(b[4]->tile.get());
  EXPECT_EQ(nav(), Nav::Home);
  Tap(b[3]->tile.get());
  EXPECT_EQ(nav(), Nav::LevelIntro);
  EXPECT_EQ(game.level->idx, 3);
  EXPECT_FALSE(game.ui.drawer->isPanelOpen());
  EXPECT_TRUE(b[3]->animationSequence.IsActive());
}

TEST_F(FlowTest, ListsPlaceButtonsByCreationTypeAndColourThemByIdHash) {
  // The running value is multiplied by 31 before the next unit is added: 97, then 97 * 31 + 98 =
  // 3105, then 3105 * 31 + 99 = 96354.
  EXPECT_EQ(LevelStringHash("abc"), 96354);
  EXPECT_EQ(LevelStringHash(""), 0);
  // "é" is one UTF-16 unit (233); "😀" is a surrogate pair.
  EXPECT_EQ(LevelStringHash("\xC3\xA9"), 233);
  EXPECT_EQ(LevelStringHash("\xF0\x9F\x98\x80"), 0xD83D * 31 + 0xDE00);
  ASSERT_NO_FATAL_FAILURE(LaunchAsAPlayerWhoWon(1));
  LevelsData data;
  // Two records share the id "abc" but differ in type, which separates what follows the id (the
  // colour) from what follows the type (the container, and whether it can be finished).
  for (auto [type, id] : {std::pair{LevelCreationType::Exhibit, "x"}, std::pair{LevelCreationType::Level, "abc"},
                          std::pair{LevelCreationType::Ambiguous, "abc"}}) {
    LevelData d;
    d.id = id;
    d.creationType = type;
    d.visibility = LevelVisibility::Public;
    d.title = std::string("Title ") + id;
    // A launch template that can be played, as every creation the game saves has.
    d.bodyTemplate.mass = 1.0f;
    d.bodyTemplate.radius = 0.12f;
    data.levels.push_back(d);
  }
  UserLevels* list = game.userLevels;
  list->Deserialize(data);
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->levelButtons()[0]->gameObject().parent(), list->exhibitButtonsContainer);
  EXPECT_EQ(list->levelButtons()[1]->gameObject().parent(), list->levelButtonsContainer);
  EXPECT_EQ(list->levelButtons()[2]->gameObject().parent(), list->ambiguousButtonsContainer);
  // The number is the position in the whole list plus one, not the position within its container.
  EXPECT_EQ(list->levelButtons()[2]->tile->numberText, "3");
  const auto palette = ResourceManager::instance()->colors();
  // The hash of "abc" is wrapped by the palette's size to pick an entry. The alpha is then
  // replaced, because the buttons use 0.78 whatever the palette holds.
  eng::Color expected = palette[96354 % palette.size()];
  expected.a = 0.78f;
  EXPECT_EQ(list->levelButtons()[1]->color(), expected);
  EXPECT_EQ(list->levelButtons()[2]->color(), expected);
  EXPECT_TRUE(list->levelButtons()[1]->tile->titleVisible);
  EXPECT_FALSE(list->levelButtons()[1]->tile->numberVisible);
  EXPECT_FALSE(list->levelButtons()[1]->isFinished());
  // The list is not deserialized again before the next check, so the button has to pick up the
  // newly stored ids by itself.
  DataManager::instance()->setFinishedLevels({"abc"});
  EXPECT_TRUE(list->levelButtons()[1]->isFinished());
  EXPECT_FALSE(list->levelButtons()[2]->isFinished());  // ambiguous records never finish

  // A second refresh hands the same pooled objects out again.
  std::vector<eng::GameObject*> first;
  for (LevelButton* b : list->levelButtons()) first.push_back(&b->gameObject());
  list->Deserialize(data);
  std::vector<eng::GameObject*> second;
  for (LevelButton* b : list->levelButtons()) second.push_back(&b->gameObject());
  // The pool may hand the objects out in another order, so both lists are sorted and compared as
  // sets of addresses.
  std::sort(first.begin(), first.end());
  std::sort(second.begin(), second.end());
  EXPECT_EQ(first, second);
  // Indices 1 and 2 both have this id; the first match in list order is the one opened.
  EXPECT_TRUE(list->OpenLevelWithId("abc"));
  EXPECT_EQ(game.level->idx, 1);
  EXPECT_FALSE(list->OpenLevelWithId("missing"));
}

TEST_F(FlowTest, BackKeyInEveryScreen) {
  ASSERT_NO_FATAL_FAILURE(LaunchAsAPlayerWhoWon(2));
  // Presses Escape and runs a single frame, so the checks after a call see the effect of that
  // press before later animations.
  auto back = [&] {
    loop->input().KeyDown(eng::Key::Escape);
    scene->Tick(1.0f / 60.0f);
  };
  ASSERT_NO_FATAL_FAILURE(StartFromDrawerByTap(0));
  // During play, back opens the drawer instead of leaving the level, and a second press closes it.
  back();
  EXPECT_TRUE(game.ui.drawer->isPanelOpen());
  RunFor(0.6f);
  back();
  EXPECT_FALSE(game.ui.drawer->isPanelOpen());
  RunFor(0.6f);

  ASSERT_NO_FATAL_FAILURE(WinByTouchAndTapNext(1));
  EXPECT_EQ(nav(), Nav::LevelEnd);
  ASSERT_EQ(TopDialog(), nullptr) << "the end dialog comes a while after NEXT";
  // Back before the end dialog exists only changes the screen.
  back();
  EXPECT_EQ(nav(), Nav::Home);
  EXPECT_TRUE(game.home->visible());
  EXPECT_FALSE(eng::QuitRequest::Requested(*scene));
  // Waits past the moment when the end dialog would have appeared had the player stayed.
  RunFor(1.0f);
  EXPECT_EQ(TopDialog(), nullptr) << "the NEXT of a level left already shows no end dialog: " << (TopDialog() ? TopDialog()->title : "");

  OpenDrawerByTap();
  ASSERT_TRUE(game.ui.drawer->isPanelOpen());
  back();
  EXPECT_FALSE(eng::QuitRequest::Requested(*scene));
  CloseDrawerByTap();
  // Capturing starts here so that the quit message can come from the last press alone, made on the
  // home screen with the drawer closed.
  eng::LogCapture log;
  back();
  EXPECT_TRUE(log.Contains("Quitting game."));
  EXPECT_TRUE(eng::QuitRequest::Requested(*scene));
}

TEST_F(FlowTest, StoredCreationOpensWithItsInfoDialogAndPlaysAsLevelUser) {
  LevelData exhibit;
  exhibit.id = "e-1";
  exhibit.creationType = LevelCreationType::Exhibit;
  exhibit.visibility = LevelVisibility::Public;
  exhibit.title = "Spiral";
  exhibit.bodyTemplate.mass = 1.0f;
  exhibit.bodyTemplate.radius = 0.12f;
  // The three records are copies that differ in id and type, so differences in how they open come
  // from the type.
  LevelData level = exhibit;
  level.id = "l-1";
  level.creationType = LevelCreationType::Level;
  LevelData draft = exhibit;
  draft.id = "a-1";
  draft.creationType = LevelCreationType::Ambiguous;
  // The unlocked level makes the new scene start at Home, where the drawer can be used, instead of
  // in the first level's intro.
  Launch([&](DataManager& d) {
    d.setMaxLevelUnlocked(1);
    d.setUserCreatedLevels(LevelsData{{exhibit, level, draft}});
  });
  ASSERT_EQ(game.userLevels->count(), 3);
  eng::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(OpenFromDrawerByTap(game.userLevels, 2, 1));
  EXPECT_EQ(nav(), Nav::LevelIntro);
  EXPECT_TRUE(log.Contains("level.enter (id=null;"));
  // The event carries the state the player came from: it says Home although the navigation is
  // already in LevelIntro.
  EXPECT_TRUE(log.Contains("navigation_state=Home"));
  EXPECT_TRUE(log.Contains("entered_id=User_Level"));
  RunFor(0.6f);
  auto info = TopDialog();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->title, "Spiral");
  // One item more than the draft's dialog at the end of this test, which has no play option.
  ASSERT_EQ(info->itemCount(), 3);
  EXPECT_EQ(info->item(0)->icon, "flag");
  EXPECT_FALSE(game.ui.infoButton->isShownOrShowing());
  Tap({10, 900});  // beside the dialog
  // A level without black holes has no goal left: it completes in its first frame of play.
  EXPECT_EQ(nav(), Nav::LevelComplete);
  EXPECT_TRUE(log.Contains("Logged screen: Level_User"));
  EXPECT_TRUE(game.ui.infoButton->isShownOrShowing());

  ASSERT_NO_FATAL_FAILURE(OpenFromDrawerByTap(game.userLevels, 2, 0));  // the exhibit: played without an end
  ASSERT_NE(TopDialog(), nullptr);
  Tap({10, 900});
  EXPECT_EQ(nav(), Nav::Interact);
  // The exhibit's universe is as empty as the level's, which completed at once; a further second
  // shows that an exhibit does not complete.
  RunFor(1.0f);
  EXPECT_EQ(nav(), Nav::Interact);

  ASSERT_NO_FATAL_FAILURE(OpenFromDrawerByTap(game.userLevels, 2, 2));
  auto draftInfo = TopDialog();
  ASSERT_NE(draftInfo, nullptr);
  EXPECT_EQ(draftInfo->itemCount(), 2) << "no play option for a creation of no kind";
}

TEST_F(FlowTest, BackAtTheEndDialogGoesHomeAndTheDialogIsDestroyed) {
  // A new player's first level, started from the intro the game opens with and won by touch.
  Launch();
  ASSERT_EQ(nav(), Nav::LevelIntro);
  RunFor(0.7f);
  AnswerIntroByTap();
  ASSERT_EQ(nav(), Nav::Level);
  ASSERT_NO_FATAL_FAILURE(WinByTouchAndTapNext(1));
  RunFor(1.2f);
  // A weak pointer watches the dialog without owning it; a shared one held here would keep it
  // alive and the last check could not pass.
  std::weak_ptr<ui::Dialog> end = game.level->endLevelDialog;
  ASSERT_NE(end.lock(), nullptr);
  EXPECT_EQ(DataManager::instance()->maxLevelUnlocked(), 1);
  loop->input().KeyDown(eng::Key::Escape);
  scene->Tick(1.0f / 60.0f);
  EXPECT_EQ(nav(), Nav::Home);
  RunFor(0.7f);
  // The dialog has closed but still exists, because the level holds a pointer to it. Resetting
  // that pointer has to destroy it, which shows that the UI kept no owner of its own.
  ASSERT_NE(end.lock(), nullptr);
  EXPECT_FALSE(end.lock()->isOpen());
  game.level->endLevelDialog.reset();
  EXPECT_EQ(end.lock(), nullptr);
}

TEST_F(FlowTest, OpeningALevelDuringAnotherIntroReplacesThatIntro) {
  Launch();
  ASSERT_EQ(nav(), Nav::LevelIntro);
  game.defaultLevels->OpenLevel(1);
  RunFor(0.7f);
  // Views that are not dialogs fail the cast and are skipped. If the first intro had stayed up
  // beside the second, the count would be 2.
  int shown = 0;
  for (const auto& v : game.uiRoot->views())
    if (auto d = std::dynamic_pointer_cast<ui::Dialog>(v); d && d->isShownOrShowing()) ++shown;
  EXPECT_EQ(shown, 1);
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_EQ(TopDialog()->title, "Level 2");
}
