// The level flow as a player walks it: taps on the intro, the HUD and the dialogs, launches by
// touch, and what each screen change shows on the way.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/resources.h"
#include "flow_fixture.h"
#include "levels/level_button.h"
#include "reporting/rating_manager.h"
#include "reporting/screenshot_manager.h"
#include "services/resource_manager.h"
#include "services/settings_manager.h"
#include "simulation/body_orbit_tracking.h"
#include "ui/messages.h"
#include "ui/switch.h"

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
  // Things of the universe in the last frame that show through a dialog's card or are drawn over it:
  // a card is a large white rectangle of the UI with a shadow.
  int UniverseSeenThroughCards() const {
    const eng::DrawList& f = platform.lastFrame();
    const eng::Camera2D& camera = platform.lastCamera();
    const auto& items = f.SortedItems();
    struct Card {
      eng::Rect rect;
      size_t at;
      float alpha;
    };
    std::vector<Card> cards;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].kind != eng::DrawKind::Rect || items[i].layer < eng::DrawLayer::UI) continue;
      const eng::RectCmd& r = f.rects()[items[i].index];
      const bool white = r.color.r > 0.99f && r.color.g > 0.99f && r.color.b > 0.99f;
      if (white && r.elevation > 0.0f && r.rect.width >= 200.0f) cards.push_back({r.rect, i, r.color.a});
    }
    int seen = 0;
    auto check = [&](eng::Vec2 screen, size_t at) {
      for (const Card& c : cards)
        if (c.rect.Contains(screen) && (c.at < at || c.alpha < 0.999f)) ++seen;
    };
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].kind == eng::DrawKind::Sprite) {
        const eng::SpriteCmd& sp = f.sprites()[items[i].index];
        if (sp.space == eng::Space::World && sp.color.a > 0.0f) check(camera.WorldToScreen(sp.center), i);
      } else if (items[i].kind == eng::DrawKind::Line) {
        const eng::LineCmd& line = f.lines()[items[i].index];
        if (line.style.space != eng::Space::World || line.style.color.a <= 0.0f) continue;
        for (eng::Vec2 p : f.LinePoints(line)) check(camera.WorldToScreen(p), i);
      }
    }
    return seen;
  }
  // Frames until `done` holds (at most `seconds`), counting the frames in which the universe showed
  // through a card.
  int FramesSeenThroughCards(const std::function<bool()>& done, float seconds) {
    int frames = 0;
    for (int i = 0, n = FramesIn(seconds); i < n && !done(); ++i) {
      Frame();
      frames += UniverseSeenThroughCards() > 0 ? 1 : 0;
    }
    return frames;
  }
  // The layer of the last frame's rectangle at `r`, or of the full-screen dim of opacity `alpha`.
  int LayerOfRect(const eng::Rect& r) const {
    for (const eng::RectCmd& c : platform.lastFrame().rects())
      if (c.rect.x == r.x && c.rect.y == r.y && c.rect.width == r.width && c.rect.height == r.height) return c.layer;
    return std::numeric_limits<int>::min();
  }
  int LayerOfDim(float alpha) const {
    int layer = std::numeric_limits<int>::min();
    for (const eng::RectCmd& c : platform.lastFrame().rects())
      if (c.rect.x == 0 && c.rect.y == 0 && c.rect.width >= 540 && c.rect.height >= 960 && std::fabs(c.color.a - alpha) < 1e-3f)
        layer = std::max(layer, c.layer);
    return layer;
  }
  // A picture of every frame, so that the end dialog has one and SHARE has something to share.
  void PaintFrames() {
    platform.setRasterizer([](const eng::DrawList&, const eng::Camera2D&, const std::map<eng::ImageId, eng::Image>&,
                              eng::Image& out) {
      out.Resize(54, 96, eng::Color{0.2f, 0.4f, 0.8f, 1});
      return true;
    });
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

// Each screen change keeps the universe behind the dialogs that come and go: the home universe
// shrinking away behind a level's intro, the intro going as play starts, and the live planets and
// trails behind the end dialog.
TEST_F(LevelFlowTest, NothingOfTheUniverseShowsThroughADialogWhileItFades) {
  PaintFrames();
  ASSERT_NO_FATAL_FAILURE(LaunchAsAPlayerWhoWon(1));
  ASSERT_EQ(nav(), Nav::Home);
  RunFor(0.6f);
  Play("0 down 0 " + std::to_string(HomeControl("Play")->rect().center().x) + " " +
       std::to_string(HomeControl("Play")->rect().center().y) + "\n0.05 up 0\n");
  auto introShown = [this] { return TopDialog() && TopDialog()->phase() == ui::View::Phase::Shown; };
  EXPECT_EQ(FramesSeenThroughCards(introShown, 2.0f), 0) << "the intro over the home universe";
  ASSERT_EQ(nav(), Nav::LevelIntro);
  ASSERT_EQ(game.level->idx, 1);
  auto intro = TopDialog();
  Play("0 down 0 " + std::to_string(intro->affirmativeButton()->rect().center().x) + " " +
       std::to_string(intro->affirmativeButton()->rect().center().y) + "\n0.05 up 0\n");
  EXPECT_EQ(FramesSeenThroughCards([&] { return !intro->isOpen(); }, 2.0f), 0) << "the intro going";
  ASSERT_EQ(nav(), Nav::Level);

  ASSERT_NO_FATAL_FAILURE(WinWithItsSolution(2));
  RunFor(0.6f);
  Tap(game.uiRoot->currentSnackbar()->actionButton());
  auto endShown = [this] { return game.level->endLevelDialog && game.level->endLevelDialog->phase() == ui::View::Phase::Shown; };
  EXPECT_EQ(FramesSeenThroughCards(endShown, 3.0f), 0) << "the end dialog over the planet in flight";
  ASSERT_TRUE(endShown());
  // The planets and their trails are still there, behind the card.
  EXPECT_FALSE(Planets().empty());
}

// Level 5 won, its picture shared, then NEXT LEVEL: the transition, both rating prompts (the game
// dimmed to 0.85 behind them), and level 6's intro. The share's toast answers the tap in the end
// dialog, so it shows over that dialog; the rating prompt, opened later, covers it.
TEST_F(LevelFlowTest, FromLevelFiveThroughBothRatingPromptsToLevelSix) {
  PaintFrames();
  eng::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(WinAsANewPlayerThrough(4));
  EXPECT_FALSE(log.Contains("Logged screen: rating.intro")) << "asked before level 5";
  ASSERT_EQ(game.level->idx, 4);
  ASSERT_NO_FATAL_FAILURE(TapStart());
  ASSERT_NO_FATAL_FAILURE(WinWithItsSolution(5));
  auto end = TapNextForTheEndDialog();
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(DataManager::instance()->maxLevelUnlocked(), 5);
  ASSERT_TRUE(game.rating->shouldAsk());
  // The end event, as the engine analytics wrote it: logged before the unlock, with the progress
  // and segment of this player.
  nlohmann::json ended;
  {
    std::ifstream in(dataDir / "analytics" / "engine.jsonl");
    for (std::string line; std::getline(in, line);)
      if (auto record = nlohmann::json::parse(line); record.value("event", "") == "level.end") ended = record;
  }
  ASSERT_FALSE(ended.is_null());
  EXPECT_EQ(ended["params"]["max_level_unlocked"], 4);
  EXPECT_EQ(ended["params"]["user_segment"], DataManager::instance()->userSegment().value_or("?"));
  EXPECT_EQ(ended["params"]["id"], ResourceManager::instance()->levels().levels.at(4).id);
  EXPECT_TRUE(ended["params"]["time.until_complete"].is_number_integer());

  std::shared_ptr<ui::Button> share;
  for (const auto& c : end->content())
    if (auto b = std::dynamic_pointer_cast<ui::Button>(c)) share = b;
  ASSERT_NE(share, nullptr);
  Tap(share.get());
  auto toast = Top<ui::Toast>();
  ASSERT_NE(toast, nullptr);
  EXPECT_NE(toast->text.find("screenshot.png"), std::string::npos);
  EXPECT_GT(LayerOfRect(toast->box()), LayerOfDim(ui::colors::kScrim.a)) << "over the end dialog that it answers";

  Tap(end->item(1));  // NEXT LEVEL
  ASSERT_EQ(nav(), Nav::LevelTransition);
  const char* prompts[] = {"rating.intro", "rating.request"};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(prompts[i]);
    ASSERT_TRUE(RunUntil([this] { return TopDialog() && TopDialog()->phase() == ui::View::Phase::Shown; }, 5.0f));
    auto prompt = TopDialog();
    EXPECT_TRUE(prompt->modal);
    EXPECT_FLOAT_EQ(prompt->dimAlpha, 0.85f);
    EXPECT_EQ(LayerOfDim(0.85f), LayerOfRect(prompt->card())) << "the game dimmed to 0.85 behind it";
    EXPECT_TRUE(log.Contains(std::string("Logged screen: ") + prompts[i]));
    if (i == 0) {
      ASSERT_TRUE(toast->isOpen()) << "the share's toast is still up";
      EXPECT_LT(LayerOfRect(toast->box()), LayerOfDim(0.85f)) << "covered by the prompt opened after it";
    }
    EXPECT_EQ(nav(), Nav::LevelTransition);
    Tap(i == 0 ? prompt->affirmativeButton() : prompt->dismissiveButton());
  }
  EXPECT_TRUE(log.Contains("Logged custom event: rating.dismiss"));
  EXPECT_TRUE(DataManager::instance()->ratingRequestSeen());
  ASSERT_EQ(nav(), Nav::LevelIntro);
  EXPECT_EQ(game.level->idx, 5);
  RunFor(0.6f);
  ASSERT_NE(TopDialog(), nullptr);
  EXPECT_EQ(TopDialog()->title, "Level 6");
  EXPECT_LT(game.ui.bodyMask->fill.a, 0.01f) << "the universe is shown again";
  EXPECT_FALSE(game.rating->shouldAsk());
}

