// Opens each kind of UI widget in turn to judge the look by eye:
//   tessaly-ui-demo [--window WxH] [--screenshot DIR] [--headless]
// With --screenshot it saves one PNG per widget kind into DIR (named after the kind and the window
// size) and exits; otherwise it cycles through the kinds every few seconds until the window closes.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/camera.h"
#include "engine/command_line.h"
#include "engine/draw_list.h"
#include "engine/input.h"
#include "engine/scene.h"
#include "engine/screen.h"
#include "engine/sdl/platform_choice.h"
#include "engine/text.h"
#include "engine/tween.h"
#include "ui/navigation_drawer.h"
#include "ui/overlay.h"
#include "ui/slider.h"
#include "ui/switch.h"
#include "ui/tab_view.h"
#include "ui/ui_root.h"
#include "visuals/ui_elements.h"

using namespace eng;

namespace {

// One widget kind. The name ends up in the screenshot's file name, so it must be unique and valid
// in a path; open fills a fresh UIRoot that main has already run for one frame.
struct Demo {
  std::string name;
  std::function<void(ui::UIRoot&)> open;
};

// The order here is the order of cycling and of the saved pictures. The callables capture nothing
// and build their widgets when called, so one list serves every pass through the kinds.
std::vector<Demo> Demos() {
  std::vector<Demo> demos;
  demos.push_back({"alert", [](ui::UIRoot& root) {
                     root.ShowAlert("Send two planets once round the black hole. Touch the screen, pull back and let go "
                                    "to launch. Press <color=#0288D1>START</color> when you are ready.",
                                    "<color=#0288D1>START</color>", nullptr, "Level 1", "play_arrow", "Cancel", nullptr);
                   }});
  demos.push_back({"list", [](ui::UIRoot& root) {
                     root.ShowSimpleList({{"<color=#0288D1>NEXT LEVEL</color>", "arrow_forward"},
                                          {"Replay", "replay"},
                                          {"Edit in the sandbox", "brush"},
                                          {"Share a screenshot", "camera_alt"}},
                                         nullptr, "Level complete!", "check_circle");
                   }});
  demos.push_back({"snackbar", [](ui::UIRoot& root) {
                     root.ShowSnackbar("Level complete with 3 planets!", 100000.0f, "Next", nullptr);
                     root.ShowToast("Position fixed");
                   }});
  demos.push_back({"drawer", [](ui::UIRoot& root) {
                     auto drawer = std::make_shared<ui::NavigationDrawer>();
                     drawer->headerTitle = "Tessaly";
                     drawer->headerSubtitle = "Levels and creations";
                     auto tabs = std::make_shared<ui::TabView>();
                     // AddPage hands back the index that page() takes below. Only this first page
                     // gets rows; the other two stay empty.
                     int levels = tabs->AddPage("Levels");
                     tabs->AddPage("Mine");
                     tabs->AddPage("Public");
                     const char* names[] = {"First orbit", "Two by two", "Slingshot", "The long way round",
                                            "Binary", "Crossing paths", "Zones", "Gravity well", "Far away",
                                            "Three bodies", "Dance", "Finale"};
                     // The bound must match the number of entries in names, a plain array with no
                     // range check.
                     for (int i = 0; i < 12; ++i) {
                       // Rows count from 1 while the index counts from 0: i = 3 gives "4. The long
                       // way round" with the play icon, after three ticked rows and before eight
                       // locked ones.
                       auto item = std::make_shared<ui::ListItem>(Format("{0}. {1}", i + 1, names[i]),
                                                                  i < 3 ? "check_circle" : (i == 3 ? "play_arrow" : "lock"),
                                                                  nullptr);
                       item->interactable = i <= 3;
                       item->selected = i == 3;
                       tabs->page(levels)->controls.push_back(item);
                     }
                     drawer->controls.push_back(tabs);
                     root.Open(drawer);
                     drawer->Open();
                   }});
  demos.push_back({"controls", [](ui::UIRoot& root) {
                     auto d = std::make_shared<ui::Dialog>();
                     d->InitAlert("", "Done", nullptr, "Creation info", "info", "Cancel", nullptr);
                     auto title = std::make_shared<ui::TextField>("Title", 40);
                     title->setText("Binary stars \xF0\x9F\x8C\x9F");
                     auto author = std::make_shared<ui::TextField>("Author", 24);
                     // The validator rejects its own sample text: find returns 0 for "badword",
                     // which is not npos, so the result is false and the field holds a refused
                     // value.
                     author->setValidator([](const std::string& t) { return t.find("badword") == std::string::npos; });
                     author->setText("badword");
                     auto description = std::make_shared<ui::TextField>("Description", 80);
                     // Mixes two-byte and four-byte UTF-8 sequences in one field, so a byte count
                     // is not a character count here.
                     description->setText("\xD9\x85\xD8\xAF\xD8\xA7\xD8\xB1 \xD8\xA7\xD9\x84\xD9\x83\xD9\x88\xD8\xA7\xD9\x83\xD8\xA8 \xF0\x9F\x8C\x8D");
                     auto sound = std::make_shared<ui::Switch>("Sound", true, nullptr);
                     auto trails = std::make_shared<ui::Switch>("Infinite trails", false, nullptr);
                     auto mass = std::make_shared<ui::Slider>("Mass", 0.1f, 10.0f, 2.5f, nullptr);
                     auto raised = std::make_shared<ui::Button>("Publish", nullptr, ui::Button::Style::Raised);
                     d->AddContent(title);
                     d->AddContent(author);
                     d->AddContent(description);
                     d->AddContent(sound);
                     d->AddContent(trails);
                     d->AddContent(mass);
                     d->AddContent(raised);
                     root.Open(d);
                     d->Show();
                     // Focus comes after the dialog is opened and the field has been added to it.
                     root.Focus(title.get());
                     auto bar = std::make_shared<ui::Overlay>();
                     const char* icons[] = {"menu", "info", "settings", "camera_alt"};
                     for (int i = 0; i < 4; ++i) {
                       // Add returns a reference to the control's placement, which is filled in
                       // afterwards; the loop's e is separate from the one used for the round
                       // button below.
                       auto& e = bar->Add(std::make_shared<ui::IconButton>(icons[i], nullptr));
                       e.anchor = {0.0f, 0.0f};
                       e.pivot = {0.0f, 0.0f};
                       // A 48 dp step puts the four buttons at 4, 52, 100 and 148 dp.
                       e.offsetDp = {4.0f + 48.0f * static_cast<float>(i), 4.0f};
                     }
                     auto fab = std::make_shared<ui::IconButton>("add", nullptr);
                     fab->background = ui::colors::kAccent;
                     fab->color = Color::White();
                     fab->elevationDp = 6.0f;
                     auto& e = bar->Add(fab);
                     e.anchor = {1.0f, 1.0f};
                     e.pivot = {1.0f, 1.0f};
                     // With anchor and pivot both at (1, 1) the offset has to be negative to move
                     // the button inwards from that corner.
                     e.offsetDp = {-16.0f, -16.0f};
                     e.sizeDp = {56.0f, 56.0f};
                     root.Open(bar);
                     bar->Show();
                   }});
  demos.push_back({"long", [](ui::UIRoot& root) {
                     std::string body;
                     // The sentence is 84 characters with its trailing space, so 14 repeats give
                     // 1176 characters before the unbroken word is added.
                     for (int i = 0; i < 14; ++i)
                       body += "A very long description that keeps going so that the dialog must scroll its middle. ";
                     // With no space to wrap at, this word can only fit a narrow box by being
                     // split inside itself.
                     body += "Averyveryverylongwordwithoutanyspacesthatmustbebrokensomewheretofitinsidethebox.";
                     root.ShowAlert(body, "Understood", nullptr,
                                    "A title long enough to wrap onto a second line of the dialog", "info",
                                    "A rather long dismissive label", nullptr);
                   }});
  demos.push_back({"panel", [](ui::UIRoot& root) {
                     // This kind is built from scene objects instead of going through the root's
                     // own calls; they belong to the same scene that main makes anew for each
                     // kind.
                     Scene& scene = root.scene();
                     auto* mask = scene.CreateObject("Mask")->AddComponent<UIMask>();
                     mask->setColor(Color::Hex("#FAFAFA"));
                     mask->Show();
                     auto* panel = scene.CreateObject("Panel")->AddComponent<UIPanel>();
                     auto& mass = panel->Add(std::make_shared<ui::Slider>("Mass", 0.1f, 10.0f, 4.0f, nullptr));
                     mass.sizeDp = {296, 72};
                     // The offsets stack the rows with 8 dp gaps: 8 + 36 (button) + 8 = 52 for the
                     // switch, then 52 + 48 + 8 = 108 for the slider. Changing a row's height
                     // means moving those above it.
                     mass.offsetDp = {0, -108};
                     auto& fixed = panel->Add(std::make_shared<ui::Switch>("Fixed position", true, nullptr));
                     fixed.sizeDp = {296, 48};
                     fixed.offsetDp = {0, -52};
                     auto& done = panel->Add(std::make_shared<ui::Button>("Done", nullptr));
                     done.sizeDp = {88, 36};
                     done.pivot = {1.0f, 1.0f};
                     // 148 is half the 296 dp row width, so the button's right edge lines up with
                     // the rows.
                     done.offsetDp = {148, -8};
                     // The hidden position is set before Show, so the panel starts from there.
                     panel->anchoredY = UIPanel::kHiddenY;
                     panel->Show();
                     GameObject* b = scene.CreateObject("Sandbox button");
                     auto* button = b->AddComponent<UIButton>();
                     auto fab = std::make_shared<ui::IconButton>("brush", nullptr);
                     fab->background = ui::colors::kAccent;
                     fab->color = Color::White();
                     fab->elevationDp = 6.0f;
                     button->setControl(fab);
                     button->layout().anchor = {1.0f, 0.0f};
                     button->layout().pivot = {1.0f, 0.0f};
                     button->layout().offsetDp = {-16, 16};
                     button->layout().sizeDp = {56, 56};
                     b->setLocalScale({0, 0, 1});
                     button->Show();
                   }});
  return demos;
}

// Runs one whole step: input, screen size, scene update, drawing, presenting. The order matters,
// since the update must see this frame's events and size, and the list must be complete before it
// is presented.
void Frame(Scene& scene, ui::UIRoot& root, Input& input, Platform& platform, DrawList& list, Camera2D& camera, float dt) {
  input.BeginFrame();
  platform.PumpEvents(input);
  Screen& screen = Screen::Of(scene);
  // The size is read again each frame, so the screen and the camera follow a window whose size
  // changes.
  screen.width = platform.windowWidth();
  screen.height = platform.windowHeight();
  camera.setScreenSize(static_cast<float>(screen.width), static_cast<float>(screen.height));
  scene.Tick(dt);
  // The list is reused from frame to frame; without this the sprites of earlier frames would pile
  // up.
  list.Clear();
  list.setClearColor(Color::Hex("#FAFAFA"));
  // A hint of the universe behind the UI.
  list.AddSprite(SpriteId::BlackHole, {0.0f, 1.0f}, {0.9f, 0.9f}, Color::Black(), DrawLayer::Bodies);
  list.AddSprite(SpriteId::PlanetDisc, {1.6f, 0.2f}, {0.3f, 0.3f}, Color::Hex("#E53935"), DrawLayer::Bodies);
  list.AddSprite(SpriteId::PlanetDisc, {-1.4f, 2.2f}, {0.24f, 0.24f}, Color::Hex("#1E88E5"), DrawLayer::Bodies);
  scene.Draw(list);
  (void)root;
  platform.Present(list, camera);
}

}  // namespace

