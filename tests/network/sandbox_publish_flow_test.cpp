// A creation from start to finish, as a player makes it: real scripted touches through the game loop,
// the real level controller, lists and network manager, and the real level service in this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "levels/home.h"
#include "levels/level.h"
#include "levels/level_button.h"
#include "levels/levels.h"
#include "levels/navigation_fsm.h"
#include "core/time_manager.h"
#include "tests/network/network_fixture.h"
#include "tests/support/flight.h"
#include "sandbox/body_ui_fsm.h"
#include "sandbox/sandbox_panels.h"
#include "sandbox/sandbox_publish_fsm.h"
#include "sandbox/sandbox_ui_fsm.h"
#include "simulation/body.h"
#include "simulation/tuning.h"
#include "simulation/universe.h"
#include "ui/ui_root.h"
#include "visuals/body_trajectory.h"

namespace {

class SandboxPublishFlowTest : public HeadlessGame {
 protected:
  SandboxPublishFlowTest() : HeadlessGame("network") {}

  void SetUp() override {
    ASSERT_FALSE(dir.empty());
    std::string error;
    server = nettest::StartTestService(dir, srv::ServerConfig().flagThreshold, &error);
    ASSERT_NE(server, nullptr) << error;

    ASSERT_NO_FATAL_FAILURE(StartGame("http://127.0.0.1:" + std::to_string(server->port())));
  }

  // The game on this test's data folder, talking to the service at `url`, on its home screen.
  void StartGame(const std::string& url) {
    http = LoopbackHttpSettings();
    options.serverUrl = url;
    ASSERT_NO_FATAL_FAILURE(Build());
    ASSERT_TRUE(WaitUntil([] { return !DataManager::instance()->syncing(); }));
    ASSERT_TRUE(DataManager::instance()->identityToken().has_value());
    // A new player starts in level 1's intro: START, then the home button.
    GoHomeByTap();
    ASSERT_EQ(game.navigation->state(), NavigationState::Home);
  }

  void TearDown() override {
    // The scene goes before the service stops, so that no open connection keeps it waiting.
    Stop();
    if (server) server->Stop();
  }

