// The sandbox in the real headless scene: new creation, body editing, clearing, saving and the
// publishing flow with a fake level service.
#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/game/game_fixture.h"
#include "core/time_manager.h"
#include "levels/navigation_fsm.h"
#include "sandbox/body_editor.h"
#include "sandbox/body_ui_fsm.h"
#include "levels/home.h"
#include "levels/level.h"
#include "services/network_manager.h"
#include "sandbox/sandbox_manager.h"
#include "sandbox/sandbox_publish_fsm.h"
#include "sandbox/sandbox_ui_fsm.h"
#include "services/data_manager.h"
#include "services/resource_manager.h"
#include "simulation/body.h"
#include "simulation/body_factory.h"
#include "simulation/universe.h"
#include "ui/ui_root.h"

namespace {

// The level service as the sandbox sees it: saves go to the device through the real client, uploads
// answer as told and, when they succeed, land in the player's published list as the real client does.
class FakeService : public LevelServiceLink {
 public:
  bool uploadSucceeds = true;
  std::vector<LevelData> uploaded;
  void SaveLevel(LevelData r, bool inPlace, ResultCallback cb, bool keep) override {
    NetworkManager::instance()->SaveLevel(std::move(r), inPlace, std::move(cb), keep);
  }
  void UploadLevel(const LevelData& r, ResultCallback cb) override {
    uploaded.push_back(r);
    if (uploadSucceeds) {
      LevelsData pub = DataManager::instance()->userPublicLevels();
      pub.levels.push_back(r);
      DataManager::instance()->setUserPublicLevels(pub);
    }
    cb(uploadSucceeds);
  }
};

class SandboxTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    sb = &game.sandbox;
    sb->manager->network = &service;
    game.sandboxPublish->network = &service;
    RunFor(0.1f);
    sb->manager->OpenSandbox([this](bool ok) {
      ASSERT_TRUE(ok);
      sb->manager->ResetSandbox();
      game.level->Reset(false);
    });
    RunFor(0.6f);
  }

  ui::UIRoot& root() { return *sb->uiRoot; }
  void Tap(eng::Vec2 p) {
    // Fed between frames (a frame starts by ageing the touch list), the way the platform delivers them.
    eng::Input& in = eng::GameLoop::InputOf(*scene);
    in.BeginFrame();
    in.FingerDown(0, p.x, p.y);
    root().RouteInput(in);
    in.BeginFrame();
    in.FingerUp(0, p.x, p.y);
    root().RouteInput(in);
    RunFor(0.7f);
  }
  void TapItem(int i) {
    auto d = Top<ui::Dialog>();
    ASSERT_TRUE(d);
    ASSERT_LT(i, d->itemCount());
    Tap(d->item(i)->rect().center());
  }
  void TapAffirmative() {
    auto d = Top<ui::Dialog>();
    ASSERT_TRUE(d && d->affirmativeButton());
    Tap(d->affirmativeButton()->rect().center());
  }
  void TapBackground() { Tap({4, 4}); }
  void TapSnackbarAction() {
    auto s = root().currentSnackbar();
    ASSERT_TRUE(s && s->actionButton());
    Tap(s->actionButton()->rect().center());
  }
  std::string SnackbarText() {
    auto s = root().currentSnackbar();
    return s ? s->text : "";
  }
  std::string T(const char* key) { return ResourceManager::instance()->strings().text(key); }
  Body* Place(int preset, eng::Vec2 at) {
    game.bodyUI->SelectPreset(preset);
    Body* b = game.factory->Spawn();
    b->setPosition(at);
    b->UpdatePositionImmediately();
    b->setActive(true);
    // Held in place so that nothing falls into a black hole while the test runs.
    b->setDynamic(false);
    return b;
  }
  void Select(Body* b) {
    game.bodyUI->setSelectedBody(b);
    game.bodyUI->ChangeState(BodyUIFSM::State::EditSelecting);
    game.bodyUI->ChangeState(BodyUIFSM::State::EditSelected);
    RunFor(0.6f);
  }
  std::vector<std::string> Events() {
    std::vector<std::string> out;
    std::ifstream in(dataDir / "analytics" / "engine.jsonl");
    std::string line;
    while (std::getline(in, line)) out.push_back(nlohmann::json::parse(line).value("event", ""));
    return out;
  }
  void Finish() {
    game.sandboxUI->FinishCreation();
    RunFor(0.6f);
  }

  SandboxScene* sb = nullptr;
  FakeService service;
};

