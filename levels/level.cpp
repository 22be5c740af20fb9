#include "levels/level.h"

#include "levels/level_info_dialog.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "core/stopwatch_manager.h"
#include "core/time_manager.h"
#include "engine/camera.h"
#include "engine/game_loop.h"
#include "engine/log.h"
#include "engine/resources.h"
#include "engine/tween.h"
#include "engine/uuid.h"
#include "levels/level_hud.h"
#include "levels/level_info_edit_dialog.h"
#include "levels/level_view.h"
#include "levels/levels.h"
#include "levels/navigation_fsm.h"
#include "levels/sandbox_link.h"
#include "records/records.h"
#include "reporting/analytics_manager.h"
#include "reporting/rating_manager.h"
#include "reporting/screenshot_manager.h"
#include "services/data_manager.h"
#include "services/resource_manager.h"
#include "services/texts.h"
#include "services/vulgarity_text_validator.h"
#include "simulation/body.h"
#include "simulation/body_factory.h"
#include "simulation/body_orbit_tracking.h"
#include "simulation/universe.h"
#include "ui/dialog.h"
#include "ui/messages.h"
#include "ui/ui_root.h"
#include "visuals/ui_elements.h"

using Nav = NavigationState;

std::string DefaultLevelName(int idx) { return eng::Format("Level {0}", idx + 1); }

eng::Rect FrameBodies(const Universe& universe, const eng::Camera2D& camera) {
  const float w = camera.screenWidth(), h = camera.screenHeight();
  float x0 = w, y0 = h, x1 = 0.0f, y1 = 0.0f;
  for (const Body* b : universe.bodies()) {
    if (!b->active() || b->vanishing()) continue;
    const eng::Vec2 c = camera.WorldToScreen(b->position());
    // Room for the glow round a body and for the orbit round a black hole.
    const float r = b->radius() * camera.pixelsPerUnit() * (b->type() == BodyType::BlackHole ? 2.5f : 1.5f);
    x0 = std::min(x0, c.x - r);
    y0 = std::min(y0, c.y - r);
    x1 = std::max(x1, c.x + r);
    y1 = std::max(y1, c.y + r);
  }
  if (x1 <= x0 || y1 <= y0) return {0, 0, w, h};
  // A margin, a size no smaller than a third of the short side, and a shape between 3:4 and 4:3,
  // about the bodies' middle; then inside the screen.
  const float shortSide = std::min(w, h);
  float fw = std::max((x1 - x0) * 1.1f + 0.06f * shortSide, shortSide / 3.0f);
  float fh = std::max((y1 - y0) * 1.1f + 0.06f * shortSide, shortSide / 3.0f);
  fw = std::max(fw, fh * 0.75f);
  fh = std::max(fh, fw * 0.75f);
  fw = std::min(fw, w);
  fh = std::min(fh, h);
  const float cx = std::clamp((x0 + x1) * 0.5f, fw * 0.5f, w - fw * 0.5f);
  const float cy = std::clamp((y0 + y1) * 0.5f, fh * 0.5f, h - fh * 0.5f);
  return {cx - fw * 0.5f, cy - fh * 0.5f, fw, fh};
}

void Level::Awake() {
  Behavior::Awake();
  if (id.empty()) id = eng::NewUuid();
}

void Level::Start() {
  // The two music players: a pad and bells over the same loop.
  if (eng::Platform* p = eng::GameLoop::PlatformOf(scene())) {
    p->audio().PlayMusic(musicSource1, "ambient", 0.6f);
    p->audio().PlayMusic(musicSource2, "ambient_shimmer", 0.35f);
  }
}

ui::UIRoot* Level::root() const { return ui::UIRoot::Of(scene()); }

void Level::Update() {
  if (active && isComplete()) End();
}

std::string Level::name() const {
  if (visibility == Visibility::Default) return DefaultLevelName(idx);
  return title.value_or("");
}

std::string Level::displayName() const {
  if (visibility != Visibility::Default || !title || title->empty()) return name();
  return eng::Format(GameText("level_name_with_title"), name(), *title);
}

int Level::launches() const { return universe ? universe->numBodiesCreated : 0; }

int Level::bestLaunches() const {
  if (visibility != Visibility::Default && visibility != Visibility::Public) return 0;
  DataManager* data = DataManager::instance();
  return data ? data->bestLaunchesFor(id) : 0;
}

