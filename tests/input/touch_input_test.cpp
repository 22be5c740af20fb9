// Touches on the real headless game scene: creating, pulling, launching, several fingers, growing.
#include <cmath>

#include "engine/clock.h"
#include "input/user_input_fsm.h"
#include "input_fixture.h"
#include "sandbox/body_ui_fsm.h"
#include "sandbox/sandbox_ui_fsm.h"
#include "services/data_manager.h"
#include "simulation/body_factory.h"
#include "simulation/universe_boundary.h"
#include "ui/buttons.h"

using eng::Vec2;

namespace {

// The tolerance applies to x and y separately, so a point may lie about 1.4 tolerances away
// diagonally. `what` tells the calls of one test apart in a failure message.
void ExpectNear(Vec2 actual, Vec2 expected, float tolerance, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
}

}  // namespace

// Ten slots wait Dormant before a finger comes down. Later tests find a finger's slot by its place
// in this list, so idx has to equal that place.
TEST_F(InputTest, SceneHasTenPooledSlots) {
  ASSERT_NE(game.userInput, nullptr);
  ASSERT_EQ(game.userInput->slots().size(), 10u);
  for (int i = 0; i < 10; ++i) {
    UserInputFSM* slot = game.userInput->slots()[static_cast<size_t>(i)];
    EXPECT_EQ(slot->idx, i);
    EXPECT_EQ(slot->gameObject().name(), eng::Format("UserInputFSM [{0}]", i));
    EXPECT_EQ(slot->state(), UserInputState::Dormant);
  }
}

TEST_F(InputTest, TouchCreatesInactivePlanetFromTheTemplateAtTheTouchPoint) {
  const Vec2 at{1.0f, 2.0f};
  // The script has no lift, so the planet is still held when it is examined: it has the template's
  // size and mass but is not yet active.
  Play("0 down 0 " + Px(Screen(at)));
  RunScript(0.1f);
  ASSERT_EQ(Planets().size(), 1u);
  Body* b = Planets()[0];
  EXPECT_FALSE(b->active());
  ExpectNear(b->position(), at, 1e-3f, "position");
  EXPECT_FLOAT_EQ(b->radius(), game.templateBody->radius());
  EXPECT_FLOAT_EQ(b->mass(), game.templateBody->mass());
  EXPECT_EQ(b->pullUI->state(), BodyPullState::Active);
  EXPECT_TRUE(b->pullUI->indicatorVisible());
}

// The masses run from 0.2 to 3 while the expected velocity depends on the pull alone, so a launch
// that divided by mass would fail. `none` has no pull: its planet must still become active, with
// zero velocity.
struct LaunchCase {
  const char* name;
  float mass;
  Vec2 start;  // world
  Vec2 pull;   // finger − start, world
};

class LaunchTest : public InputTest, public ::testing::WithParamInterface<LaunchCase> {};

TEST_P(LaunchTest, ReleaseGivesVelocityOfOnePointOneFiveTimesThePull) {
  const LaunchCase& c = GetParam();
  // The whole template is written out and loaded back so that its mass changes and its other
  // properties stay as the level set them.
  BodyData templ = game.templateBody->Serialize();
  templ.mass = c.mass;
  game.templateBody->Deserialize(templ);
  const Vec2 s = Screen(c.start);
  const Vec2 f = Screen(c.start + c.pull);
  // The finger stops at the midpoint first, so the launch must come from the last pull and not
  // from the first move.
  Play("0 down 0 " + Px(s) + "\n0.1 move 0 " + Px((s + f) * 0.5f) + "\n0.2 move 0 " + Px(f) + "\n0.3 up 0");
  RunScript();
  ASSERT_EQ(Planets().size(), 1u);
  Body* b = Planets()[0];
  // The planet hangs at the touch point until the release animation ends; it then moves with the
  // impulse alone, before any physics step.
  int frames = 0;
  // The loop gives up after 30 frames, and the assertion below then fails instead of the test
  // hanging.
  while (!b->active() && frames++ < 30) {
    ExpectNear(b->position(), c.start, 1e-3f, "hanging");
    Frame();
  }
  ASSERT_TRUE(b->active());
  // The planet leaves opposite to the pull: for `left`, (-2, 0) gives (2.3, 0); for `heavy`, (0.5,
  // -1.5) gives (-0.575, 1.725). The loop above stops at the first active frame, before gravity
  // can bend the result.
  ExpectNear(b->velocity(), c.pull * -1.15f, 2e-3f, c.name);
  EXPECT_EQ(b->pullUI->state(), BodyPullState::Dormant);
  EXPECT_FALSE(b->pullUI->hasSlingshotLine());
  EXPECT_EQ(b->pullUI->slingshotForce(), Vec2{});
}