  const ui::Control* HomeButton(const std::string& icon) {
    for (const auto& e : game.ui.homePanel->entries)
      if (auto b = std::dynamic_pointer_cast<ui::IconButton>(e.control); b && b->icon == icon) return b.get();
    return nullptr;
  }
  const ui::Control* MainButton(const std::string& icon) {
    for (const auto& row : game.sandbox.panels->main->rows)
      for (const auto& c : row.controls)
        if (auto b = std::dynamic_pointer_cast<ui::IconButton>(c); b && b->icon == icon) return b.get();
    return nullptr;
  }
  const ui::Control* CustomizeChip(const std::string& key) {
    const std::string label = ResourceManager::instance()->strings().text(key);
    for (const auto& row : game.sandbox.panels->customize->rows)
      for (const auto& c : row.controls)
        if (auto chip = std::dynamic_pointer_cast<ChoiceChip>(c); chip && chip->text == label) return chip.get();
    return nullptr;
  }
  // Places a body of preset `preset` by a tap on empty space at `p`: the add button lists the presets.
  Body* PlaceByTouch(int preset, eng::Vec2 p) {
    Tap(game.sandbox.panels->customizeIcon.get());
    auto list = TopDialog();
    EXPECT_TRUE(list && list->itemCount() > preset);
    if (!list || list->itemCount() <= preset) return nullptr;
    Tap(list->item(preset));
    EXPECT_EQ(game.sandboxUI->state(), SandboxUIFSM::State::Active);
    const size_t before = game.universe->bodies().size();
    Tap(p);
    if (game.universe->bodies().size() != before + 1) return nullptr;
    return game.universe->bodies().back();
  }
  const ui::Control* HudButton(const std::string& icon) {
    for (const auto& e : game.ui.hud->entries)
      if (auto b = std::dynamic_pointer_cast<ui::IconButton>(e.control); b && b->icon == icon) return b.get();
    return nullptr;
  }
  std::string SnackbarText() const {
    auto s = game.uiRoot->currentSnackbar();
    return s && s->isShownOrShowing() ? s->text : std::string();
  }
  static std::string Text(const char* key) { return ResourceManager::instance()->strings().text(key); }
  // From home into the sandbox by the create button, past the first visit's intro.
  void OpenSandboxByTouch() {
    Tap(HomeButton("brush"));
    ASSERT_EQ(game.navigation->state(), NavigationState::Sandbox);
    if (auto intro = TopDialog(); intro && intro->affirmativeButton()) Tap(intro->affirmativeButton());
    ASSERT_EQ(game.sandboxUI->state(), SandboxUIFSM::State::Active);
  }
  // A black hole with goals and a planet, saved as a copy, then the level choice and its explanation:
  // the author's test run is on.
  void StartTestRunByTouch() {
    ASSERT_NO_FATAL_FAILURE(OpenSandboxByTouch());
    ASSERT_NE(PlaceByTouch(4, {270, 380}), nullptr);
    ASSERT_NE(PlaceByTouch(0, {60, 110}), nullptr);
    Tap(MainButton("done"));
    ASSERT_TRUE(TopDialog() && TopDialog()->itemCount() == 2);
    Tap(TopDialog()->item(0));
    ASSERT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::Finalize);
    Tap(TopDialog()->item(1));
    ASSERT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::PublishLevel);
    Tap(TopDialog()->affirmativeButton());
    ASSERT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::PlayLevel);
    ASSERT_EQ(SnackbarText(), Text("sandbox_publish_level_playing_notification"));
  }
  // What the service lists as recent, asked without the game.
  size_t ServiceRecentCount() {
    testhttp::Client direct("127.0.0.1", server->port());
    auto r = direct.Get("/prod/levels/recent");
    EXPECT_TRUE(r && r->status == 200);
    if (!r || r->status != 200) return 0;
    return nlohmann::json::parse(r->body)["Items"].size();
  }
  bool ListHas(const Levels* list, const std::string& id) {
    for (const LevelButton* b : list->levelButtons())
      if (b->levelData.id == id) return true;
    return false;
  }

  std::unique_ptr<srv::LevelServer> server;
};