TEST_F(SandboxTest, NewCreationIsEmptyWithPresetZeroTemplate) {
  EXPECT_EQ(game.navigation->state(), NavigationFSM::State::Sandbox);
  EXPECT_EQ(game.sandboxUI->state(), SandboxUIFSM::State::Active);
  EXPECT_EQ(game.bodyUI->state(), BodyUIFSM::State::Create);
  EXPECT_EQ(game.universe->numActiveBodies(), 0);
  const BodyData& p0 = ResourceManager::instance()->presets().bodies[0];
  EXPECT_FLOAT_EQ(game.templateBody->mass(), p0.mass);
  EXPECT_FLOAT_EQ(game.templateBody->radius(), p0.radius);
  EXPECT_EQ(game.level->id.size(), 36u);
  EXPECT_EQ(game.level->creationType, LevelCreationType::Ambiguous);
  EXPECT_EQ(game.level->visibility, LevelVisibility::Local);
  EXPECT_TRUE(game.level->title.value_or("").empty());
}

TEST_F(SandboxTest, EditorHandlersChangeTheSelectedBody) {
  Body* b = Place(0, {1, 1});
  Select(b);
  ASSERT_EQ(sb->editor->body(), b);
  EXPECT_EQ(game.sandboxUI->state(), SandboxUIFSM::State::BodyCustomize);
  EXPECT_TRUE(b->selected());
  sb->editor->OnMassChanged(7.5f);
  sb->editor->OnRadiusChanged(0.4f);
  sb->editor->OnGravityChanged(-2.0f);
  sb->editor->OnGoalChanged(2.9f);
  EXPECT_FLOAT_EQ(b->mass(), 7.5f);
  EXPECT_FLOAT_EQ(b->radius(), 0.4f);
  EXPECT_FLOAT_EQ(b->effect(), -2.0f);
  EXPECT_EQ(b->goal, 2);
  sb->editor->OnColorChanged(4);
  EXPECT_EQ(b->color(), ResourceManager::instance()->colors()[4]);
  sb->editor->OnTypeChanged(-1);
  EXPECT_EQ(b->type(), Body::Type::Planet);
  sb->editor->OnTypeChanged(1);
  EXPECT_EQ(b->type(), Body::Type::BlackHole);
  EXPECT_EQ(b->color(), (eng::Color{0, 0, 0, 1}));
  // The template is untouched by edits of a selected body.
  EXPECT_NE(game.templateBody->mass(), 7.5f);

  // Fixed position: a toast only when the state really changes.
  const bool fixedNow = !b->dynamic();
  sb->editor->OnFixedPositionChanged(fixedNow);
  EXPECT_FALSE(Top<ui::Toast>());
  sb->editor->OnFixedPositionChanged(!fixedNow);
  auto toast = Top<ui::Toast>();
  ASSERT_TRUE(toast);
  EXPECT_EQ(toast->text, T(fixedNow ? "sandbox_helptext_fixed_position_false" : "sandbox_helptext_fixed_position_true"));

  // Back to the toolbar deselects; deleting acts on the selected body and leaves the template.
  Select(b);
  sb->editor->OnDestroyClicked();
  EXPECT_TRUE(sb->editor->isTemplate());
  EXPECT_FALSE(sb->editor->deleteButton->interactable);
  game.sandboxUI->ChangeState(SandboxUIFSM::State::Active);
  EXPECT_EQ(game.bodyUI->state(), BodyUIFSM::State::Create);
}

TEST_F(SandboxTest, SelectedBlackHoleKeepsItsGoalCountInFrontOfTheMask) {
  Body* hole = Place(4, {0, 0});
  hole->goal = 3;
  Select(hole);
  eng::DrawList list;
  scene->Draw(list);
  // The dimming mask covers the screen on the overlay layer; the count must be drawn above it.
  bool masked = false;
  for (const eng::RectCmd& r : list.rects())
    if (r.layer == eng::DrawLayer::Overlay && r.rect.width >= 540.0f && r.rect.height >= 960.0f) masked = true;
  ASSERT_TRUE(masked);
  bool countInFront = false;
  for (const eng::TextCmd& t : list.texts())
    if (list.TextOf(t) == "3" && t.style.layer > eng::DrawLayer::Overlay) countInFront = true;
  EXPECT_TRUE(countInFront);
}