// Parses the options, opens the platform, then gives each kind its own scene. The exit code is 1
// when the platform, the directory or a picture fails.
int main(int argc, char** argv) {
  int width = 540;
  int height = 960;
  std::string dir;
  bool headless = false;
  CommandLine flags("tessaly-ui-demo", "tessaly-ui-demo [options]");
  flags.WindowSize("--window", "window size in points (default 540x960)", width, height)
      .Text("--screenshot", "DIR", "save one PNG per widget kind into DIR and exit", dir)
      .Switch("--headless", "draw with the offscreen software rasteriser instead of a window", headless);
  // A value here means the program should end now with that code, before text or a window is set
  // up.
  if (auto code = flags.Parse(argc, argv)) return *code;
  InitText();
  SdlPlatformOptions window;
  window.width = width;
  window.height = height;
  window.title = "Tessaly UI demo";
  std::unique_ptr<Platform> platform = CreatePlatform(headless, window);
  if (!platform) return 1;
  if (!dir.empty()) {
    // The error_code overload reports failure without throwing, and a directory that already
    // exists is not an error.
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
      std::fprintf(stderr, "cannot create %s: %s\n", dir.c_str(), ec.message().c_str());
      return 1;
    }
  }

  Input input;
  Camera2D camera;
  DrawList list;
  const std::vector<Demo> demos = Demos();
  bool quit = false;
  // The index wraps, so with seven kinds 6 is followed by 0. The quit flag is tested only between
  // kinds.
  for (size_t k = 0; !quit; k = (k + 1) % demos.size()) {
    // Declared inside the loop, so the scene and its widgets are destroyed before the next kind
    // starts.
    Scene scene;
    scene.MakeCurrent();
    GameObject* object = scene.CreateObject("UI");
    auto* root = object->AddComponent<ui::UIRoot>();
    auto* scale = object->AddComponent<ScaleUI>();
    scale->screenDpi = platform->dpi();
    root->setInput(&input);
    // Captures the platform by reference, which holds because the root dies with its scene at the
    // end of each pass, before the platform is reset.
    root->clipboardText = [&platform] { return platform->GetClipboardText(); };
    // One frame runs before the widget opens, so the screen size is already set when open is
    // called.
    Frame(scene, *root, input, *platform, list, camera, 1.0f / 60.0f);
    demos[k].open(*root);
    // At a fixed 1/60 s a frame, 180 frames are 3 seconds of scene time and 45 are 0.75, which the
    // opening animations have to fit into before the picture is taken.
    const int frames = dir.empty() ? 180 : 45;
    for (int f = 0; f < frames; ++f) {
      Frame(scene, *root, input, *platform, list, camera, 1.0f / 60.0f);
      // Escape lets the current kind finish its frames and stops the cycle after it; it is ignored
      // when saving pictures.
      if (dir.empty() && input.GetKeyDown(Key::Escape)) quit = true;
    }
    if (!dir.empty()) {
      // Uses the requested size, not the one the window reports: "out/alert-540x960.png" for the
      // defaults and DIR "out".
      std::string path = Format("{0}/{1}-{2}x{3}.png", dir, demos[k].name, width, height);
      if (!platform->SaveScreenshot(path)) return 1;
      std::printf("%s\n", path.c_str());
      // Set on the last kind, before the index can wrap and start a second round.
      if (k + 1 == demos.size()) quit = true;
    }
    // Drops the borrowed pointer while the root and the input both still exist.
    root->setInput(nullptr);
  }
  // Reset by hand because the unique_ptr would otherwise release the platform on return, after the
  // text system has been shut down.
  platform.reset();
  ShutdownText();
  return 0;
}