TEST_F(SandboxPublishFlowTest, CreateSaveAndPublishAnExhibitByTouch) {
  // The create button opens the sandbox on a new, empty creation; a first visit shows the intro.
  Tap(HomeButton("brush"));
  ASSERT_EQ(game.navigation->state(), NavigationState::Sandbox);
  EXPECT_EQ(game.universe->numActiveBodies(), 0);
  EXPECT_EQ(game.level->id.size(), 36u);
  EXPECT_EQ(game.level->visibility, LevelVisibility::Local);
  auto intro = TopDialog();
  ASSERT_TRUE(intro && intro->affirmativeButton());
  Tap(intro->affirmativeButton());
  EXPECT_TRUE(DataManager::instance()->sandboxIntroSeen());
  ASSERT_EQ(game.sandboxUI->state(), SandboxUIFSM::State::Active);

  // A black hole and a planet, placed with the finger.
  Body* hole = PlaceByTouch(3, {270, 420});
  ASSERT_NE(hole, nullptr);
  EXPECT_EQ(hole->type(), Body::Type::BlackHole);
  EXPECT_EQ(hole->goal, 1);
  Body* planet = PlaceByTouch(0, {80, 200});
  ASSERT_NE(planet, nullptr);
  EXPECT_EQ(planet->type(), Body::Type::Planet);

  // Editing the planet: touching it selects it and opens its panel; it is fixed in place by its
  // switch and takes a colour from the palette.
  Tap(loop->camera().WorldToScreen(planet->position()));
  ASSERT_EQ(game.bodyUI->state(), BodyUIFSM::State::EditSelected);
  ASSERT_EQ(game.bodyUI->selectedBody(), planet);
  ASSERT_EQ(game.sandboxUI->state(), SandboxUIFSM::State::BodyCustomize);
  Tap(game.sandbox.panels->fixedSwitch.get());
  EXPECT_FALSE(planet->dynamic());
  Tap(CustomizeChip("sandbox_panel_color"));
  ASSERT_EQ(game.sandboxUI->state(), SandboxUIFSM::State::Color);
  Tap(game.sandbox.panels->swatches[5].get());
  EXPECT_EQ(planet->color(), ResourceManager::instance()->colors()[5]);
  // The colour panel's back chip, in its last row.
  Tap(game.sandbox.panels->color->rows.back().controls.front().get());
  ASSERT_EQ(game.sandboxUI->state(), SandboxUIFSM::State::BodyCustomize);
  RunFor(0.6f);
  Tap(CustomizeChip("sandbox_panel_done"));
  ASSERT_EQ(game.sandboxUI->state(), SandboxUIFSM::State::Active);
  EXPECT_EQ(game.bodyUI->state(), BodyUIFSM::State::Create);

  // Save as a copy: it is among the player's stored creations and in the drawer's list.
  Tap(MainButton("done"));
  auto save = TopDialog();
  ASSERT_TRUE(save);
  ASSERT_EQ(save->itemCount(), 2);
  Tap(save->item(0));
  const std::string storedId = game.level->id;
  ASSERT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::Finalize);
  EXPECT_TRUE(game.userLevels->LevelExists(storedId));
  EXPECT_TRUE(ListHas(game.userLevels, storedId));
  EXPECT_EQ(game.level->visibility, LevelVisibility::Private);
  {
    const LevelsData stored = DataManager::instance()->userCreatedLevels();
    ASSERT_EQ(stored.levels.size(), 1u);
    ASSERT_EQ(stored.levels[0].universe.bodies.size(), 2u);
    EXPECT_EQ(stored.levels[0].universe.bodies[1].color, ResourceManager::instance()->colors()[5]);
    EXPECT_FALSE(stored.levels[0].universe.bodies[1].dynamic);
  }

  // Publish as an exhibit: no title yet, so the info edit dialog asks for it first.
  Tap(TopDialog()->item(0));
  Tap(TopDialog()->affirmativeButton());
  ASSERT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::EditInfo);
  auto info = TopDialog();
  ASSERT_TRUE(info);
  auto field = [&](size_t i) { return std::dynamic_pointer_cast<ui::TextField>(info->content().at(i)); };
  ASSERT_TRUE(field(0) && field(2));
  Type(field(0).get(), "Binary dance");
  Type(field(2).get(), "Ada");
  ASSERT_EQ(field(0)->text(), "Binary dance");
  Tap(info->affirmativeButton());

  // The upload goes to the service; the published creation opens under its own new id.
  ASSERT_TRUE(WaitUntil([this] { return game.navigation->state() == NavigationState::LevelIntro; }));
  // The player is told, over the opened creation.
  EXPECT_EQ(SnackbarText(), Text("sandbox_publish_published_text"));
  const std::string publishedId = game.level->id;
  EXPECT_NE(publishedId, storedId);
  EXPECT_EQ(game.level->creationType, LevelCreationType::Exhibit);
  EXPECT_EQ(game.level->visibility, LevelVisibility::Public);
  EXPECT_EQ(game.level->title.value_or(""), "Binary dance");
  EXPECT_TRUE(ListHas(game.userPublicLevels, publishedId));
  // An exhibit is watched, not won: the black hole went up without its goal.
  for (const LevelButton* b : game.userPublicLevels->levelButtons()) {
    if (b->levelData.id != publishedId) continue;
    for (const BodyData& body : b->levelData.universe.bodies) EXPECT_EQ(body.goal, 0);
  }

  // The stored creation kept its id and got the typed info.
  bool storedFound = false;
  for (const LevelData& l : DataManager::instance()->userCreatedLevels().levels)
    if (l.id == storedId) {
      storedFound = true;
      EXPECT_EQ(l.title, "Binary dance");
      EXPECT_EQ(l.visibility, LevelVisibility::Private);
    }
  EXPECT_TRUE(storedFound);

  // The recent list, refreshed from the service, shows it.
  ASSERT_TRUE(WaitUntil([&] { return ListHas(game.recentLevels, publishedId); }));
}