TEST_F(SandboxTest, ClearAsksFirstAndLogsOnlyWhenConfirmed) {
  Place(0, {1, 0});
  Place(3, {-1, 0});
  game.sandboxUI->OnClear();
  RunFor(0.6f);
  auto d = Top<ui::Dialog>();
  ASSERT_TRUE(d && d->dismissiveButton());
  Tap(d->dismissiveButton()->rect().center());
  EXPECT_EQ(game.universe->numActiveBodies(), 2);
  game.sandboxUI->OnClear();
  RunFor(0.6f);
  TapAffirmative();
  for (Body* b : game.universe->bodies()) EXPECT_TRUE(b->vanishing());
  auto ev = Events();
  EXPECT_EQ(std::count(ev.begin(), ev.end(), "sandbox.clear"), 1);
}

TEST_F(SandboxTest, SaveAsCopyThenInPlace) {
  Place(3, {0, 0});
  const std::string firstId = game.level->id;
  Finish();
  auto d = Top<ui::Dialog>();
  ASSERT_TRUE(d);
  EXPECT_EQ(d->itemCount(), 2);  // a new creation has no in-place item
  TapItem(0);                     // copy
  const std::string storedId = game.level->id;
  EXPECT_NE(storedId, firstId);
  LevelsData stored = DataManager::instance()->userCreatedLevels();
  ASSERT_EQ(stored.levels.size(), 1u);
  EXPECT_EQ(stored.levels[0].id, storedId);
  EXPECT_EQ(stored.levels[0].visibility, LevelVisibility::Private);
  EXPECT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::Finalize);
  TapItem(2);  // go on editing
  EXPECT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::Editing);
  EXPECT_EQ(game.sandboxUI->state(), SandboxUIFSM::State::Active);

  Place(0, {1, 1});
  Finish();
  ASSERT_EQ(Top<ui::Dialog>()->itemCount(), 3);
  TapItem(0);  // in place
  stored = DataManager::instance()->userCreatedLevels();
  ASSERT_EQ(stored.levels.size(), 1u);
  EXPECT_EQ(stored.levels[0].id, storedId);
  EXPECT_EQ(stored.levels[0].universe.bodies.size(), 2u);
  TapBackground();  // outside the publish choice list ends the flow
  EXPECT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::Editing);
  auto ev = Events();
  auto at = [&](const char* e) { return std::find(ev.begin(), ev.end(), e) - ev.begin(); };
  EXPECT_LT(at("level.save.initiate"), at("level.save.success"));
}

TEST_F(SandboxTest, LevelNeedsGoalsAndCancelReturnsToToolbar) {
  Place(3, {0, 0})->goal = 0;
  Finish();
  TapItem(0);
  TapItem(1);  // level, without goals
  EXPECT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::PublishLevelRequirement);
  TapAffirmative();
  EXPECT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::Finalize);
  TapBackground();
  EXPECT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::Editing);

  game.universe->bodies()[0]->goal = 1;
  Place(0, {2, 0});
  Finish();
  TapItem(1);  // in place
  TapItem(1);  // level
  TapAffirmative();
  ASSERT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::PlayLevel);
  // The test run starts without the author's planets.
  for (Body* b : game.universe->bodies())
    if (b->type() == Body::Type::Planet) {
      EXPECT_TRUE(b->vanishing());
    }
  EXPECT_TRUE(game.universe->shortenTrajectories);
  EXPECT_EQ(SnackbarText(), T("sandbox_publish_level_playing_notification"));
  TapSnackbarAction();
  EXPECT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::Editing);
  EXPECT_EQ(game.sandboxUI->state(), SandboxUIFSM::State::Active);
  EXPECT_EQ(game.level->creationType, LevelCreationType::Ambiguous);
  EXPECT_FALSE(game.universe->shortenTrajectories);
}

