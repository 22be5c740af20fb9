/*
 * Drives the UI components through a real scene, frame by frame, and checks their state between
 * frames. The fixture builds one scene with a root, and its tests add components, call them, then
 * step time with Frame or Wait to land inside an animation or after its end. Several tests
 * interrupt a hide or show halfway, so the waits depend on the animations' lengths. The last test
 * builds its own scene, because the component it checks sets the scale that the fixture fixes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/input.h"
#include "engine/scene.h"
#include "engine/screen.h"
#include "engine/text.h"
#include "visuals/ui_elements.h"
#include "ui/ui_root.h"
#include "ui/tab_view.h"

namespace {

// Records activation changes of its object, in order, with the frame they happened in.
class ActivationProbe : public Behavior {
 public:
  // The tests cut these strings by position: "enable@" is 7 characters and "disable@" is 8, and
  // the rest is the frame number.
  void OnEnable() override { events.push_back("enable@" + std::to_string(scene().time().frameCount)); }
  void OnDisable() override { events.push_back("disable@" + std::to_string(scene().time().frameCount)); }
  std::vector<std::string> events;
};

class UIElementsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs before each test with no shutdown beside it, so it has to tolerate repeated calls.
    eng::InitText();
    scene.MakeCurrent();
    root = scene.CreateObject("UI")->AddComponent<ui::UIRoot>();
    root->setScreenSize(540, 960);
    // At scale 1 a dp is one pixel, so dp constants can be compared directly with pixel positions
    // on the 540 by 960 screen.
    root->setScaleFactor(1.0f);
    root->setInput(&input);
  }
  // The tick comes before BeginFrame, so input a test has fed in is still there for the tick.
  void Frame() {
    scene.Tick(1.0f / 60.0f);
    input.BeginFrame();
  }
  // Runs whole frames until the summed steps reach the given time, so it can overshoot by about a
  // frame. Zero runs none.
  void Wait(float seconds) {
    for (float t = 0; t < seconds; t += 1.0f / 60.0f) Frame();
  }

  // Declared before the scene so that it is destroyed after it: the root in the scene holds a
  // pointer to it.
  eng::Input input;
  eng::Scene scene;
  ui::UIRoot* root = nullptr;
};

TEST_F(UIElementsTest, ButtonShownWhileHidingIsDeactivatedThenGrowsFromZero) {
  eng::GameObject* object = scene.CreateObject("Button");
  auto* button = object->AddComponent<UIButton>();
  auto* probe = object->AddComponent<ActivationProbe>();
  button->layout().sizeDp = {56, 56};
  Frame();
  // Drops what set-up recorded, so the two events expected below come from Hide and Show alone.
  probe->events.clear();

  button->Hide();
  Wait(0.2f);
  EXPECT_TRUE(object->activeSelf());
  const float midHide = object->localScale().x;
  EXPECT_GT(midHide, 0.0f);
  EXPECT_LT(midHide, 1.0f);

  // No frame runs between this call and the checks, so both activation changes must happen inside
  // Show itself.
  button->Show();
  EXPECT_TRUE(object->activeSelf());
  ASSERT_EQ(probe->events.size(), 2u);
  EXPECT_EQ(probe->events[0].substr(0, 8), "disable@");
  EXPECT_EQ(probe->events[1].substr(0, 7), "enable@");
  EXPECT_EQ(probe->events[0].substr(8), probe->events[1].substr(7));  // the same frame
  EXPECT_FLOAT_EQ(object->localScale().x, 0.0f);  // the hide completed before the show began
  Frame();
  EXPECT_GT(object->localScale().x, 0.0f);
  Wait(0.6f);
  EXPECT_FLOAT_EQ(object->localScale().x, 1.0f);

  // Over the UI only while it is there to be touched.
  const eng::Vec2 c = button->layout().control->rect().center();
  EXPECT_TRUE(root->IsOverUI(c));
  button->Hide();
  Wait(0.6f);
  EXPECT_FALSE(object->activeSelf());
  EXPECT_EQ(object->localScale().z, 1.0f);
  EXPECT_FALSE(root->IsOverUI(c));
}

TEST_F(UIElementsTest, PanelHiddenAndShownWithinTheAnimationSlidesFromTheBottom) {
  eng::GameObject* object = scene.CreateObject("Panel");
  auto* panel = object->AddComponent<UIPanel>();
  // The panel has to keep the shared pointer, since e refers to the button after the temporary is
  // gone.
  auto& e = panel->Add(std::make_shared<ui::Button>("Play", nullptr));
  e.sizeDp = {120, 36};
  Frame();
  int completed = 0;
  panel->Hide([&] { ++completed; });
  Wait(0.2f);
  EXPECT_LT(panel->anchoredY, UIPanel::kShownY);
  EXPECT_EQ(completed, 0);
  panel->Show();
  EXPECT_EQ(completed, 1);  // the interrupted hide ran its completion
  EXPECT_TRUE(object->activeSelf());
  EXPECT_FLOAT_EQ(panel->anchoredY, UIPanel::kHiddenY);
  Wait(0.25f);
  EXPECT_GT(panel->anchoredY, UIPanel::kHiddenY);
  EXPECT_LT(panel->anchoredY, UIPanel::kShownY);
  Wait(0.4f);
  EXPECT_FLOAT_EQ(panel->anchoredY, UIPanel::kShownY);
  // The anchored y is dp above the bottom edge.
  EXPECT_NEAR(e.control->rect().bottom(), 960.0f - UIPanel::kShownY, 0.5f);
}

TEST_F(UIElementsTest, MaskColourKeepsTheCurrentAlpha) {
  auto* mask = scene.CreateObject("Mask")->AddComponent<UIMask>();
  Frame();
  mask->Show();
  Wait(0.25f);
  const float a = mask->alpha();
  EXPECT_GT(a, 0.0f);
  EXPECT_LT(a, UIMask::kShownAlpha);
  // Passes alpha 1 in the middle of the fade. The red must be taken and the alpha ignored, and the
  // fade must still reach its end afterwards.
  mask->setColor({1, 0, 0, 1});
  EXPECT_EQ(mask->color(), (eng::Color{1, 0, 0, a}));
  Wait(0.4f);
  EXPECT_FLOAT_EQ(mask->alpha(), UIMask::kShownAlpha);
  EXPECT_FALSE(root->IsOverUI({270, 480}));  // the world behind it still takes touches
  bool hidden = false;
  mask->Hide([&] { hidden = true; });
  Wait(0.6f);
  EXPECT_TRUE(hidden);
  EXPECT_FLOAT_EQ(mask->alpha(), 0.0f);
}

TEST_F(UIElementsTest, TabChangeInOneViewReachesEveryOtherInTheNextFrame) {
  scene.CreateObject("State")->AddComponent<SyncTabViewsState>();
  std::vector<std::shared_ptr<ui::TabView>> views;
  std::vector<SyncTabViews*> syncs;
  for (int i = 0; i < 3; ++i) {
    auto tv = std::make_shared<ui::TabView>();
    tv->AddPage("A");
    tv->AddPage("B");
    tv->AddPage("C");
    if (i == 2) tv->setPage(1);  // differs from the shared page at creation
    auto* sync = scene.CreateObject("Sync")->AddComponent<SyncTabViews>();
    sync->setTabView(tv);
    views.push_back(tv);
    syncs.push_back(sync);
  }
  Frame();
  EXPECT_EQ(views[2]->currentPage(), 0);
  views[0]->setPage(2);
  Frame();
  // A second frame lets a view that updated before the shared page changed catch up.
  Frame();
  for (auto& v : views) EXPECT_EQ(v->currentPage(), 2);
  EXPECT_EQ(SyncTabViewsState::instance()->currentPage, 2);
}

TEST_F(UIElementsTest, DataBindCopiesTheSourceEveryFrame) {
  eng::GameObject* target = scene.CreateObject("Info button");
  bool notHome = false;
  auto* bind = scene.CreateObject("Bind")->AddComponent<DataBind>();
  bind->Bind<bool>([&] { return notHome; }, DataBind::ActiveFlag(*target));
  Frame();
  EXPECT_FALSE(target->activeSelf());
  notHome = true;
  Frame();
  EXPECT_TRUE(target->activeSelf());
  scene.Destroy(target);
  Frame();
  notHome = false;
  Frame();  // the destination is gone: nothing happens (and nothing is touched)

  eng::LogCapture capture;
  // With no destination there is nothing to bind, so bound() must be false afterwards.
  bind->Bind<bool>([] { return true; }, nullptr);
  EXPECT_FALSE(bind->bound());
}

TEST(ScaleUIComponent, SetsTheRootScaleFromScreenAndConstantsEachFrame) {
  eng::Scene scene;
  scene.MakeCurrent();
  eng::GameObject* o = scene.CreateObject("UI");
  auto* root = o->AddComponent<ui::UIRoot>();
  auto* scale = o->AddComponent<ScaleUI>();
  // At 320 dpi against a reference of 160 the density is 2, so 720 pixels are 360 dp. That is
  // 40/320 = 0.125 of the way from 320 to 640, giving 1 + 0.125 * 0.5 = 1.0625, and times 2 it is
  // 2.125. At 1280 pixels the width is 640 dp, the upper end, so the factor is 1.5 times 2.
  scale->constants = {320, 640, 1.0f, 1.5f, 160, 160};
  scale->screenDpi = 320;
  eng::Screen::Of(scene).width = 720;
  scene.Tick(0.016f);
  EXPECT_FLOAT_EQ(root->scaleFactor(), 2.125f);
  // A rotation takes effect in the next frame.
  eng::Screen::Of(scene).width = 1280;
  scene.Tick(0.016f);
  EXPECT_FLOAT_EQ(root->scaleFactor(), 2.0f * 1.5f);
}

}  // namespace