// The level path: the author must win the test run with a real launch before the level goes up.
TEST_F(SandboxPublishFlowTest, CreateTestAndPublishALevelByTouch) {
  Tap(HomeButton("brush"));
  ASSERT_EQ(game.navigation->state(), NavigationState::Sandbox);
  Tap(TopDialog()->affirmativeButton());
  ASSERT_EQ(game.sandboxUI->state(), SandboxUIFSM::State::Active);

  // A giant black hole (two orbits by default), its goal slid down to one on the goal panel.
  Body* hole = PlaceByTouch(4, {270, 380});
  ASSERT_NE(hole, nullptr);
  ASSERT_EQ(hole->type(), Body::Type::BlackHole);
  EXPECT_EQ(hole->goal, 2);
  Tap(loop->camera().WorldToScreen(hole->position()));
  ASSERT_EQ(game.sandboxUI->state(), SandboxUIFSM::State::BodyCustomize);
  Tap(CustomizeChip("sandbox_panel_goal"));
  ASSERT_EQ(game.sandboxUI->state(), SandboxUIFSM::State::Goal);
  const ui::Slider& slider = *game.sandbox.panels->goalSlider;
  const ui::UIContext& ctx = game.uiRoot->context();
  const float trackLeft = slider.rect().x + ctx.px(8), trackWidth = slider.rect().width - ctx.px(16);
  Tap(eng::Vec2{trackLeft + trackWidth * (1.0f / SandboxPanels::kGoalMax), slider.rect().y + ctx.px(48)});
  EXPECT_EQ(hole->goal, 1);
  Tap(game.sandbox.panels->goal->rows.back().controls.front().get());
  ASSERT_EQ(game.sandboxUI->state(), SandboxUIFSM::State::BodyCustomize);
  Tap(CustomizeChip("sandbox_panel_done"));
  ASSERT_EQ(game.sandboxUI->state(), SandboxUIFSM::State::Active);

  // A planet far out in a corner, so that it is still there when the creation is saved.
  ASSERT_NE(PlaceByTouch(0, {60, 110}), nullptr);
  Tap(MainButton("done"));
  ASSERT_TRUE(TopDialog() && TopDialog()->itemCount() == 2);
  Tap(TopDialog()->item(0));
  const std::string storedId = game.level->id;
  ASSERT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::Finalize);
  {
    const LevelsData stored = DataManager::instance()->userCreatedLevels();
    ASSERT_EQ(stored.levels.size(), 1u);
    EXPECT_EQ(stored.levels[0].visibility, LevelVisibility::Private);
    ASSERT_EQ(stored.levels[0].universe.bodies.size(), 2u);
    EXPECT_EQ(stored.levels[0].universe.bodies[0].goal, 1);
  }

  // Publish as a level: the explanation, then the test run without the author's planets.
  Tap(TopDialog()->item(1));
  ASSERT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::PublishLevel);
  Tap(TopDialog()->affirmativeButton());
  ASSERT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::PlayLevel);
  ASSERT_EQ(game.universe->numActiveBodies(), 1);

  // One slingshot launch onto a circular orbit: the pull is the wanted speed over the launch
  // factor, backwards.
  const eng::Vec2 centre = hole->position();
  const float r = 2.5f;
  const float soft = r * r + Universe::kSoftening;
  const float speed = std::sqrt(hole->mass() * r * r / (soft * std::sqrt(soft)));
  const eng::Vec2 from = loop->camera().WorldToScreen({centre.x + r, centre.y});
  const eng::Vec2 to = loop->camera().WorldToScreen({centre.x + r, centre.y - speed / tuning::kSlingshotFactor});
  std::string launch = eng::Format("0 down 0 {0} {1}\n", from.x, from.y);
  for (int i = 1; i <= 4; ++i)
    launch += eng::Format("{0} move 0 {1} {2}\n", 0.1 * i, from.x + (to.x - from.x) * i / 4.0f,
                          from.y + (to.y - from.y) * i / 4.0f);
  launch += "0.6 up 0";
  Play(launch);
  RunScript();
  RunFor(0.3f);  // the release eases back to the start before the planet flies
  ASSERT_EQ(game.universe->numActiveBodies(), 2);
  // One turn takes about 4.5 s of game time.
  RunUntil([this] { return game.sandboxPublish->state() != SandboxPublishFSM::State::PlayLevel; }, 15.0f);
  ASSERT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::PlayLevelSuccess)
      << "the launched planet did not complete its orbit";

  // The success message's action goes on to publishing; no title yet, so the info dialog asks.
  auto snackbar = game.uiRoot->currentSnackbar();
  ASSERT_TRUE(snackbar && snackbar->actionButton());
  Tap(snackbar->actionButton());
  ASSERT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::EditInfo);
  EXPECT_EQ(game.level->creationType, LevelCreationType::Level);
  auto info = TopDialog();
  ASSERT_TRUE(info);
  Type(info->content().at(0).get(), "First slingshot");
  Type(info->content().at(2).get(), "Grace");
  EXPECT_EQ(game.level->title.value_or(""), "First slingshot");
  EXPECT_EQ(game.level->username.value_or(""), "Grace");
  Tap(info->affirmativeButton());

  // Uploaded: the published level opens under a new id, without planets and with its goal.
  ASSERT_TRUE(WaitUntil([this] { return game.navigation->state() == NavigationState::LevelIntro; }));
  RunFor(1.0f);
  EXPECT_EQ(SnackbarText(), Text("sandbox_publish_published_text"));
  const std::string publishedId = game.level->id;
  EXPECT_NE(publishedId, storedId);
  EXPECT_EQ(game.level->creationType, LevelCreationType::Level);
  EXPECT_EQ(game.level->visibility, LevelVisibility::Public);
  const LevelButton* published = nullptr;
  for (const LevelButton* b : game.userPublicLevels->levelButtons())
    if (b->levelData.id == publishedId) published = b;
  ASSERT_NE(published, nullptr);
  ASSERT_EQ(published->levelData.universe.bodies.size(), 1u);
  EXPECT_EQ(published->levelData.universe.bodies[0].type, BodyType::BlackHole);
  EXPECT_EQ(published->levelData.universe.bodies[0].goal, 1);

  // The stored creation kept its id, its planet and the typed info.
  const LevelsData stored = DataManager::instance()->userCreatedLevels();
  ASSERT_EQ(stored.levels.size(), 1u);
  EXPECT_EQ(stored.levels[0].id, storedId);
  EXPECT_EQ(stored.levels[0].title, "First slingshot");
  EXPECT_EQ(stored.levels[0].universe.bodies.size(), 2u);
  ASSERT_TRUE(WaitUntil([&] { return ListHas(game.recentLevels, publishedId); }));
}