// The game going to the background and back pauses and resumes the time in use that the
// mobile analytics keep.
TEST_F(LevelFlowTest, LeavingTheGameAndComingBackPausesAndResumesTheSession) {
  Launch();
  Play("0.2 focus lost\n1.2 focus gained\n");
  RunScript(0.2f);
  std::vector<nlohmann::json> records;
  std::ifstream in(dataDir / "analytics" / "mobile.jsonl");
  for (std::string line; std::getline(in, line);) records.push_back(nlohmann::json::parse(line));
  std::vector<std::string> sessions;
  for (const auto& r : records)
    if (r.contains("session")) sessions.push_back(r["session"].get<std::string>());
  EXPECT_EQ(sessions, (std::vector<std::string>{"start", "pause", "resume"}));
  for (const auto& r : records) {
    if (r.value("session", "") == "pause") {
      EXPECT_TRUE(r["time_in_use_ms"].is_number_integer());
    }
  }
}

// Level 11 lets the player grow a planet by holding still. Opened from the drawer's list and
// started: a still finger grows the planet under it; in play, taps on the HUD's menu and camera
// buttons open the drawer and the camera's picture and make no planet.
TEST_F(LevelFlowTest, LevelElevenFromTheListGrowsAHeldPlanetAndTheHudTakesItsTaps) {
  PaintFrames();
  ASSERT_NO_FATAL_FAILURE(LaunchAsAPlayerWhoWon(10));
  Tap(HomeControl("view_module"));
  ASSERT_TRUE(game.ui.drawer->isPanelOpen());
  const LevelButton* eleven = game.defaultLevels->levelButtons().at(10);
  ASSERT_TRUE(game.ui.drawer->panel().Contains(eleven->tile->rect().center())) << "the button is on screen";
  Tap(eleven->tile.get());
  ASSERT_EQ(nav(), Nav::LevelIntro);
  ASSERT_EQ(game.level->idx, 10);
  ASSERT_TRUE(game.universe->holdToChangeSize);
  ASSERT_NO_FATAL_FAILURE(TapStart());
  ASSERT_EQ(nav(), Nav::Level);
  EXPECT_TRUE(game.universe->holdToChangeSize) << "starting play keeps what the level allows";

  const float r0 = game.templateBody->radius();
  Play("0 down 0 270 820\n2.0 up 0\n");
  RunFor(1.5f);
  ASSERT_EQ(Planets().size(), 1u);
  EXPECT_GT(Planets()[0]->radius(), 1.5f * r0) << "held still, it grew";
  RunScript(0.3f);
  EXPECT_TRUE(Planets()[0]->active()) << "released";
  const size_t planets = Planets().size();

  auto hud = [this](const char* icon) -> const ui::Control* {
    for (const auto& e : game.ui.hud->entries)
      if (auto b = std::dynamic_pointer_cast<ui::IconButton>(e.control); b && b->icon == icon) return b.get();
    return nullptr;
  };
  Tap(hud("menu"));
  EXPECT_TRUE(game.ui.drawer->isPanelOpen());
  EXPECT_EQ(Planets().size(), planets);
  Play("0 key escape\n");  // back closes the drawer
  RunScript(0.7f);
  ASSERT_FALSE(game.ui.drawer->isPanelOpen());
  Tap(hud("camera_alt"));
  RunFor(0.5f);
  auto camera = game.screenshots->lastCameraDialog();
  ASSERT_NE(camera, nullptr);
  EXPECT_TRUE(camera->isShownOrShowing());
  EXPECT_EQ(Planets().size(), planets);
}