TEST_F(SandboxTest, ExhibitWithMissingThenInvalidInfoThenUpload) {
  Body* hole = Place(3, {0, 0});
  hole->goal = 1;
  Finish();
  TapItem(0);
  const std::string storedId = game.level->id;
  TapItem(0);  // exhibit
  TapAffirmative();
  EXPECT_EQ(hole->goal, 0);
  // No title: the info edit dialog, which a background tap does not close.
  EXPECT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::EditInfo);
  auto d = Top<ui::Dialog>();
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->modal);
  TapBackground();
  EXPECT_EQ(Top<ui::Dialog>(), d);
  auto field = [&](int i) { return std::dynamic_pointer_cast<ui::TextField>(d->content()[static_cast<size_t>(i)]); };
  field(0)->setText("visit www.example.com");
  field(2)->setText("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\x9A\x80");  // Hebrew and a rocket
  EXPECT_FALSE(field(0)->valid());
  TapAffirmative();
  EXPECT_EQ(SnackbarText(), T("sandbox_publish_confirmation_invalid_info"));
  d = Top<ui::Dialog>();
  ASSERT_TRUE(d);
  field(0)->setText("Spiral \xF0\x9F\x8C\x80");
  TapAffirmative();
  // The stored creation took the info, kept its id and stayed a private, ambiguous record.
  LevelsData stored = DataManager::instance()->userCreatedLevels();
  ASSERT_EQ(stored.levels.size(), 1u);
  EXPECT_EQ(stored.levels[0].id, storedId);
  EXPECT_EQ(stored.levels[0].title, "Spiral \xF0\x9F\x8C\x80");
  EXPECT_EQ(stored.levels[0].creationType, LevelCreationType::Ambiguous);
  // Uploaded under a new id as a public exhibit, and opened.
  ASSERT_EQ(service.uploaded.size(), 1u);
  const LevelData& up = service.uploaded[0];
  EXPECT_NE(up.id, storedId);
  EXPECT_EQ(up.creationType, LevelCreationType::Exhibit);
  EXPECT_EQ(up.visibility, LevelVisibility::Public);
  EXPECT_EQ(up.username, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xF0\x9F\x9A\x80");
  EXPECT_EQ(game.level->id, up.id);
  EXPECT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::Uploading);
  auto mine = DataManager::instance()->myLevels();
  EXPECT_EQ(std::count(mine.begin(), mine.end(), up.id), 1);
  auto ev = Events();
  auto at = [&](const char* e) { return std::find(ev.begin(), ev.end(), e) - ev.begin(); };
  EXPECT_LT(at("level.upload.initiate"), at("level.upload.success"));
}

// The info edit dialog's fields, in order title, description, author; typing goes through the root's
// focus the way the platform delivers it.
class InfoEditDialogTest : public SandboxTest {
 protected:
  void Open() {
    dialog = game.level->ShowInfoEditDialog({}, {}, {});
    ASSERT_TRUE(dialog);
    RunFor(0.6f);
    ASSERT_EQ(dialog->content().size(), 3u);
  }
  std::shared_ptr<ui::TextField> Field(size_t i) {
    return std::dynamic_pointer_cast<ui::TextField>(dialog->content().at(i));
  }
  void Type(size_t i, std::string_view text) {
    auto f = Field(i);
    Tap(f->rect().center());
    ASSERT_EQ(root().focusedField(), f.get());
    eng::Input& in = eng::GameLoop::InputOf(*scene);
    in.BeginFrame();
    in.TextInput(text);
    root().RouteInput(in);
  }
  std::shared_ptr<ui::Dialog> dialog;
};

TEST_F(InfoEditDialogTest, StartsFromTheLevelAndTypingEditsTheLiveLevel) {
  game.level->title = "Orbit";
  game.level->description = "Two suns";
  game.level->username = "Ada";
  Open();
  EXPECT_EQ(Field(0)->text(), "Orbit");
  EXPECT_EQ(Field(1)->text(), "Two suns");
  EXPECT_EQ(Field(2)->text(), "Ada");
  // Opening alone changes nothing.
  EXPECT_EQ(DataManager::instance()->username(), std::nullopt);

  Type(0, " rings");
  EXPECT_EQ(game.level->title, "Orbit rings");
  Type(1, " \xF0\x9F\x8C\x9E");
  EXPECT_EQ(game.level->description, "Two suns \xF0\x9F\x8C\x9E");
  EXPECT_EQ(game.level->title, "Orbit rings");
  Type(2, " L.");
  EXPECT_EQ(game.level->username, "Ada L.");
  // The author name is stored at once: the next new creation carries it.
  EXPECT_EQ(DataManager::instance()->username(), "Ada L.");
  dialog->Hide();
  RunFor(0.6f);
  game.level->Reset(false);
  EXPECT_EQ(game.level->username, "Ada L.");
  EXPECT_EQ(game.level->title, std::nullopt);

  // A new creation opens with an empty title and the stored author.
  Open();
  EXPECT_EQ(Field(0)->text(), "");
  EXPECT_EQ(Field(1)->text(), "");
  EXPECT_EQ(Field(2)->text(), "Ada L.");
}