TEST_F(SandboxPublishFlowTest, HeldPlanetShowsItsPathInALevel) {
  // From home, the drawer's list opens level 1's intro and START begins it.
  Tap(HudButton("menu"));
  ASSERT_TRUE(game.ui.drawer->isPanelOpen());
  ASSERT_FALSE(game.defaultLevels->levelButtons().empty());
  Tap(game.defaultLevels->levelButtons()[0]->tile.get());
  ASSERT_EQ(game.navigation->state(), NavigationState::LevelIntro);
  ASSERT_TRUE(TopDialog() && TopDialog()->affirmativeButton());
  Tap(TopDialog()->affirmativeButton());
  ASSERT_EQ(game.navigation->state(), NavigationState::Level);
  ASSERT_EQ(game.bodyUI->state(), BodyUIFSM::State::Create);
  ASSERT_TRUE(RunUntil([] { return TimeManager::instance()->timeScale() == 1.0f; }, 2.0f));

  // In a level the body tool rests in Create, so a held planet is selected and shows its path. The
  // finger rests on its aim for 0.7 s before it lifts.
  const size_t before = game.universe->bodies().size();
  Play("0 down 0 440 700\n0.1 move 0 420 760\n0.9 up 0");
  RunFor(0.85f);
  ASSERT_EQ(game.universe->bodies().size(), before + 1);
  Body* held = game.universe->bodies().back();
  EXPECT_TRUE(held->selected());
  const std::vector<eng::Vec2> path = held->trajectory->points();
  ASSERT_GT(path.size(), 60u);
  EXPECT_EQ(path[0], loop->camera().WorldToScreen(held->position()));
  // Pulled down and to the left: the path sets off up and to the right, slingshot style.
  EXPECT_GT(path[5].x, path[0].x);
  EXPECT_LT(path[5].y, path[0].y);

  // Released, the planet flies along the path it showed.
  RunScript(kDt);
  EXPECT_FALSE(held->selected());
  EXPECT_TRUE(held->trajectory->points().empty());
  ASSERT_TRUE(RunUntil([held] { return held->active(); }, 0.5f));
  const FlightMatch m = FollowFlight(
      path, [&] { return loop->camera().WorldToScreen(held->position()); }, [this] { Frame(); }, FramesIn(1.0f));
  EXPECT_TRUE(m.followed) << m.what;
  EXPECT_GE(m.steps, 49u);
}

}  // namespace