bool Level::canRestart() const {
  return navigationFSM && navigationFSM->state() == Nav::Level && levels != nullptr && universe != nullptr;
}

void Level::Restart() {
  if (!canRestart()) return;
  OnRestarting.Invoke();
  // The universe as the list opened it: moons and rocks go back where they started, as after START.
  universe->Deserialize(_openedData.universe);
  if (bodyFactory && bodyFactory->templateBody) bodyFactory->templateBody->Deserialize(_openedData.bodyTemplate);
  // The physics steps count from this frame, as the solver's session counts them from the level's
  // start, not from wherever the frames before left them: a launch timed from the restart flies as
  // the solver's launch did.
  scene().RestartFixedSteps();
  // What START's entry into play does, staying in play: default settings and counters, time at
  // speed 1, short previews, and no planet of the attempt given up.
  navigationFSM->Reset();
  universe->shortenTrajectories = true;
  if (levels == nullptr || !levels->userCreated()) universe->ClearPlanets();
  if (AnalyticsManager* a = AnalyticsManager::instance()) a->CustomEvent("level.restart", analyticsData());
  OnRestarted.Invoke();
}

bool Level::isMine() const {
  if (visibility == Visibility::Local || visibility == Visibility::Private) return true;
  DataManager* data = DataManager::instance();
  if (!data) return false;
  auto mine = data->myLevels();
  return std::find(mine.begin(), mine.end(), id) != mine.end();
}

