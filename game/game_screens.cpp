// The game's screens: the UI root, the level flow and its managers, the drawer with the level lists,
// the home and in-game buttons, the body mask and the dialog templates.
#include "core/pool.h"
#include "engine/game_loop.h"
#include "engine/sprite.h"
#include "game/game_scene.h"
#include "levels/home.h"
#include "levels/level.h"
#include "levels/level_button.h"
#include "levels/level_hint.h"
#include "levels/level_hud.h"
#include "levels/level_manager.h"
#include "levels/levels.h"
#include "levels/navigation_fsm.h"
#include "levels/tutorial_fsm.h"
#include "reporting/rating_manager.h"
#include "reporting/screenshot_manager.h"
#include "services/new_levels_notification_manager.h"
#include "services/settings_manager.h"
#include "services/texts.h"
#include "simulation/body_factory.h"
#include "ui/dialog.h"
#include "ui/switch.h"
#include "ui/ui_root.h"
#include "levels/win_celebration.h"
#include "visuals/offscreen_markers.h"
#include "visuals/universe_backdrop.h"
#include "visuals/visual_effects.h"
#include "visuals/ui_elements.h"

namespace {

// A round icon button; `tooltipKey` names it (Strings) in the box a long press shows.
std::shared_ptr<ui::IconButton> RoundButton(const std::string& icon, std::function<void()> onClick, bool filled = true,
                                            const std::string& tooltipKey = {}) {
  auto b = std::make_shared<ui::IconButton>(icon, std::move(onClick));
  if (!tooltipKey.empty()) b->tooltip = GameText(tooltipKey);
  if (filled) {
    b->background = ui::colors::kSurface;
    b->elevationDp = 2.0f;
    b->color = {0, 0, 0, 0.70f};
  }
  return b;
}

ui::Overlay::Entry& Place(ui::Overlay& o, ui::ControlPtr c, eng::Vec2 anchor, eng::Vec2 pivot, eng::Vec2 offset,
                          eng::Vec2 size) {
  ui::Overlay::Entry& e = o.Add(std::move(c));
  e.anchor = anchor;
  e.pivot = pivot;
  e.offsetDp = offset;
  e.sizeDp = size;
  return e;
}

// A dialog template with a picture part and its share button.
std::shared_ptr<ui::Dialog> PictureDialog(ui::UIRoot& root) {
  auto d = std::make_shared<ui::Dialog>();
  auto picture = std::make_shared<ScreenshotDialog>();
  picture->scene = &root.scene();
  picture->dialog = d.get();
  ScreenshotDialog* raw = picture.get();
  picture->pictureButton = std::make_shared<ui::Button>(ButtonText(GameText("screenshot_share_picture_default")), [raw] { raw->ShareScreenshot(); });
  picture->pictureButton->icon = "share";
  d->AddContent(picture);
  d->AddContent(picture->pictureButton);
  return d;
}

void RegisterDialogTemplates(ui::UIRoot& root, AboutDialog* about) {
  root.RegisterDialog("Prefabs/LevelEndDialog", PictureDialog);
  root.RegisterDialog("Prefabs/CameraDialog", PictureDialog);
  root.RegisterDialog("Prefabs/LevelInfoDialog", [](ui::UIRoot&) { return std::make_shared<ui::Dialog>(); });
  root.RegisterDialog("Prefabs/LevelInfoEditDialog", [](ui::UIRoot&) { return std::make_shared<ui::Dialog>(); });
  root.RegisterDialog("Prefabs/KillSwitchDialog", [](ui::UIRoot&) { return std::make_shared<ui::Dialog>(); });
  root.RegisterDialog("Prefabs/SettingsDialog", [](ui::UIRoot&) {
    auto d = std::make_shared<ui::Dialog>();
    d->AddContent(SettingsDialog::MakeSoundSwitch());
    return d;
  });
  root.RegisterDialog("Prefabs/AboutDialog", [about](ui::UIRoot&) {
    auto d = std::make_shared<ui::Dialog>();
    auto fb = std::make_shared<ui::ListItem>("Follow on Facebook", "thumb_up", [about] {
      if (about) about->OnFollowFBClicked();
    });
    auto tw = std::make_shared<ui::ListItem>("Follow on Twitter", "chat", [about] {
      if (about) about->OnFollowTwitterClicked();
    });
    d->AddContent(fb);
    d->AddContent(tw);
    return d;
  });
}

// A list's three containers and their grids under one header on a drawer page; `grids` collects the
// page's grids for its empty note.
template <typename T>
T* AddList(eng::Scene& scene, const char* name, Level* level, ui::NavigationDrawer* drawer, ui::TabView::Page& page,
           const std::string& header, std::vector<std::shared_ptr<LevelGrid>>& grids) {
  eng::GameObject* o = scene.CreateObject(name);
  o->SetActive(false);
  auto* list = o->AddComponent<T>();
  list->levelButtonsContainer = scene.CreateObject("LevelButtons", o);
  list->exhibitButtonsContainer = scene.CreateObject("ExhibitButtons", o);
  list->ambiguousButtonsContainer = scene.CreateObject("AmbiguousButtons", o);
  list->currentLevel = level;
  list->navigationDrawer = drawer;
  std::vector<std::shared_ptr<LevelGrid>> mine{std::make_shared<LevelGrid>(list->levelButtonsContainer),
                                               std::make_shared<LevelGrid>(list->exhibitButtonsContainer),
                                               std::make_shared<LevelGrid>(list->ambiguousButtonsContainer)};
  if (!header.empty()) page.controls.push_back(std::make_shared<SectionHeader>(header, mine));
  for (auto& g : mine) {
    page.controls.push_back(g);
    grids.push_back(g);
  }
  o->SetActive(true);
  return list;
}

void AddEmptyNote(ui::TabView::Page& page, const std::string& text, std::vector<std::shared_ptr<LevelGrid>> grids) {
  page.controls.push_back(std::make_shared<SectionHeader>(text, std::move(grids), true));
}

// The empty note of a service list: why it is empty, the service being out of reach or nothing published.
void AddServiceEmptyNote(ui::TabView::Page& page, const std::string& text, std::vector<Levels*> lists,
                         std::vector<std::shared_ptr<LevelGrid>> grids) {
  auto note = std::make_shared<SectionHeader>(text, std::move(grids), true);
  note->textSource = [text, lists] {
    for (Levels* l : lists)
      if (l->lastRefreshFailed()) return GameText("level_service_unreachable");
    return text;
  };
  page.controls.push_back(note);
}

}  // namespace