namespace {

// Every way out of the sandbox during the author's test run ends the publishing flow: nothing keeps
// watching the screen the player went to, offers to publish it, or uploads it.
enum class WayOut { HomeButton, LevelFromDrawer };

class LeavingTheTestRun : public SandboxPublishFlowTest, public ::testing::WithParamInterface<WayOut> {
 protected:
  void Leave(WayOut way) {
    switch (way) {
      case WayOut::HomeButton:
        Tap(HudButton("home"));
        ASSERT_EQ(game.navigation->state(), NavigationState::Home);
        break;
      case WayOut::LevelFromDrawer:
        Tap(HudButton("menu"));
        ASSERT_TRUE(game.ui.drawer->isPanelOpen());
        TapTab(game.ui.tabs.get(), 0);
        ASSERT_EQ(game.ui.tabs->currentPage(), 0);
        Tap(game.defaultLevels->levelButtons()[0]->tile.get());
        ASSERT_EQ(game.navigation->state(), NavigationState::LevelIntro);
        break;
    }
  }
};

TEST_P(LeavingTheTestRun, EndsThePublishingFlow) {
  ASSERT_NO_FATAL_FAILURE(StartTestRunByTouch());
  ASSERT_NO_FATAL_FAILURE(Leave(GetParam()));
  EXPECT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::Editing);
  EXPECT_EQ(game.sandboxUI->state(), SandboxUIFSM::State::Hidden);

  // Whatever the player does next, no offer to publish appears, and if any action is offered the
  // player takes it: still nothing goes up.
  const std::string success = Text("sandbox_publish_level_playing_success");
  for (int i = 0; i < FramesIn(2.0f); ++i) {
    Frame();
    ASSERT_NE(SnackbarText(), success) << "after " << i << " frames";
  }
  if (auto s = game.uiRoot->currentSnackbar(); s && s->isShownOrShowing() && s->actionButton()) Tap(s->actionButton());
  RunFor(1.0f);
  EXPECT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::Editing);
  EXPECT_TRUE(DataManager::instance()->userPublicLevels().levels.empty());
  EXPECT_EQ(ServiceRecentCount(), 0u);

  // The flow starts afresh the next time the creation is finished.
  // A level's intro takes the first tap beside it (it starts the level); the home button then leads home.
  for (int i = 0; i < 2 && game.navigation->state() != NavigationState::Home; ++i) Tap(HudButton("home"));
  ASSERT_EQ(game.navigation->state(), NavigationState::Home);
  ASSERT_NO_FATAL_FAILURE(OpenSandboxByTouch());
  Tap(MainButton("done"));
  EXPECT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::Save);
  EXPECT_TRUE(TopDialog() && TopDialog()->itemCount() >= 2);
}

INSTANTIATE_TEST_SUITE_P(Ways, LeavingTheTestRun, ::testing::Values(WayOut::HomeButton, WayOut::LevelFromDrawer),
                         [](const ::testing::TestParamInfo<WayOut>& info) {
                           return info.param == WayOut::HomeButton ? std::string("HomeButton")
                                                                   : std::string("LevelFromDrawer");
                         });

}  // namespace