TEST_F(InfoEditDialogTest, OffensiveWordsAndAddressesMarkTheFieldUntilRemoved) {
  struct Case {
    const char* clean;
    const char* added;
  };
  const Case cases[] = {
      {"Orbit of the", " ASSHOLE"},
      {"Sonne", " Schei\xC3\x9F" "e"},
      {"visit", " www.example.com"},
      // Typed the way people dodge a plain comparison.
      {"Orbit", " fu\u200Dck"},
      {"Orbit", " fu\u0441k"},                                    // a Cyrillic letter
      {"Orbit", " \U0001D41F\U0001D42E\U0001D41C\U0001D424"},  // mathematical bold
      {"Orbit", " \u202Ekcuf\u202C"},                            // shown reversed
      {"visit", " evil.xn--p1ai"},
      {"visit", " evil\u2024com"},
      {"write", " me@localhost"},
  };
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.added);
    auto f = Field(0);
    f->setText(c.clean);
    EXPECT_TRUE(f->valid());
    // The validator writes its own message, whatever the field showed before.
    f->invalidMessage.clear();
    Type(0, c.added);
    const std::string typed = std::string(c.clean) + c.added;
    EXPECT_FALSE(f->valid());
    EXPECT_EQ(f->invalidMessage, "Text is invalid.");
    // The level still takes the text; publishing refuses it later.
    EXPECT_EQ(game.level->title, typed);
    f->setText(c.clean);
    EXPECT_TRUE(f->valid());
    EXPECT_EQ(game.level->title, c.clean);
  }
  // Each field checks its own text.
  Field(2)->setText("www.example.com");
  EXPECT_FALSE(Field(2)->valid());
  EXPECT_TRUE(Field(0)->valid());
}

// A title or author name of only invisible characters or no-break spaces looks empty on every list,
// so publishing treats it as missing, as it does an empty one.
TEST_F(InfoEditDialogTest, InvisibleTitleOrAuthorCountsAsMissingWhenPublishing) {
  struct Case {
    const char* what;
    const char* title;
    const char* author;
  };
  const Case cases[] = {
      {"title of zero-width joiners", "\u200D\u200D", "Ada"},
      {"title of no-break spaces", "\u00A0\u00A0", "Ada"},
      {"author of a word joiner and a space", "Orbit", "\u2060 "},
  };
  Place(3, {0, 0});
  Finish();
  TapItem(0);
  TapItem(0);  // exhibit
  TapAffirmative();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::EditInfo);
    dialog = Top<ui::Dialog>();
    ASSERT_TRUE(dialog);
    Field(0)->setText("");
    Field(2)->setText("");
    Type(0, c.title);
    Type(2, c.author);
    TapAffirmative();
    EXPECT_EQ(SnackbarText(), T("sandbox_publish_confirmation_missing_info"));
    EXPECT_TRUE(service.uploaded.empty());
  }
}

TEST_F(SandboxTest, FailedUploadReturnsToToolbarAndStillRecordsTheId) {
  service.uploadSucceeds = false;
  Place(3, {0, 0});
  game.level->title = "Orbit";
  game.level->username = "Ada";
  Finish();
  TapItem(0);
  TapItem(0);
  TapAffirmative();
  EXPECT_EQ(SnackbarText(), T("sandbox_publish_publishing_failed_text"));
  EXPECT_EQ(game.sandboxPublish->state(), SandboxPublishFSM::State::Editing);
  EXPECT_EQ(game.sandboxUI->state(), SandboxUIFSM::State::Active);
  auto mine = DataManager::instance()->myLevels();
  ASSERT_EQ(mine.size(), 1u);
  auto ev = Events();
  EXPECT_NE(std::find(ev.begin(), ev.end(), "level.upload.failure"), ev.end());
}

}  // namespace

namespace {

// A new player starts in level 1's intro; opening the sandbox from there must not leave that intro
// under the editor, where a tap beside it would start the level over the creation.
TEST_F(GameTest, OpeningTheSandboxClosesALevelIntro) {
  RunFor(0.5f);
  ASSERT_EQ(game.navigation->state(), NavigationFSM::State::LevelIntro);
  auto intro = game.level->introDialog();
  ASSERT_TRUE(intro && intro->isShownOrShowing());
  game.home->OnCreateButton();
  RunFor(0.6f);
  EXPECT_EQ(game.navigation->state(), NavigationFSM::State::Sandbox);
  EXPECT_FALSE(intro->isShownOrShowing());
}

}  // namespace