void BuildScreens(eng::Scene& scene, GameScene& g) {
  RegisterLevelButtonPrefab(scene);
  eng::GameObject* uiObj = scene.CreateObject("UI");
  g.uiRoot = uiObj->AddComponent<ui::UIRoot>();
  g.uiRoot->setInput(&eng::GameLoop::InputOf(scene));
  auto* scale = uiObj->AddComponent<ScaleUI>();
  if (eng::Platform* p = eng::GameLoop::PlatformOf(scene)) scale->screenDpi = p->dpi();
  ui::UIRoot& root = *g.uiRoot;
  if (g.factory) {
    ui::UIRoot* r = g.uiRoot;
    g.factory->showHint = [r](const std::string& text) { r->ShowToast(text, 3.0f); };
  }

  eng::GameObject* flow = scene.CreateObject("Level");
  g.level = flow->AddComponent<Level>();
  g.level->universe = g.universe;
  g.level->bodyFactory = g.factory;
  g.level->navigationFSM = g.navigation;
  g.about = scene.CreateObject("About")->AddComponent<AboutDialog>();
  RegisterDialogTemplates(root, g.about);

  // Views, bottom to top: the mask over the bodies, the screen panels, the drawer.
  // The mask takes the sky's colour, so that at full alpha the universe is gone from the screen.
  g.ui.bodyMaskElement = scene.CreateObject("BodyMask", uiObj)->AddComponent<UIMask>();
  g.ui.bodyMaskElement->setColor(eng::Color::Hex("#FAFAFA"));
  g.ui.bodyMask = g.ui.bodyMaskElement->overlay();
  g.level->bodyMask = g.ui.bodyMaskElement;

  g.ui.drawer = std::make_shared<ui::NavigationDrawer>();
  g.ui.drawer->headerTitle = "Tessaly";
  g.ui.drawer->headerSubtitle = "Levels and creations";
  g.ui.drawer->destroyOnHide = false;
  g.ui.tabs = std::make_shared<ui::TabView>();
  g.ui.drawer->controls.push_back(g.ui.tabs);

  eng::GameObject* homeObj = scene.CreateObject("Home");
  homeObj->SetActive(false);
  g.home = homeObj->AddComponent<Home>();
  g.home->level = g.level;
  g.home->navigationFSM = g.navigation;

  g.navigation->home = g.home;
  g.navigation->level = g.level;
  g.navigation->universe = g.universe;
  g.navigation->navigationDrawer = g.ui.drawer;

  eng::GameObject* managers = scene.CreateObject("FlowManagers");
  g.settings = managers->AddComponent<SettingsManager>();
  g.screenshots = managers->AddComponent<ScreenshotManager>();
  g.screenshots->analyticsContext = [level = g.level, navigation = g.navigation] {
    AnalyticsParams p = level ? level->analyticsData() : AnalyticsParams{};
    p.Set("navigation_state", navigation ? eng::EnumName(navigation->state()) : "Start");
    return p;
  };
  g.rating = managers->AddComponent<RatingManager>();
  managers->AddComponent<SocialSdkManager>();
  managers->AddComponent<AttributionSdkManager>();

  std::shared_ptr<DefaultLevels*> defaultsHolder;
  // Home screen: the title over the home universe, a PLAY button and a row of round buttons.
  g.ui.homePanel = std::make_shared<ui::Overlay>(ui::View::Kind::Panel);
  g.ui.homePanel->destroyOnHide = false;
  // A toast on the home screen comes up above PLAY and the row of buttons, not over them.
  g.ui.homePanel->toastsAbove = true;
  {
    ui::Overlay& o = *g.ui.homePanel;
    auto title = std::make_shared<ui::Label>("Tessaly", 44.0f, eng::Font::Medium, ui::colors::kTextPrimary);
    title->align = eng::TextAlign::Center;
    Place(o, title, {0.5f, 0.0f}, {0.5f, 0.0f}, {0, 88}, {300, 56});
    auto subtitle = std::make_shared<ui::Label>("A little universe of gravity", 16.0f, eng::Font::Regular,
                                                ui::colors::kTextSecondary);
    subtitle->align = eng::TextAlign::Center;
    Place(o, subtitle, {0.5f, 0.0f}, {0.5f, 0.0f}, {0, 146}, {300, 24});
    // The list is made further down; the button finds it through a holder of its own, since `g` is
    // copied out of BuildGameScene and its address does not outlive the build.
    auto defaults = std::make_shared<DefaultLevels*>(nullptr);
    defaultsHolder = defaults;
    auto play = std::make_shared<ui::Button>("Play", [defaults] {
      DefaultLevels* d = *defaults;
      if (!d || d->count() == 0) return;
      const int idx = std::clamp(d->maxLevelUnlocked(), 0, d->count() - 1);
      d->OnLevelButtonClicked(d->levelButtons()[static_cast<size_t>(idx)]);
    }, ui::Button::Style::Raised);
    play->icon = "play_arrow";
    Place(o, play, {0.5f, 1.0f}, {0.5f, 1.0f}, {0, -132}, {176, 48});
    Home* home = g.home;
    std::shared_ptr<ui::NavigationDrawer> drawer = g.ui.drawer;
    ScreenshotManager* shots = g.screenshots;
    struct B {
      const char* icon;
      const char* labelKey;
      std::function<void()> fn;
    };
    std::vector<B> buttons{{"view_module", "home_button_levels", [drawer] { drawer->Open(); }},
                           {"brush", "home_button_create", [home] { home->OnCreateButton(); }},
                           {"shuffle", "home_button_random", [home] { home->OnRandomButton(); }},
                           {"settings", "home_button_settings", [home] { home->OnSettingsButton(); }},
                           {"info", "home_button_about", [home] { home->OnAboutButton(); }}};
    // Each button says what it does under it: a new player should not have to guess.
    const float step = 68.0f;
    const float first = -step * (static_cast<float>(buttons.size()) - 1) * 0.5f;
    for (size_t i = 0; i < buttons.size(); ++i) {
      auto b = RoundButton(buttons[i].icon, buttons[i].fn);
      b->label = GameText(buttons[i].labelKey);
      Place(o, b, {0.5f, 1.0f}, {0.5f, 1.0f}, {first + step * static_cast<float>(i), -48}, {48, 48});
    }
    (void)shots;
  }
  root.Open(g.ui.homePanel);
  g.home->panel = g.ui.homePanel;

  // In-game buttons: the drawer and home at the top left, the camera at the top right.
  g.ui.hud = std::make_shared<ui::Overlay>(ui::View::Kind::Panel);
  g.ui.hud->destroyOnHide = false;
  auto* bindings = scene.CreateObject("ScreenBindings")->AddComponent<ScreenBindings>();
  {
    ui::Overlay& o = *g.ui.hud;
    std::shared_ptr<ui::NavigationDrawer> drawer = g.ui.drawer;
    Home* home = g.home;
    ScreenshotManager* shots = g.screenshots;
    Place(o, RoundButton("menu", [drawer] { drawer->Open(); }, true, "tooltip_menu"), {0, 0}, {0, 0}, {16, 16}, {48, 48});
    bindings->menuEntry = 0;
    Place(o, RoundButton("home", [home] { home->OnHomeButton(); }, true, "tooltip_home"), {0, 0}, {0, 0}, {76, 16}, {48, 48});
    bindings->homeEntry = 1;
    Place(o, RoundButton("camera_alt", [shots] { shots->ShowCameraDialog(); }, true, "tooltip_camera"), {1, 0}, {1, 0},
          {-16, 16}, {48, 48});
    bindings->cameraEntry = 2;
  }
  root.Open(g.ui.hud);
  g.ui.hud->Show();
  bindings->navigation = g.navigation;
  bindings->hud = g.ui.hud;

  {
    // Hidden until a creation is shown; it pops in and out by scaling.
    eng::GameObject* infoObj = scene.CreateObject("InfoButton", uiObj);
    infoObj->SetActive(false);
    UIButton* info = infoObj->AddComponent<UIButton>();
    Level* level = g.level;
    ui::Overlay::Entry& e = info->layout();
    e.control = RoundButton("info_outline", [level] { level->ShowInfoPressed(); }, true, "tooltip_info");
    e.anchor = {1, 0};
    e.pivot = {1, 0};
    e.offsetDp = {-76, 16};
    e.sizeDp = {48, 48};
    g.ui.infoButtonElement = info;
    g.ui.infoButton = info->overlay();
  }
  g.level->infoButton = g.ui.infoButtonElement;
  g.navigation->infoButton = g.ui.infoButtonElement;

  {
    // Main tabs: the built-in levels, the public creations (popular, new, liked), the player's own.
    ui::TabView& tabs = *g.ui.tabs;
    ui::NavigationDrawer* drawer = g.ui.drawer.get();
    std::vector<std::shared_ptr<LevelGrid>> grids;
    ui::TabView::Page* page = tabs.page(tabs.AddPage("Levels"));
    g.defaultLevels = AddList<DefaultLevels>(scene, "DefaultLevels", g.level, drawer, *page, "", grids);
    *defaultsHolder = g.defaultLevels;
    grids.clear();
    page = tabs.page(tabs.AddPage("Public"));
    g.ui.publicTabs = std::make_shared<ui::TabView>();
    page->controls.push_back(g.ui.publicTabs);
    ui::TabView& publicTabs = *g.ui.publicTabs;
    page = publicTabs.page(publicTabs.AddPage("Popular"));
    g.popularLevels = AddList<PopularPublicLevels>(scene, "PopularPublicLevels", g.level, drawer, *page, "", grids);
    AddServiceEmptyNote(*page, "Creations other players publish appear here.", {g.popularLevels}, grids);
    grids.clear();
    page = publicTabs.page(publicTabs.AddPage("New"));
    g.recentLevels = AddList<RecentPublicLevels>(scene, "RecentPublicLevels", g.level, drawer, *page, "", grids);
    AddServiceEmptyNote(*page, "Creations other players publish appear here.", {g.recentLevels}, grids);
    grids.clear();
    page = publicTabs.page(publicTabs.AddPage("Liked"));
    g.userFavoriteLevels = AddList<UserFavoriteLevels>(scene, "UserFavoriteLevels", g.level, drawer, *page, "", grids);
    AddEmptyNote(*page, "Creations you like appear here: tap the heart in a creation's info.", grids);
    grids.clear();
    page = tabs.page(tabs.AddPage("Mine"));
    g.userLevels = AddList<UserLevels>(scene, "UserLevels", g.level, drawer, *page, "SAVED", grids);
    g.userPublicLevels = AddList<UserPublicLevels>(scene, "UserPublicLevels", g.level, drawer, *page, "PUBLISHED", grids);
    AddEmptyNote(*page, "Your creations appear here once you save one in the sandbox.", grids);
  }
  root.Open(g.ui.drawer);
  bindings->drawer = g.ui.drawer;
  // The drawer's main tabs keep the page shared by every synchronised tab view; the new-creations
  // notice turns them through it.
  eng::GameObject* tabsObj = scene.CreateObject("DrawerTabs", uiObj);
  tabsObj->AddComponent<SyncTabViewsState>();
  tabsObj->AddComponent<SyncTabViews>()->setTabView(g.ui.tabs);
  bindings->lists = {g.defaultLevels, g.userLevels, g.userFavoriteLevels, g.recentLevels, g.popularLevels,
                     g.userPublicLevels};
  bindings->refreshedOnOpen = {g.recentLevels, g.popularLevels};

  // The community: the flows' view of the UI, the level manager and the new-creations notice.
  eng::GameObject* community = scene.CreateObject("Community");
  community->SetActive(false);
  g.flowUI = community->AddComponent<GameFlowUI>();
  g.flowUI->root = g.uiRoot;
  g.flowUI->drawer = g.ui.drawer;
  g.flowUI->mainTabs = g.ui.tabs;
  g.flowUI->publicTabs = g.ui.publicTabs;
  g.levelManager = community->AddComponent<LevelManager>();
  g.levelManager->navigationFSM = g.navigation;
  g.levelManager->level = g.level;
  g.levelManager->userLevels = g.userLevels;
  g.levelManager->userPublicLevels = g.userPublicLevels;
  g.levelManager->userFavoriteLevels = g.userFavoriteLevels;
  g.levelManager->recentPublicLevels = g.recentLevels;
  g.levelManager->popularPublicLevels = g.popularLevels;
  g.levelManager->ui = g.flowUI;
  g.newLevelsNotification = community->AddComponent<NewLevelsNotificationManager>();
  g.newLevelsNotification->recentPublicLevels = g.recentLevels;
  g.newLevelsNotification->ui = g.flowUI;
  for (Levels* list : std::initializer_list<Levels*>{g.defaultLevels, g.userLevels, g.userPublicLevels,
                                                      g.userFavoriteLevels, g.recentLevels, g.popularLevels})
    if (list) list->ui = g.flowUI;
  community->SetActive(true);

  // The first level's tutorial: the hint's two ends above the black hole (a pull that puts a
  // planet in orbit), "Touch here" beside the touch point and the pull's label over its end, both
  // clear of the finger that shows the gesture below the line.
  eng::GameObject* hint = scene.CreateObject("FirstLaunchTutorial");
  eng::GameObject* from = scene.CreateObject("FirstLaunchFrom", hint);
  from->setLocalPosition({0.0f, 2.5f, 0.0f});
  eng::GameObject* to = scene.CreateObject("FirstLaunchTo", hint);
  to->setLocalPosition({-1.75f, 2.5f, 0.0f});
  eng::GameObject* fromLabel = scene.CreateObject("FirstLaunchFromText", hint);
  fromLabel->setLocalPosition({1.05f, 2.5f, 0.0f});
  auto* fromText = fromLabel->AddComponent<eng::TextLabel>();
  eng::GameObject* toLabel = scene.CreateObject("FirstLaunchToText", hint);
  toLabel->setLocalPosition({-1.75f, 3.05f, 0.0f});
  auto* toText = toLabel->AddComponent<eng::TextLabel>();
  for (eng::TextLabel* t : {fromText, toText}) {
    t->color = ui::colors::kAccent;
    t->sizePx = 18.0f;
  }
  g.firstLevelTutorial = scene.CreateObject("FirstLevelTutorial")->AddComponent<FirstLevelTutorialFSM>();
  g.firstLevelTutorial->universe = g.universe;
  g.firstLevelTutorial->firstLaunchTutorial = hint;
  g.firstLevelTutorial->firstLaunchFromTransform = from;
  g.firstLevelTutorial->firstLaunchToTransform = to;
  g.firstLevelTutorial->firstLaunchFromText = fromText;
  g.firstLevelTutorial->firstLaunchToText = toText;
  hint->SetActive(false);
  g.tutorial = scene.CreateObject("Tutorial")->AddComponent<TutorialFSM>();
  g.tutorial->navigationFSM = g.navigation;
  g.tutorial->level = g.level;
  g.tutorial->firstLevelFSM = g.firstLevelTutorial;

  // The universe's look around its bodies: the effects that answer what happens in it.
  eng::GameObject* look = scene.CreateObject("Look");
  look->AddComponent<UniverseBackdrop>();
  auto* effects = look->AddComponent<VisualEffects>();
  auto* markers = look->AddComponent<OffscreenMarkers>();
  markers->universe = g.universe;
  // The HUD's buttons and lines, the snackbar, the sandbox's toolbar: what is drawn over the
  // universe while it plays. A dialog dims the universe and is left out.
  markers->keepClear = [root = g.uiRoot, stack = std::vector<ui::Control*>()](std::vector<eng::Rect>& out) mutable {
    const ui::UIContext& ctx = root->context();
    for (const ui::ViewPtr& view : root->views()) {
      if (!view->isShownOrShowing() || dynamic_cast<const ui::Dialog*>(view.get())) continue;
      stack.clear();
      view->Controls(stack);
      while (!stack.empty()) {
        ui::Control* c = stack.back();
        stack.pop_back();
        c->Children(stack);
        const eng::Rect& r = c->rect();
        if (!c->visible || r.width <= 0.0f || r.height <= 0.0f) continue;
        if (r.width > ctx.screenWidth * 0.5f && r.height > ctx.screenHeight * 0.5f) continue;
        out.push_back(r);
      }
    }
  };
  auto* celebration = look->AddComponent<WinCelebration>();
  celebration->navigation = g.navigation;
  celebration->universe = g.universe;
  celebration->effects = effects;
  eng::GameObject* play = scene.CreateObject("LevelPlay");
  g.levelHint = play->AddComponent<LevelHint>();
  g.levelHint->level = g.level;
  g.levelHint->navigationFSM = g.navigation;
  g.levelHint->universe = g.universe;
  TutorialFSM* tutorial = g.tutorial;
  // Level 1 shows the way with its own tutorial.
  g.levelHint->tutorialShowing = [tutorial] { return tutorial->state() == TutorialState::FirstLevel; };
  g.levelHud = play->AddComponent<LevelHud>();
  g.levelHud->level = g.level;
  g.levelHud->navigationFSM = g.navigation;
  g.levelHud->hint = g.levelHint;

  // Last: the kill switch needs the dialog root and the constants already read.
  g.gameManager = scene.CreateObject("GameManager")->AddComponent<GameManager>();
}