// The settings, camera and share buttons, tapped: the sound switch mutes and is stored, the camera's
// picture is taken without the UI and shown, and SHARE writes it and hands it to the share sheet.
TEST_F(LevelFlowTest, SettingsCameraAndShareByTheirButtons) {
  PaintFrames();
  ASSERT_NO_FATAL_FAILURE(LaunchAsAPlayerWhoWon(1));
  eng::LogCapture log;
  Tap(HomeControl("settings"));
  auto settings = TopDialog();
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->title, "Preferences");
  EXPECT_TRUE(log.Contains("Logged custom event: settings.show"));
  std::shared_ptr<ui::Switch> sound;
  for (const auto& c : settings->content())
    if (auto sw = std::dynamic_pointer_cast<ui::Switch>(c)) sound = sw;
  ASSERT_NE(sound, nullptr);
  ASSERT_TRUE(sound->value()) << "sound is on";
  Tap(sound.get());
  EXPECT_TRUE(game.settings->muted());
  EXPECT_TRUE(platform.audio().muted());
  EXPECT_TRUE(DataManager::instance()->audioMuted());
  Tap(settings->affirmativeButton());
  EXPECT_FALSE(settings->isOpen());

  Tap(HomeControl("Play"));
  ASSERT_NO_FATAL_FAILURE(TapStart());
  ASSERT_EQ(nav(), Nav::Level);
  const ui::Control* camera = nullptr;
  for (const auto& e : game.ui.hud->entries)
    if (auto b = std::dynamic_pointer_cast<ui::IconButton>(e.control); b && b->icon == "camera_alt") camera = b.get();
  Tap(camera);
  auto dialog = game.screenshots->lastCameraDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(RunUntil([&] { return dialog->phase() == ui::View::Phase::Shown; }, 2.0f));
  EXPECT_TRUE(log.Contains("Logged custom event: screenshot.show"));
  EXPECT_TRUE(log.Contains("navigation_state=Level"));
  std::shared_ptr<ui::Button> share;
  for (const auto& c : dialog->content())
    if (auto b = std::dynamic_pointer_cast<ui::Button>(c)) share = b;
  ASSERT_NE(share, nullptr);
  Tap(share.get());
  EXPECT_TRUE(std::filesystem::exists(dataDir / "screenshot.png"));
  ASSERT_FALSE(platform.sharedFiles().empty());
  EXPECT_EQ(std::filesystem::path(platform.sharedFiles().back()), dataDir / "screenshot.png");
  EXPECT_TRUE(log.Contains("Logged custom event: screenshot.share"));
  EXPECT_EQ(Planets().size(), 0u) << "the taps made no planet";
}

}  // namespace