namespace {

// Passes every request on to the level service, but holds the answer to an upload until let go: the
// player can act while the upload is under way, as on a slow network.
class HeldUploads {
 public:
  explicit HeldUploads(int servicePort) : _servicePort(servicePort) {
    _loop = std::make_unique<LoopbackServer>([this](const srv::Request& req) { return Forward(req); });
  }
  ~HeldUploads() {
    Release();
    _loop.reset();
  }
  std::string base() const { return _loop->base(); }
  int held() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _held;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(_mutex);
    _released = true;
    _cv.notify_all();
  }

 private:
  srv::Response Forward(const srv::Request& req) {
    testhttp::Client service("127.0.0.1", _servicePort);
    testhttp::Headers headers;
    if (const std::string* auth = req.header("Authorization")) headers.emplace_back("Authorization", *auth);
    const std::string type = req.headerValue("Content-Type");
    testhttp::Result r = req.method == "GET"      ? service.Get(req.target, headers)
                         : req.method == "DELETE" ? service.Delete(req.target, headers)
                                                  : service.Post(req.target, headers, req.body, type);
    if (req.method == "POST" && req.path == "/prod/levels") {
      std::unique_lock<std::mutex> lock(_mutex);
      ++_held;
      _cv.wait_for(lock, std::chrono::seconds(10), [this] { return _released; });
    }
    if (!r) return TextResponse(502, "");
    return TextResponse(r->status, r->body, r->header("Content-Type"));
  }

  int _servicePort;
  std::unique_ptr<LoopbackServer> _loop;
  std::mutex _mutex;
  std::condition_variable _cv;
  int _held = 0;
  bool _released = false;
};

// The player leaves while the upload is on its way: when the answer comes, the creation is published
// and listed and the player is told, but is not pulled away from where they went.
TEST_F(SandboxPublishFlowTest, LeavingDuringTheUploadKeepsThePlayerWhereTheyWent) {
  HeldUploads held(server->port());
  Stop();
  ASSERT_NO_FATAL_FAILURE(StartGame(held.base()));

  ASSERT_NO_FATAL_FAILURE(OpenSandboxByTouch());
  ASSERT_NE(PlaceByTouch(3, {270, 420}), nullptr);
  Tap(MainButton("done"));
  Tap(TopDialog()->item(0));  // save a copy
  Tap(TopDialog()->item(0));  // exhibit
  Tap(TopDialog()->affirmativeButton());
  ASSERT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::EditInfo);
  auto info = TopDialog();
  Type(info->content().at(0).get(), "Slow network");
  Type(info->content().at(2).get(), "Ada");
  Tap(info->affirmativeButton());
  ASSERT_TRUE(WaitUntil([&] { return held.held() == 1; }));
  ASSERT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::Uploading);

  Tap(HudButton("home"));
  ASSERT_EQ(game.navigation->state(), NavigationState::Home);
  held.Release();
  ASSERT_TRUE(WaitUntil([] { return DataManager::instance()->userPublicLevels().levels.size() == 1; }));
  const std::string publishedId = DataManager::instance()->userPublicLevels().levels[0].id;
  ASSERT_TRUE(WaitUntil([&] { return ListHas(game.recentLevels, publishedId); }));
  RunFor(0.5f);
  EXPECT_EQ(game.navigation->state(), NavigationState::Home);
  // Told once: the player's own creation is no news from the recent list.
  EXPECT_EQ(SnackbarText(), Text("sandbox_publish_published_text"));
  EXPECT_TRUE(ListHas(game.userPublicLevels, publishedId));
  const std::vector<std::string> mine = DataManager::instance()->myLevels();
  EXPECT_NE(std::find(mine.begin(), mine.end(), publishedId), mine.end());
  EXPECT_EQ(ServiceRecentCount(), 1u);
  // The game's connections close before the stand-in between it and the service does.
  Stop();
}

}  // namespace