INSTANTIATE_TEST_SUITE_P(Pulls, LaunchTest,
                         ::testing::Values(LaunchCase{"left", 1.0f, {0.0f, -2.5f}, {-2.0f, 0.0f}},
                                           LaunchCase{"heavy", 3.0f, {1.0f, 3.0f}, {0.5f, -1.5f}},
                                           LaunchCase{"light", 0.2f, {-2.0f, -4.0f}, {1.0f, 1.0f}},
                                           LaunchCase{"none", 1.0f, {2.0f, 2.0f}, {0.0f, 0.0f}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputTest, AFiveHundredPixelPullThinsTheLineAndReleasesInAboutATenthOfASecond) {
  const Vec2 s{270.0f, 300.0f};
  // Legs of 300 and 400 pixels make a pull of exactly 500.
  Play("0 down 0 " + Px(s) + "\n0.05 move 0 " + Px(s + Vec2{300.0f, 400.0f}) + "\n0.15 up 0");
  RunScript();
  ASSERT_EQ(Planets().size(), 1u);
  BodyPullUI* pull = Planets()[0]->pullUI;
  EXPECT_NEAR(pull->distanceFactor(), 0.632f, 1e-3f);
  EXPECT_NEAR(pull->slingshotLineWidth(), 3.47f, 0.01f);
  // What is shown: a screen-space line from the touch-down point towards the finger, stopping at the
  // indicator's rim.
  const Vec2 f = s + Vec2{300.0f, 400.0f};
  bool seen = false;
  for (const eng::LineCmd& line : platform.lastFrame().lines()) {
    // The frame may hold other lines too, so the search narrows them by space and point count
    // before it looks at positions.
    if (line.style.space != eng::Space::Screen || line.pointCount != 2) continue;
    auto pts = platform.lastFrame().LinePoints(line);
    const Vec2 gap = f - pts[1];
    // The cross product of the gap with the pull (300, 400) is zero when both lie along one
    // direction. Divided by the pull's length, 500, it is the sideways error, so a limit of 1
    // allows 0.002 pixels.
    const float cross = gap.x * 400.0f - gap.y * 300.0f;
    if (pts[0] == s && gap.magnitude() > 3.0f && gap.magnitude() < 20.0f && std::abs(cross) < 1.0f) seen = true;
  }
  EXPECT_TRUE(seen);
  int frames = 0;
  while (!Planets()[0]->active() && frames < 60) {
    Frame();
    ++frames;
  }
  // 0.113 s of animation, plus the frame in which the lift is seen and the one that starts it.
  EXPECT_GE(frames * kDt, 0.10f);
  // At 60 frames a second this limit admits at most 9 frames (0.15 s): 7 to cover the 0.113 s and
  // the 2 extra ones.
  EXPECT_LE(frames * kDt, 0.16f);
}

// `creates` is the expected outcome. Places just within the limits stand beside places just past
// them, so a check that refused too much would fail as well.
struct RefusedTouch {
  const char* name;
  Vec2 world;
  bool creates;
};

class PlacementTest : public InputTest, public ::testing::WithParamInterface<RefusedTouch> {};

TEST_P(PlacementTest, TouchesBeyondTheBoundaryOrOnABlackHoleMakeNothing) {
  // Level 1 has one black hole of radius 0.3 at the origin; the template's radius is 0.12.
  game.boundary->setRadius(3.0f);
  // The finger slides one unit to the right before it lifts. A refused touch has to stay refused:
  // from (0.1, 0) on the black hole it reaches free space at (1.1, 0) and still makes nothing.
  Play("0 down 0 " + Px(Screen(GetParam().world)) + "\n0.2 move 0 " + Px(Screen(GetParam().world + Vec2{1, 0})) +
       "\n0.3 up 0");
  // 0.25 s falls between the move and the lift, so the slot is examined while the finger is down.
  RunFor(0.25f);
  EXPECT_EQ(Planets().size(), GetParam().creates ? 1u : 0u);
  EXPECT_EQ(game.userInput->slots()[0]->body() != nullptr, GetParam().creates);
  RunScript(0.2f);
  for (UserInputFSM* slot : game.userInput->slots()) EXPECT_EQ(slot->body(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Places, PlacementTest,
                         ::testing::Values(RefusedTouch{"inside", {0.0f, 2.8f}, true},
                                           RefusedTouch{"closerToBoundaryThanRadius", {0.0f, 2.95f}, false},
                                           RefusedTouch{"beyondBoundary", {0.0f, 3.5f}, false},
                                           RefusedTouch{"onBlackHole", {0.1f, 0.0f}, false},
                                           RefusedTouch{"touchingBlackHoleRim", {0.4f, 0.0f}, false},
                                           RefusedTouch{"besideBlackHole", {0.5f, 0.0f}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputTest, LiftingTheFirstOfTwoFingersHandsItsSlotTheSecondFinger) {
  const Vec2 a = Screen({-2.0f, 2.0f}), b = Screen({2.0f, 2.0f});
  const Vec2 b2 = b + Vec2{0.0f, 54.0f};  // one world unit down
  // Pointer ids 1 and 2 occupy slots 0 and 1: a slot is given by order of arrival, not by the
  // pointer's id.
  Play("0 down 1 " + Px(a) + "\n0.05 down 2 " + Px(b) + "\n0.1 move 2 " + Px(b2) + "\n0.2 up 1\n1 up 2");
  RunFor(0.15f);
  ASSERT_EQ(Planets().size(), 2u);
  Body* first = Planets()[0];
  Body* second = Planets()[1];
  // The checks below rely on the first planet in the list being the one under finger 1, at x = -2.
  ASSERT_LT(first->position().x, 0.0f);
  // Slot 1 loses its pointer and releases its planet with its own pull; slot 0 goes on holding the
  // first planet, now following the remaining finger.
  ASSERT_TRUE(RunUntilActive(second));
  // Finger 2 had pulled its own planet by (0, -1), which gives (0, 1.15).
  ExpectNear(second->velocity(), Vec2{0.0f, 1.15f}, 2e-3f, "second");
  RunFor(0.2f);
  EXPECT_FALSE(first->active());
  EXPECT_EQ(game.userInput->slots()[0]->body(), first);
  EXPECT_EQ(game.userInput->slots()[1]->body(), nullptr);
  EXPECT_EQ(first->pullUI->currentPosition, b2);
  // Finger 2 lifts at 1 s of the script, so this wait is longer than the default 60 frames.
  ASSERT_TRUE(RunUntilActive(first, 120));
  // The pull still starts where finger 1 touched but ends at finger 2: from (-2, 2) to (2, 1) it
  // is (4, -1), and the velocity is (-4.6, 1.15).
  ExpectNear(first->velocity(), (World(b2) - World(a)) * -1.15f, 2e-3f, "first");
}

TEST_F(InputTest, TheEleventhFingerIsIgnored) {
  std::string script;
  // Neighbours are 45 pixels apart, about 0.83 units, so planets of radius 0.12 do not overlap.
  // The last finger, at x = 480, is still on the 540 pixel wide screen; what stops it is the
  // number of slots.
  for (int i = 0; i < 11; ++i) script += eng::Format("0 down {0} {1} 300\n", i, 30 + 45 * i);
  Play(script);
  RunScript(0.1f);
  EXPECT_EQ(Planets().size(), 10u);
}

TEST_F(InputTest, MouseDrivesSlotZeroWhileThereAreNoTouches) {
  // The pull is 54 pixels, one world unit, so the mouse must give the same 1.15 as a finger would.
  Play("0 down mouse 270 300\n0.1 move mouse 270 354\n0.2 up mouse");
  RunScript();
  ASSERT_EQ(Planets().size(), 1u);
  ASSERT_TRUE(RunUntilActive(Planets()[0]));
  ExpectNear(Planets()[0]->velocity(), Vec2{0.0f, 1.15f}, 2e-3f, "mouse");
}

TEST_F(InputTest, PointersOverTheUIStartNothingEvenWhenTheySlideIntoTheScene) {
  // The HUD's buttons over the level, as play shows them; the UI kit's own hit test decides.
  game.uiRoot->Open(game.ui.hud);
  game.ui.hud->SetShownNow();
  Frame();
  // Fatal assertions need a function returning void, so a missing button is recorded with
  // ADD_FAILURE and a placeholder position is returned.
  auto at = [this](const char* icon) {
    for (const auto& e : game.ui.hud->entries)
      if (auto b = std::dynamic_pointer_cast<ui::IconButton>(e.control); b && b->icon == icon) return Px(b->rect().center());
    ADD_FAILURE() << "no HUD button " << icon;
    return std::string("0 0");
  };
  // Finger 7 lands on a button and then slides out over the scene; finger 8 lands in the scene
  // while 7 is still down, so a blocked pointer must not block the others.
  Play("0 down 7 " + at("menu") + "\n0.1 move 7 400 600\n0.2 down 8 100 700\n0.3 up 7\n0.3 up 8");
  RunScript(0.3f);
  ASSERT_EQ(Planets().size(), 1u);  // finger 8 only
  // The height tells whose planet it is: finger 7 ended 100 pixels higher, nearly two units away
  // and far outside the tolerance.
  EXPECT_NEAR(Planets()[0]->position().y, World({100, 700}).y, 0.05f);
  Play("0 down mouse " + at("camera_alt") + "\n0.1 up mouse");
  RunScript(0.3f);
  EXPECT_EQ(Planets().size(), 1u);
}

TEST_F(InputTest, BackKeyNeitherCreatesNorReleases) {
  Play("0 down 0 270 300\n0.1 move 0 270 400\n0.2 key escape");
  while (loop->script() && !loop->script()->finished()) Frame();
  // The frames are stepped by hand above so that the key can be queried straight after the frame
  // that finished the script.
  EXPECT_TRUE(loop->input().GetKeyDown(eng::Key::Escape));
  RunFor(0.2f);
  ASSERT_EQ(Planets().size(), 1u);
  EXPECT_FALSE(Planets()[0]->active());
  EXPECT_EQ(Planets()[0]->pullUI->state(), BodyPullState::Active);
}

TEST_F(InputTest, RestedAimSurvivesAQuickFlickButNotALongOne) {
  for (bool quick : {true, false}) {
    SCOPED_TRACE(quick ? "quick" : "long");
    // A rest 108 pixels below the start is a pull of (0, -2), which launches at (0, 2.3).
    const Vec2 s{270.0f, 300.0f}, rest{270.0f, 408.0f};  // rest two world units below
    std::string script = "0 down 0 " + Px(s) + "\n0.05 move 0 " + Px(rest) + "\n";
    // Five frames (0.08 s) or thirty (0.5 s) of movement after resting 0.6 s.
    int steps = quick ? 5 : 30;
    for (int i = 1; i <= steps; ++i)
      script += eng::Format("{0} move 0 {1} {2}\n", 0.65 + i * kDt, 270 + 4 * i, 408);
    // The lift comes half a frame after the last move, so that move is seen before the finger is
    // gone.
    script += eng::Format("{0} up 0\n", 0.65 + (steps + 0.5) * kDt);
    Play(script);
    RunScript();
    ASSERT_FALSE(Planets().empty());
    Body* b = Planets().back();
    ASSERT_TRUE(RunUntilActive(b));
    // A quick flick keeps the rested aim. After the long one the finger is 120 pixels to the
    // right, the pull is (2.22, -2) and the launch about (-2.56, 2.3).
    Vec2 finger = quick ? rest : Vec2{270.0f + 4.0f * steps, 408.0f};
    ExpectNear(b->velocity(), (World(s) - World(finger)) * 1.15f, 2e-3f, "launch");
    // The planet is cleared and given a second to go, so that it does not disturb the next pass.
    game.universe->ClearPlanets();
    RunFor(1.0f);
  }
}

TEST_F(InputTest, APlanetClearedWhileHeldIsNotLaunched) {
  Play("0 down 0 270 300\n0.1 move 0 270 400\n0.3 up 0");
  RunFor(0.2f);
  ASSERT_EQ(Planets().size(), 1u);
  // Planets() leaves out bodies that are vanishing, so the pointer is saved here to ask after the
  // clear whether the lift launched this one.
  Body* b = Planets()[0];
  game.universe->ClearPlanets();
  RunScript(0.4f);
  EXPECT_FALSE(b->active());
  EXPECT_TRUE(Planets().empty());
  for (UserInputFSM* slot : game.userInput->slots()) EXPECT_EQ(slot->body(), nullptr);
}

TEST_F(InputTest, InCreateModeTheHeldPlanetIsSelectedAndItsLaunchRecorded) {
  game.bodyUI->setState(BodyUIState::Create);
  auto* timeline = game.userInput->timeline;
  ASSERT_NE(timeline, nullptr);
  // The test compares against the count at this point, so it does not depend on what the timeline
  // already holds.
  const size_t before = timeline->occurrences();
  Play("0 down 0 270 300\n0.1 move 0 270 400\n0.3 up 0");
  RunFor(0.2f);
  ASSERT_EQ(Planets().size(), 1u);
  EXPECT_TRUE(Planets()[0]->selected());
  RunScript(0.3f);
  EXPECT_FALSE(Planets()[0]->selected());
  EXPECT_EQ(timeline->occurrences(), before + 1);
}

// Hold to change size: delay 0.6 s and period 2 s in the shipped constants.
class HoldTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    game.universe->holdToChangeSize = true;
    // Delay and period come from the game's constants, so the times below follow them if they are
    // tuned.
    const auto& k = ResourceManager::instance()->constants();
    delay = k.hold_to_change_size_delay;
    period = k.hold_to_change_size_period;
    ASSERT_GT(period, 0.0f);
    r0 = game.templateBody->radius();
    m0 = game.templateBody->mass();
  }
  // Triangle wave of the size cycle at `t` seconds of growing.
  float Wave(float t) const { return std::abs(std::fmod(t / period * 2.0f + 1.0f, 2.0f) - 1.0f); }
  // r0 and m0 are the template's size before any growth; the tests state their expectations as
  // multiples of them.
  float delay = 0, period = 0, r0 = 0, m0 = 0;
};

TEST_F(HoldTest, StillFingerGrowsToFourTimesTheRadiusAndBack) {
  // The lift at 30 s lies far beyond the test, so the finger stays down throughout.
  Play("0 down 0 270 300\n30 up 0");
  RunFor(0.1f);
  ASSERT_EQ(Planets().size(), 1u);
  Body* b = Planets()[0];
  // This reaches 0.6 + 1 = 1.6 s after the touch, half a period into the growth, where the wave
  // peaks at 1.
  RunFor(delay + period * 0.5f - 0.1f);
  EXPECT_NEAR(b->radius(), 4.0f * r0, 0.1f * r0);
  // Mass follows the square of the radius: four times the radius gives 16 times the mass.
  EXPECT_NEAR(b->mass(), 16.0f * m0, 0.5f * m0);
  RunFor(period * 0.5f);
  EXPECT_NEAR(b->radius(), r0, 0.1f * r0);
  EXPECT_NEAR(b->mass(), m0, 0.5f * m0);
}

TEST_F(HoldTest, MovingRestartsTheDelayButKeepsThePhaseAndJitterDoesNot) {
  // Grow for a quarter period, jitter 5 px (0.09 units), then move 16 px (0.3 units).
  const float quarter = period * 0.25f;
  Play(eng::Format("0 down 0 270 300\n{0} move 0 275 300\n{1} move 0 291 300\n30 up 0", delay + quarter * 0.5f,
                   delay + quarter));
  RunFor(delay + quarter + 0.05f);
  ASSERT_EQ(Planets().size(), 1u);
  Body* b = Planets()[0];
  const float reached = b->radius();
  // Wave(0.5) is |fmod(1.5, 2) - 1| = 0.5, so the radius is 2.5 r0. Had the jitter at 0.85 s
  // restarted the delay, growth would have stopped near 1.75 r0.
  EXPECT_NEAR(reached, r0 + 3.0f * r0 * Wave(quarter), 0.15f * r0);
  // The move came at 1.1 s, so growth resumes at 1.7 s. This stops at 1.6 s, still within the
  // delay.
  RunFor(delay - 0.15f);
  EXPECT_FLOAT_EQ(b->radius(), reached);
  RunFor(0.3f);
  // At 1.9 s growth has run again for 0.2 s. A cycle begun afresh would be near 1.6 r0, below the
  // 2.5 r0 reached, so a larger radius shows that the phase was kept.
  EXPECT_GT(b->radius(), reached);
}

TEST_F(HoldTest, NoGrowthWhenTheUniverseForbidsItOrForAFixedBody) {
  for (bool fixed : {false, true}) {
    SCOPED_TRACE(fixed ? "fixed body" : "not allowed");
    // One obstacle is tested at a time: first a dynamic body in a universe that forbids growth,
    // then a fixed body in one that allows it.
    game.universe->holdToChangeSize = fixed;
    BodyData templ = game.templateBody->Serialize();
    templ.dynamic = !fixed;
    game.templateBody->Deserialize(templ);
    Play("0 down 0 270 300\n3 up 0");
    // The check falls where a growing planet would be at its largest, four times r0.
    RunFor(delay + period * 0.5f);
    ASSERT_FALSE(Planets().empty());
    EXPECT_FLOAT_EQ(Planets().back()->radius(), r0);
    RunScript(0.3f);
    game.universe->ClearPlanets();
    RunFor(1.0f);
  }
}

TEST_F(InputTest, AFixedBodyIsDraggedByTheFingersWorldDisplacement) {
  BodyData templ = game.templateBody->Serialize();
  templ.dynamic = false;
  game.templateBody->Deserialize(templ);
  const Vec2 s{270.0f, 300.0f};
  Play("0 down 0 " + Px(s) + "\n0.1 move 0 " + Px(s + Vec2{54.0f, 108.0f}) + "\n0.3 up 0");
  RunFor(0.05f);
  ASSERT_EQ(Planets().size(), 1u);
  Body* b = Planets()[0];
  // The position is read before the move at 0.1 s. Screen y runs downwards, so 54 pixels right and
  // 108 down become (1, -2) in the world.
  const Vec2 start = b->position();
  RunScript(0.1f);
  ExpectNear(b->position(), start + Vec2{1.0f, -2.0f}, 1e-3f, "dragged");
  EXPECT_TRUE(b->active());
  EXPECT_EQ(b->pullUI->state(), BodyPullState::Dormant);
}

TEST_F(InputTest, SandboxTouchesPickDeselectOrCreate) {
  // A first visit shows the introduction over the scene, which takes every touch.
  DataManager::instance()->setSandboxIntroSeen(true);
  game.navigation->setState(NavigationState::Sandbox);
  game.bodyUI->setState(BodyUIState::Create);
  Body* hole = nullptr;
  for (Body* b : game.universe->bodies())
    if (b->type() == BodyType::BlackHole) hole = b;
  ASSERT_NE(hole, nullptr);
  const Vec2 onHole = Screen(hole->position());

  // Touching a body picks it and drags it (a black hole is fixed); the end of the touch keeps it selected.
  Play("0 down 0 " + Px(onHole) + "\n0.1 move 0 " + Px(onHole + Vec2{54.0f, 0.0f}) + "\n0.2 up 0");
  RunScript(0.1f);
  EXPECT_EQ(game.bodyUI->selectedBody(), hole);
  EXPECT_EQ(game.bodyUI->state(), BodyUIState::EditSelected);
  ExpectNear(hole->position(), Vec2{1.0f, 0.0f}, 1e-3f, "dragged hole");
  EXPECT_TRUE(Planets().empty());

  // Touching the selected body again returns to the main panel and does not drag it.
  const Vec2 moved = Screen(hole->position());
  // The second touch makes the same move as the first, so a drag would put the hole at x = 2.
  Play("0 down 0 " + Px(moved) + "\n0.1 move 0 " + Px(moved + Vec2{54.0f, 0.0f}) + "\n0.2 up 0");
  RunScript(0.1f);
  EXPECT_EQ(game.sandboxUI->state(), SandboxUIState::Active);
  ExpectNear(hole->position(), Vec2{1.0f, 0.0f}, 1e-3f, "not dragged");

  // Empty space: creates in Create, otherwise only returns to the main panel.
  game.sandboxUI->setState(SandboxUIState::Mass);
  game.bodyUI->setState(BodyUIState::EditSelected);
  Play("0 down 0 100 100\n0.1 up 0");
  RunScript(0.2f);
  EXPECT_TRUE(Planets().empty());
  EXPECT_EQ(game.sandboxUI->state(), SandboxUIState::Active);
  game.bodyUI->setState(BodyUIState::Create);
  // The touch is the same as before and the mode alone differs, so the mode decides whether a
  // planet is made.
  Play("0 down 0 100 100\n0.1 up 0");
  RunScript(0.2f);
  EXPECT_EQ(Planets().size(), 1u);
}