bool Level::favorite() const {
  DataManager* data = DataManager::instance();
  if (!data) return false;
  auto ids = data->favoritedLevels();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void Level::setFavorite(bool value) {
  DataManager* data = DataManager::instance();
  if (!data) return;
  auto ids = data->favoritedLevels();
  auto it = std::find(ids.begin(), ids.end(), id);
  if (value && it == ids.end()) ids.push_back(id);
  if (!value && it != ids.end()) ids.erase(it);
  data->setFavoritedLevels(ids);
}

int Level::totalGoalCount() const {
  int total = 0;
  if (!universe) return 0;
  for (Body* b : universe->bodies())
    if (b->active()) total += b->goal;
  return total;
}

bool Level::isComplete() const {
  if (!universe) return true;
  for (Body* b : universe->bodies()) {
    if (!b->active() || b->orbitTracking == nullptr || !b->orbitTracking->visible()) continue;
    if (b->orbitTracking->numOrbitsToGoal() > 0) return false;
  }
  return true;
}

AnalyticsParams Level::analyticsData() const {
  AnalyticsParams p;
  // Room for these, the end's times and the manager's common parameters: the list grows once.
  p.Reserve(12);
  const bool user = levels != nullptr && levels->userCreated();
  p.Set("id", levels == nullptr ? std::string("null") : user ? std::string("User_Level") : id);
  p.Set("user_created", user);
  p.Set("creation_type", creationType);
  p.Set("favorite", favorite());
  p.Set("num_bodies_created", universe ? universe->numBodiesCreated : 0);
  p.Set("num_bodies_created_active", universe ? universe->numActiveBodies() - universe->numInitialBodies : 0);
  return p;
}

Level::Data Level::Serialize() const {
  Data d;
  d.id = id;
  d.title = title.value_or("");
  d.description = description.value_or("");
  d.username = username.value_or("");
  d.creationType = creationType;
  d.visibility = visibility;
  if (universe) d.universe = universe->Serialize();
  if (bodyFactory && bodyFactory->templateBody) d.bodyTemplate = bodyFactory->templateBody->Serialize();
  // A record made on the device carries no service counts; only the level service's lists fill them.
  return d;
}

void Level::Deserialize(const Data& data) {
  _openedData = data;
  id = data.id;
  title = data.title;
  description = data.description;
  username = data.username;
  creationType = data.creationType;
  visibility = data.visibility;
  numFavorites = data.numFavorites;
  if (universe) universe->Deserialize(data.universe);
  if (bodyFactory && bodyFactory->templateBody) bodyFactory->templateBody->Deserialize(data.bodyTemplate);
  // Whatever loads a universe (a list, the home screen, the sandbox) shows all of it.
  if (universe) LevelView::Apply(eng::GameLoop::CameraOf(scene()), *universe);
}

const StoredSolution* Level::solution() const {
  // Only the built-in levels of the built-in list have a solution of the solver's, named by their id.
  if (visibility != Visibility::Default || levels == nullptr || levels->userCreated()) return nullptr;
  if (_solutionFor != id) {
    _solutionFor = id;
    _solution.reset();
    // The solution was found for the shipped level: a copy the resource store changed since is
    // another level, whose par and hint nobody has worked out. The resource manager keeps the
    // shipped copy it read; without one the file is read here, once.
    const ResourceManager* rm = ResourceManager::instance();
    const LevelsData* kept = rm ? rm->shippedLevels() : nullptr;
    if (!kept && !_shippedLevels) {
      _shippedLevels.emplace();
      std::string error;
      const std::optional<std::string> text = eng::Resources::ReadText("Text/Levels");
      if (!text || !FromJsonText(*text, *_shippedLevels, &error))
        eng::Log::warn("The shipped levels do not read ({0}); no level has a par or a hint.", error);
    }
    const auto& shipped = (kept ? *kept : *_shippedLevels).levels;
    const auto it = std::find_if(shipped.begin(), shipped.end(), [this](const LevelData& l) { return l.id == id; });
    if (it != shipped.end() && it->universe == _openedData.universe && it->bodyTemplate == _openedData.bodyTemplate)
      _solution = StoredSolution::ForLevel(id);
    else
      eng::Log::info("Level {0} is not the shipped one; it has no par and no hint.", id);
  }
  return _solution ? &*_solution : nullptr;
}

int Level::par() const {
  const StoredSolution* s = solution();
  return s ? s->par() : 0;
}

void Level::SerializeAndLog() const { eng::Log::info("{0}", ToJsonText(Serialize())); }

void Level::Reset(bool keepInfo) {
  id = eng::NewUuid();
  idx = -1;
  creationType = CreationType::Ambiguous;
  visibility = Visibility::Local;
  if (!keepInfo) {
    DataManager* data = DataManager::instance();
    username = data ? data->username() : std::nullopt;
    title.reset();
    description.reset();
  }
  levels = nullptr;
}

void Level::CompleteTextInto(int launches, std::string& out) const {
  char digits[16];
  const auto written = std::to_chars(digits, digits + sizeof digits, launches);
  GameTextFormatInto("level_complete_notification", std::string_view(digits, static_cast<size_t>(written.ptr - digits)), out);
}

void Level::PrepareCompleteMessage() {
  if (_nextText.empty()) _nextText = ButtonText("<color=#0288D1>NEXT</color>");
  ui::UIRoot* r = root();
  if (!r) return;
  // Room for a count of a few digits, laid out with the count the level is likely won with.
  _completeText.reserve(_completeText.size() + 8);
  CompleteTextInto(std::max(1, par()), _completeText);
  r->PrepareSnackbar(_completeText, _nextText);
}

void Level::Intro() {
  // A level opened while another one's intro still shows replaces that intro.
  if (auto earlier = _introDialog.lock(); earlier && earlier->isShownOrShowing()) earlier->Hide();
  OnOpened.Invoke();
  // Read and laid out now, in the frame that opens the level, rather than at START or the win.
  PrepareCompleteMessage();
  if (levels != nullptr && levels->userCreated()) IntroUserCreatedLevel();
  else IntroDefaultLevel();
}

void Level::KeepUniverseInSight(ui::Dialog& dialog) {
  // The intro is the player's first look at the level: its card stays clear of the black holes and
  // the other bodies (their rings and glows included), as far as the screen allows, and the
  // universe is only lightly dimmed behind it.
  dialog.dimAlpha = 0.08f;
  dialog.keepClear = [this](std::vector<eng::Rect>& out) {
    if (!universe) return;
    const eng::Camera2D& camera = eng::GameLoop::CameraOf(scene());
    const float ppu = camera.pixelsPerUnit();
    for (const Body* b : universe->bodies()) {
      if (!b->active() || b->type() == Body::Type::Planet) continue;
      const float r = (b->radius() + (b->type() == Body::Type::BlackHole ? 0.7f : 0.35f)) * ppu;
      const eng::Vec2 c = camera.WorldToScreen(b->position());
      out.push_back({c.x - r, c.y - r, 2.0f * r, 2.0f * r});
    }
  };
}

void Level::IntroUserCreatedLevel() {
  if (navigationFSM) navigationFSM->setState(Nav::LevelIntro);
  auto d = ShowInfo();
  if (d) {
    d->onBackgroundTap = [this] { BeginUserCreatedLevel(); };
    d->callBackAtPress = true;
    KeepUniverseInSight(*d);
  }
  _introDialog = d;
}

void Level::IntroDefaultLevel() {
  if (navigationFSM) navigationFSM->setState(Nav::LevelIntro);
  ui::UIRoot* r = root();
  if (!r) return;
  std::string body;
  if (ResourceManager* rm = ResourceManager::instance()) {
    const auto& descriptions = rm->strings().levelDescriptions;
    if (idx >= 0 && idx < static_cast<int>(descriptions.size())) body = descriptions[static_cast<size_t>(idx)];
    else eng::Log::warn("There is no intro text for built-in level index {0}.", idx);
  }
  auto d = r->ShowAlert(body, ButtonText("<color=#0288D1>START</color>"), [this] { BeginLevel(); }, name());
  d->onBackgroundTap = [this] { BeginLevel(); };
  d->callBackAtPress = true;
  KeepUniverseInSight(*d);
  _introDialog = d;
}

void Level::BeginLevel() {
  // Started some other way than by the intro's own buttons (the drawer, a script): the intro goes.
  if (auto intro = _introDialog.lock(); intro && intro->isShownOrShowing()) intro->Hide();
  if (navigationFSM) navigationFSM->setState(Nav::Level);
  if (universe) universe->ClearPlanets();
}

void Level::BeginUserCreatedLevel() {
  if (visibility == Visibility::Private) {
    EditLevel();
    return;
  }
  if (!navigationFSM) return;
  navigationFSM->setState(creationType == CreationType::Exhibit ? Nav::Interact : Nav::Level);
}

void Level::EditLevel() {
  if (AnalyticsManager* a = AnalyticsManager::instance()) a->CustomEvent("level.edit", analyticsData());
  auto opened = [this](bool ok) {
    if (ok && visibility != Visibility::Private) Reset(false);
  };
  if (sandbox) sandbox->OpenSandbox(opened);
  else eng::Log::error("No sandbox is linked to the level controller; creation {0} cannot be edited.", id);
}

void Level::End() {
  if (navigationFSM) navigationFSM->setState(Nav::LevelComplete);
  // Won is won: planets lost after this (play goes on) do not put the goals back on the holes.
  if (universe)
    for (Body* b : universe->bodies())
      if (b->active() && b->orbitTracking) b->orbitTracking->goalSettled = true;
  StopwatchManager* sw = StopwatchManager::instance();
  _timeUntilComplete = sw ? sw->EndTag("level.until_complete") : -1;
  const int created = universe ? universe->numBodiesCreated : 0;
  // The count is kept at the win itself: a player who leaves without NEXT has still won with it.
  _completedLaunches = created;
  _previousBest = bestLaunches();
  if (DataManager* data = DataManager::instance();
      data && created > 0 && levels != nullptr && (visibility == Visibility::Default || visibility == Visibility::Public))
    data->RecordLaunches(id, created);
  ui::UIRoot* r = root();
  if (!r) return;
  CompleteTextInto(created, _completeText);
  if (_nextText.empty()) _nextText = ButtonText("<color=#0288D1>NEXT</color>");
  r->ShowSnackbar(_completeText, ui::Snackbar::kUntilReplaced, _nextText, [this] {
    if (!navigationFSM || navigationFSM->state() != Nav::LevelComplete) return;
    StopwatchManager* watches = StopwatchManager::instance();
    const int t = watches ? watches->EndTag("level.until_next") : -1;
    AnalyticsParams p = analyticsData();
    p.Set("time.until_complete", _timeUntilComplete);
    p.Set("time.complete_to_next", t - _timeUntilComplete);
    if (AnalyticsManager* a = AnalyticsManager::instance()) a->CustomEvent("level.end", p);
    navigationFSM->setState(Nav::LevelEnd);
    DataManager* data = DataManager::instance();
    if (data && visibility == Visibility::Default)
      data->setMaxLevelUnlocked(std::max(idx + 1, data->maxLevelUnlocked()));
    if (data && visibility == Visibility::Public) {
      auto finished = data->finishedLevels();
      if (std::find(finished.begin(), finished.end(), id) == finished.end()) {
        finished.push_back(id);
        data->setFinishedLevels(finished);
      }
    }
    EndFinish();
  });
}

void Level::EndFinish() {
  Tweens(scene())
      .DelayedCall(0.5f,
                   [this] {
                     // The player may have left (back to home) during the delay: no end dialog then.
                     if (navigationFSM && navigationFSM->state() != Nav::LevelEnd) return;
                     auto d = ShowEndLevelDialog();
                     endLevelDialog = d;
                     if (d) d->destroyOnHide = false;
                   })
      .SetLink(life());
}

std::shared_ptr<ui::Dialog> Level::ShowEndLevelDialog() {
  ui::UIRoot* r = root();
  if (!r) return nullptr;
  const bool builtIn = visibility == Visibility::Default;
  std::vector<ui::Dialog::Option> options{{GameText("level_end_edit"), "brush"}};
  if (builtIn) options.push_back({"<color=#0288D1>NEXT LEVEL</color>", "arrow_forward"});
  else options.push_back({"GO HOME", "home"});
  auto d = r->InstantiateDialog("Prefabs/LevelEndDialog");
  if (!d) return nullptr;
  d->InitSimpleList(
      std::move(options),
      [this, builtIn](int index) {
        if (index == 0) EditLevel();
        else if (index == 1 && builtIn) NextLevel();
        else if (index == 1 && navigationFSM) navigationFSM->setState(Nav::Home);
      },
      "Level complete!", "check_circle");
  d->modal = builtIn;
  // What was won, over the picture: the level's name, its launches against the solver's par and the
  // player's best.
  d->InsertContent(0, std::make_shared<LevelEndSummary>(displayName(), _completedLaunches, par(), bestLaunches(),
                                                        _previousBest));
  std::weak_ptr<ui::Dialog> weak = d;
  // The picture may come frames later: a player who has left the end screen meanwhile (the back
  // key goes home) does not get the dialog over the screen they went to.
  auto show = eng::WhileAlive(*this, [this, weak, r](ScreenshotManager::Picture) {
    if (navigationFSM && navigationFSM->state() != Nav::LevelEnd) return;
    if (auto dialog = weak.lock()) {
      if (!dialog->isOpen()) r->Open(dialog);
      dialog->Show();
    }
  });
  ScreenshotManager* shots = ScreenshotManager::instance();
  ScreenshotDialog* picture = FindScreenshotDialog(*d);
  if (picture) picture->standsBeside = true;
  if (picture && universe) {
    const eng::Camera2D& camera = eng::GameLoop::CameraOf(scene());
    picture->setFraming(FrameBodies(*universe, camera), {camera.screenWidth(), camera.screenHeight()});
  }
  if (shots && picture) shots->CaptureAndShow(show, picture);
  else show(nullptr);
  return d;
}

float Level::maskAlpha() const { return bodyMask ? bodyMask->alpha() : 0.0f; }
void Level::setMaskAlpha(float a) {
  if (bodyMask) bodyMask->setAlpha(a);
}

void Level::NextLevel() {
  const ResourceManager::Constants c =
      ResourceManager::instance() ? ResourceManager::instance()->constants() : ResourceManager::Constants{};
  const float D = c.level_transition_animationDuration;
  const float S = c.level_transition_maxTimeScale;
  const float P = c.level_transition_maxPitch;
  if (navigationFSM) navigationFSM->setState(Nav::LevelTransition);
  eng::TweenRunner& tweens = Tweens(scene());
  eng::Platform* platform = eng::GameLoop::PlatformOf(scene());
  eng::Audio* audio = platform ? &platform->audio() : nullptr;
  if (audio) {
    for (int channel : {musicSource1, musicSource2})
      tweens.To([audio, channel] { return audio->musicPitch(channel); },
                [audio, channel](float v) { audio->SetMusicPitch(channel, v); }, P, D)
          .SetEase(nextLevelAnimationEase)
          .SetLink(life());
  }
  tweens.To([this] { return maskAlpha(); }, [this](float v) { setMaskAlpha(v); }, 1.0f, D)
      .SetEase(nextLevelAnimationEase)
      .SetLink(life());
  TimeManager* time = TimeManager::instance();
  auto finish = [this, audio] {
    if (TimeManager* tm = TimeManager::instance()) tm->Resume(0.0f);
    if (audio) {
      audio->SetMusicPitch(musicSource1, 1.0f);
      audio->SetMusicPitch(musicSource2, 1.0f);
    }
    RatingManager* rating = RatingManager::instance();
    if (rating && rating->shouldAsk()) rating->Ask([this] { GotoNextLevel(); });
    else GotoNextLevel();
  };
  if (time) {
    tweens.To([time] { return time->timeScale(); }, [time](float v) { time->setTimeScale(v); }, S, D)
        .SetEase(nextLevelAnimationEase)
        .SetLink(life())
        .OnComplete(finish);
  } else {
    tweens.DelayedCall(D, finish).SetLink(life());
  }
}

void Level::FinalizeNextLevel() {
  Tweens(scene()).To([this] { return maskAlpha(); }, [this](float v) { setMaskAlpha(v); }, 0.0f, 0.5f).SetLink(life());
}

void Level::GotoNextLevel() {
  FinalizeNextLevel();
  if (levels != nullptr && idx + 1 < levels->count()) levels->OpenLevel(idx + 1);
  else if (navigationFSM) navigationFSM->setState(Nav::Home);
}

std::shared_ptr<ui::Dialog> Level::ShowInfo() {
  if (infoButton) infoButton->Hide();
  ui::UIRoot* r = root();
  if (!r) return nullptr;
  const bool mine = isMine();
  std::vector<ui::Dialog::Option> options;
  if (mine) options.push_back({GameText("level_info_delete"), "delete_forever"});
  else options.push_back({GameText("level_info_flag"), "flag"});
  options.push_back({GameText("level_info_edit"), "brush"});
  if (creationType == CreationType::Level) options.push_back({GameText("level_info_play_level"), "play_arrow"});
  else if (creationType == CreationType::Exhibit) options.push_back({GameText("level_info_play_exhibit"), "play_arrow"});
  auto d = r->InstantiateDialog("Prefabs/LevelInfoDialog");
  if (!d) return nullptr;
  d->InitSimpleList(
      std::move(options),
      [this, mine](int index) {
        LevelManager* manager = LevelManager::instance();
        if (index == 0) {
          if (!manager) eng::Log::warn("No level manager in the scene; creation {0} stays as it is.", id);
          else if (mine) manager->Delete();
          else manager->Flag();
        } else if (index == 1) {
          EditLevel();
        } else if (index == 2) {
          BeginUserCreatedLevel();
        }
      },
      GameText("level_info_title_placeholder"));
  auto info = std::make_shared<LevelInfoDialog>();
  info->level = this;
  info->dialog = d.get();
  info->UpdateFromLevel();
  d->AddContent(info);
  d->onHidden = [this] {
    if (infoButton && navigationFSM && navigationFSM->state() != Nav::Sandbox) infoButton->Show();
  };
  d->Show();
  return d;
}

std::shared_ptr<ui::Dialog> Level::ShowInfoEditDialog(std::function<void()> doneCallback, std::function<void()> cancelCallback,
                                                      const std::string& cancelText) {
  ui::UIRoot* r = root();
  if (!r) return nullptr;
  auto d = r->InstantiateDialog("Prefabs/LevelInfoEditDialog");
  if (!d) return nullptr;
  d->InitAlert({}, ButtonText(GameText("sandbox_info_edit_done")), std::move(doneCallback), GameText("sandbox_info_edit_title"),
               GameText("sandbox_info_edit_icon"), cancelText, std::move(cancelCallback));
  // Each field writes the level as the player types, so whatever closes the dialog keeps the text; an
  // unacceptable text is marked under its field and refused again before any upload. The fields'
  // callbacks keep the edit content alive as long as the dialog holds them.
  auto edit = std::make_shared<LevelInfoEditDialog>();
  edit->level = this;
  using Changed = void (LevelInfoEditDialog::*)(const std::string&);
  auto field = [&](const char* label, size_t maxLength, const std::string& initial, Changed changed) {
    auto f = std::make_shared<ui::TextField>(GameText(label), maxLength);
    f->setText(initial);
    f->setValidator(std::make_shared<VulgarityTextValidator>());
    f->onChanged = [edit, changed](const std::string& t) { ((*edit).*changed)(t); };
    d->AddContent(f);
  };
  field("sandbox_info_field_title", kMaxTitleLength, edit->title(), &LevelInfoEditDialog::TitleChanged);
  field("sandbox_info_field_description", kMaxDescriptionLength, edit->description(), &LevelInfoEditDialog::DescriptionChanged);
  field("sandbox_info_field_username", kMaxUsernameLength, edit->username(), &LevelInfoEditDialog::UsernameChanged);
  d->Show();
  return d;
}
