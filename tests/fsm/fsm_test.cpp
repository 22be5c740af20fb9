/*
 * Checks the state machine base class through small machines whose handlers leave a record. The
 * fixture gives each test a scene object whose machine has been asked for no state yet; the test
 * then requests states by enum value, by property or by number. The results are read back from the
 * trace, which gives the order of handlers and the state they saw, from the analytics records,
 * which give from and to of reported changes, and from the log, which shows refusals. The last
 * test stands apart and looks only at the names and counts of the state enums.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fsm.h"
#include "engine/log.h"
#include "input/body_pull_ui.h"
#include "input/user_input_fsm.h"
#include "levels/navigation_fsm.h"
#include "levels/tutorial_fsm.h"
#include "sandbox/body_ui_fsm.h"
#include "sandbox/sandbox_publish_fsm.h"
#include "sandbox/sandbox_ui_fsm.h"
#include "tests/analytics/analytics_fixture.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using eng::EnumCount;
using eng::EnumName;
using eng::ToString;

namespace {

// A navigation-like machine that writes every handler call, with the state it read, to a trace.
class TraceFSM : public FSM<NavigationState> {
 public:
  using State = NavigationState;

  // Off by default, so a test that expects change_state events has to set it before its first
  // request.
  bool reports = false;
  std::vector<std::string> trace;
  // Optional hooks that run inside a handler, after its trace entry. They let a test request
  // another state while the first request is still in progress.
  std::function<void()> onSandboxEnter;
  std::function<void()> onLevelExit;

  bool shouldLogAnalytics() const override { return reports; }

  void Start_Enter() { Note("Start_Enter"); }
  void Home_Enter() { Note("Home_Enter"); }
  void Home_Exit() { Note("Home_Exit"); }
  void Home_Update() { Note("Home_Update"); }
  void Level_Enter() { Note("Level_Enter"); }
  void Level_Exit() {
    Note("Level_Exit");
    if (onLevelExit) onLevelExit();
  }

 protected:
  // Uses several forms of registration: enter alone, member pointers for all three handlers,
  // nullptr for a missing update, and lambdas. Update comes before exit in the argument order.
  void BindStates() override {
    RegisterState(State::Start, &TraceFSM::Start_Enter);
    RegisterState(State::Home, &TraceFSM::Home_Enter, &TraceFSM::Home_Update, &TraceFSM::Home_Exit);
    RegisterState(State::Level, &TraceFSM::Level_Enter, nullptr, &TraceFSM::Level_Exit);
    RegisterState(
        State::Sandbox,
        [this] {
          Note("Sandbox_Enter");
          if (onSandboxEnter) onSandboxEnter();
        },
        {}, [this] { Note("Sandbox_Exit"); });
  }

 private:
  // Reads state() at the moment of the call, so an entry such as Level_Exit@Home shows that the
  // state had already switched when the exit handler ran.
  void Note(const std::string& what) { trace.push_back(what + "@" + ToString(state())); }
};

class InputFSM : public FSM<UserInputState> {
 public:
  std::vector<std::string> entered;

 protected:
  void BindStates() override {
    RegisterState(UserInputState::Active, [this] { entered.push_back("Active"); });
    RegisterState(UserInputState::Began, [this] { entered.push_back("Began"); });
  }
};

// Overrides the request as NavigationFSM does, and keeps the numeric form visible.
class OverridingFSM : public FSM<TutorialState> {
 public:
  using FSM<TutorialState>::ChangeState;
  std::vector<TutorialState> requests;
  // Declaring this override hides the base's other ChangeState overloads, so the using-declaration
  // above is needed for calls with a number. The qualified call below runs the base version and
  // does not come back here.
  void ChangeState(TutorialState state) override {
    requests.push_back(state);
    FSM<TutorialState>::ChangeState(state);
  }
};

class FSMTest : public ::testing::Test {
 protected:
  // The zero-length tick gives the new component a first frame. It must enter no state, because
  // tests compare the whole trace without clearing it first.
  void SetUp() override {
    object = world.scene.CreateObject("Navigation");
    machine = object->AddComponent<TraceFSM>();
    world.scene.Tick(0.0f);
  }

  // The change_state events the engine service received, as "name from>to".
  std::vector<std::string> Changes() const {
    std::vector<std::string> out;
    for (const auto& r : world.Records("engine.jsonl"))
      out.push_back(r["event"].get<std::string>() + " " + r["params"]["from"].get<std::string>() + ">" +
                    r["params"]["to"].get<std::string>());
    return out;
  }

  // Declared before world, so it is constructed first and destroyed last and captures for the
  // whole life of the scene.
  eng::LogCapture log;
  AnalyticsScene world;
  eng::GameObject* object = nullptr;
  TraceFSM* machine = nullptr;
};

TEST_F(FSMTest, ReRequestingTheCurrentStateRunsNoHandlerButIsReported) {
  machine->reports = true;
  machine->setState(NavigationState::Home);
  machine->trace.clear();
  machine->setState(NavigationState::Home);
  EXPECT_THAT(machine->trace, IsEmpty());
  EXPECT_EQ(machine->state(), NavigationState::Home);
  EXPECT_THAT(Changes(), ElementsAre("Navigation.change_state Start>Home", "Navigation.change_state Home>Home"));
}

TEST_F(FSMTest, HandlersOfAChangeAlreadyReadTheNewState) {
  machine->setState(NavigationState::Level);
  machine->setState(NavigationState::Home);
  EXPECT_THAT(machine->trace, ElementsAre("Level_Enter@Level", "Level_Exit@Home", "Home_Enter@Home"));
}

// The machine counts as being in Start before any request, yet Start has not been entered. Merely
// comparing the old state with the new one would skip Start_Enter here.
TEST_F(FSMTest, TheFirstRequestEntersEvenStateZeroAndReportsZeroAsFrom) {
  machine->reports = true;
  machine->ChangeState(NavigationState::Start);
  EXPECT_THAT(machine->trace, ElementsAre("Start_Enter@Start"));
  EXPECT_THAT(Changes(), ElementsAre("Navigation.change_state Start>Start"));
}

TEST_F(FSMTest, NumbersArePositionsInTheEnum) {
  // The same number means a different state in each enum: position 3 is Home here and Active for
  // the input machine below.
  machine->ChangeState(3);
  EXPECT_EQ(machine->state(), NavigationState::Home);
  EXPECT_THAT(machine->trace, ElementsAre("Home_Enter@Home"));

  auto* input = world.scene.CreateObject("Touch")->AddComponent<InputFSM>();
  world.scene.Tick(0.0f);
  input->ChangeState(3);
  EXPECT_EQ(input->state(), UserInputState::Active);
  EXPECT_THAT(input->entered, ElementsAre("Active"));
}

TEST_F(FSMTest, NumbersAndThePropertyGoThroughTheOverriddenRequest) {
  auto* tutorial = world.scene.CreateObject("Tutorial")->AddComponent<OverridingFSM>();
  world.scene.Tick(0.0f);
  tutorial->ChangeState(2);
  tutorial->setState(TutorialState::Dormant);
  // 7 lies outside the enum and is refused before the override is reached, so requests holds two
  // entries, not three.
  tutorial->ChangeState(7);
  EXPECT_THAT(tutorial->requests, ElementsAre(TutorialState::FirstLevel, TutorialState::Dormant));
  EXPECT_EQ(tutorial->state(), TutorialState::Dormant);
}

TEST_F(FSMTest, ANumberOutsideTheEnumIsAnErrorAndRunsNothing) {
  machine->reports = true;
  machine->setState(NavigationState::Home);
  machine->trace.clear();
  // NavigationState has nine values at positions 0 to 8, so 9 is the first number past the end.
  // Clearing the log each round makes the count of 1 belong to that number alone.
  for (int bad : {9, -1, 1000}) {
    log.Clear();
    machine->ChangeState(bad);
    EXPECT_EQ(log.Count("is no state at position"), 1) << bad;
  }
  // A cast value goes in through the typed request and is refused with a message of its own.
  machine->ChangeState(static_cast<NavigationState>(42));
  EXPECT_TRUE(log.Contains("42 is not a state", eng::LogLevel::Error));
  EXPECT_THAT(machine->trace, IsEmpty());
  EXPECT_EQ(machine->state(), NavigationState::Home);
  EXPECT_THAT(Changes(), ElementsAre("Navigation.change_state Start>Home"));
}

TEST_F(FSMTest, NoEventIsSentWhenTheMachineDoesNotReport) {
  machine->setState(NavigationState::Level);
  machine->setState(NavigationState::Home);
  machine->setState(NavigationState::Home);
  machine->ChangeState(2);
  EXPECT_THAT(world.Records("engine.jsonl"), IsEmpty());
  EXPECT_FALSE(log.Contains("change_state"));
}

TEST_F(FSMTest, AChangeRequestedByAnEnterHandlerCompletesInsideTheFirstRequest) {
  machine->reports = true;
  machine->onSandboxEnter = [this] {
    machine->setState(NavigationState::Level);
    machine->trace.push_back("nested request returned");
  };
  machine->setState(NavigationState::Sandbox);
  machine->trace.push_back("outer request returned");
  // The hook's request for Level runs Sandbox_Exit and Level_Enter to the end before it returns,
  // and only then does the outer request return. Code after such a nested request already finds
  // the machine in the new state.
  EXPECT_THAT(machine->trace, ElementsAre("Sandbox_Enter@Sandbox", "Sandbox_Exit@Level", "Level_Enter@Level",
                                          "nested request returned", "outer request returned"));
  EXPECT_EQ(machine->state(), NavigationState::Level);
  // The outer change comes first, so its event has to be sent before the enter handler runs.
  EXPECT_THAT(Changes(),
              ElementsAre("Navigation.change_state Start>Sandbox", "Navigation.change_state Sandbox>Level"));
}

TEST_F(FSMTest, AChangeRequestedByAnExitHandlerWinsAndTheOldStateExitsOnce) {
  machine->setState(NavigationState::Level);
  machine->onLevelExit = [this] {
    machine->onLevelExit = nullptr;
    machine->setState(NavigationState::Sandbox);
  };
  machine->setState(NavigationState::Home);
  // Leaving Level for Home calls Level_Exit, whose hook asks for Sandbox. The inner request does
  // not exit Level a second time, and the outer one gives up afterwards, so Home gets neither an
  // enter nor an exit.
  EXPECT_THAT(machine->trace, ElementsAre("Level_Enter@Level", "Level_Exit@Home", "Sandbox_Enter@Sandbox"));
  EXPECT_EQ(machine->state(), NavigationState::Sandbox);
  machine->trace.clear();
  machine->setState(NavigationState::Home);
  EXPECT_THAT(machine->trace, ElementsAre("Sandbox_Exit@Home", "Home_Enter@Home"));
}

TEST_F(FSMTest, TheCurrentStatesUpdateHandlerRunsEachFrameWhileTheObjectIsActive) {
  world.scene.Tick(0.016f);
  EXPECT_THAT(machine->trace, IsEmpty());
  machine->setState(NavigationState::Home);
  machine->trace.clear();
  world.scene.Tick(0.016f);
  world.scene.Tick(0.016f);
  EXPECT_THAT(machine->trace, ElementsAre("Home_Update@Home", "Home_Update@Home"));

  machine->trace.clear();
  object->SetActive(false);
  world.scene.Tick(0.016f);
  EXPECT_THAT(machine->trace, IsEmpty());

  object->SetActive(true);
  // Level was registered with nullptr for update, so a frame spent in it must pass without a call.
  machine->setState(NavigationState::Level);
  machine->trace.clear();
  world.scene.Tick(0.016f);
  EXPECT_THAT(machine->trace, IsEmpty());
}

TEST(StateNames, EveryEnumNamesItsValuesAndNothingElse) {
  EXPECT_EQ(EnumCount<NavigationState>(), 9);
  EXPECT_STREQ(ToString(NavigationState::Interact), "Interact");
  EXPECT_STREQ(ToString(SandboxPublishState::Save), "Save");
  EXPECT_EQ(EnumCount<SandboxPublishState>(), 13);
  EXPECT_STREQ(ToString(SandboxUIState::InfoEdit), "InfoEdit");
  EXPECT_EQ(EnumCount<SandboxUIState>(), 15);
  EXPECT_STREQ(ToString(FirstLevelTutorialState::FirstOrbited), "FirstOrbited");
  EXPECT_STREQ(ToString(BodyUIState::EditSelected), "EditSelected");
  EXPECT_STREQ(ToString(BodyPullState::Finishing), "Finishing");
  EXPECT_STREQ(ToString(TutorialState::FirstLevel), "FirstLevel");
  // For a value outside the enum, EnumName gives nullptr while ToString gives a printable text.
  EXPECT_EQ(EnumName(static_cast<TutorialState>(3)), nullptr);
  EXPECT_STREQ(ToString(static_cast<UserInputState>(4)), "Unknown");
}

}  // namespace
