/*
 * Exercises the object pool, the singleton lookup, the pausable time scale and the stopwatches
 * inside one small scene. The fixture registers a prefab whose component writes its lifecycle
 * hooks to a list, so the pool tests can compare the exact order of activation, enabling and
 * reclaiming. Failures are checked through captured log lines as well as return values. Time is
 * driven by hand, with fixed scene ticks or a replaced clock, so the numbers expected are exact.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "core/pool.h"
#include "core/stopwatch_manager.h"
#include "core/time_manager.h"
#include "reporting/analytics_manager.h"
#include "engine/log.h"
#include "engine/scene.h"

using eng::GameObject;
using eng::LogCapture;

namespace {
struct Counting : Behavior {
  std::vector<std::string>* calls = nullptr;
  // The pointer stays null until AddComponent has returned, so a hook that runs during the add
  // goes unrecorded instead of crashing.
  void OnActivate() override { if (calls) calls->push_back("OnActivate"); }
  void OnReclaim() override { if (calls) calls->push_back("OnReclaim"); }
  void OnEnable() override {
    if (calls) calls->push_back("OnEnable");
    Behavior::OnEnable();
  }
};

struct Manager : Singleton<Manager> {
  int awakened = 0;
  void AwakeSingleton() override { ++awakened; }
};

// Lets the prefab builder, a lambda without captures, reach the list of the running test; SetUp
// points it there anew for each one.
std::vector<std::string>* g_calls = nullptr;

class CoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene.MakeCurrent();
    g_calls = &calls;
    scene.RegisterPrefab("Prefabs/Thing", [](eng::Scene& s) {
      GameObject* o = s.CreateObject("Thing");
      o->AddComponent<Counting>()->calls = g_calls;
      return o;
    });
    pool = scene.CreateObject("Pool")->AddComponent<Pool>();
  }
  eng::Scene scene;
  Pool* pool = nullptr;
  std::vector<std::string> calls;
};
}  // namespace

// Toggling an object that was not reclaimed in between enables it again but does not repeat
// OnActivate.
TEST_F(CoreTest, BehaviorActivatesOncePerActivation) {
  GameObject* o = scene.CreateObject("o");
  auto* c = o->AddComponent<Counting>();
  c->calls = &calls;
  calls.clear();
  o->SetActive(false);
  o->SetActive(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"OnEnable"}));
  EXPECT_FALSE(c->dirty);
}

TEST_F(CoreTest, FirstSpawnBuildsTheSubpoolAndHandsOutOneCopy) {
  ASSERT_EQ(Pool::instance(), pool);
  GameObject* obj = pool->Spawn("Thing");
  ASSERT_NE(obj, nullptr);
  Subpool* sub = pool->subpool("Thing");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->gameObject().name(), "ThingPool");
  EXPECT_EQ(sub->gameObject().parent(), &pool->gameObject());
  ASSERT_NE(sub->templateObject, nullptr);
  EXPECT_EQ(sub->templateObject->name(), "Thing");
  EXPECT_FALSE(sub->templateObject->activeSelf());
  // Neither the template nor the copy already handed out counts towards the size.
  EXPECT_EQ(sub->size(), 0);
  EXPECT_FALSE(obj->activeSelf());
  EXPECT_EQ(obj->parent(), nullptr);
  // The copy is handed out inactive, so no OnEnable appears, and building the template adds no
  // entry of its own.
  EXPECT_EQ(calls, (std::vector<std::string>{"OnActivate"}));
}

TEST_F(CoreTest, ReclaimedObjectsComeBackLastInFirstOut) {
  GameObject* a = pool->Spawn("Thing");
  GameObject* b = pool->Spawn("Thing");
  calls.clear();
  EXPECT_TRUE(pool->Reclaim("Thing", a));
  EXPECT_TRUE(pool->Reclaim("Thing", b));
  EXPECT_EQ(pool->Spawn("Thing"), b);
  EXPECT_EQ(pool->Spawn("Thing"), a);
  EXPECT_EQ(calls, (std::vector<std::string>{"OnReclaim", "OnReclaim", "OnActivate", "OnActivate"}));
}

TEST_F(CoreTest, HandedOutThreeTimesActivatesThreeTimesBeforeEnable) {
  GameObject* parent = scene.CreateObject("parent");
  for (int i = 0; i < 3; ++i) {
    GameObject* o = pool->SpawnAndAttach("Thing", parent, true);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->parent(), parent);
    // Reclaiming inside the loop makes the rounds repeat the full cycle, giving nine entries in
    // all; enabling must not add a second OnActivate.
    pool->Reclaim("Thing", o);
  }
  std::vector<std::string> expected;
  for (int i = 0; i < 3; ++i) expected.insert(expected.end(), {"OnActivate", "OnEnable", "OnReclaim"});
  EXPECT_EQ(calls, expected);
}

TEST_F(CoreTest, SpawnAndAttachInactiveHasAlreadyActivated) {
  GameObject* o = pool->SpawnAndAttach("Thing", scene.CreateObject("p"), false);
  EXPECT_FALSE(o->activeSelf());
  EXPECT_EQ(calls, (std::vector<std::string>{"OnActivate"}));
  EXPECT_EQ(o->localScale(), eng::Vec3(1, 1, 1));
}

TEST_F(CoreTest, PoolFailuresAreLoggedAndLeaveNothingBehind) {
  LogCapture log;
  EXPECT_FALSE(pool->Reclaim("Never", scene.CreateObject("x")));
  EXPECT_TRUE(log.Contains("Could not reclaim object of type Never \u2013 no subpool exists.", eng::LogLevel::Error));
  EXPECT_EQ(pool->Spawn("Missing"), nullptr);
  EXPECT_TRUE(log.Contains("Could not instantiate resource of type: Missing. Exception:", eng::LogLevel::Error));
  EXPECT_EQ(pool->subpool("Missing"), nullptr);
  // Creates the subpool first, so that the null object is refused by the subpool itself and not by
  // the missing-subpool check above.
  pool->Spawn("Thing");
  EXPECT_FALSE(pool->Reclaim("Thing", nullptr));
  EXPECT_TRUE(log.Contains("Object to reclaim was null."));
  EXPECT_TRUE(log.Contains("Subpool could not reclaim object of type Thing."));
}

TEST_F(CoreTest, SingletonIsFoundOnceAndSearchedAgainAfterDestruction) {
  LogCapture log;
  EXPECT_EQ(TimeManager::instance(), nullptr);
  EXPECT_EQ(TimeManager::instance(), nullptr);
  // A failed lookup is not remembered: both calls search and both log.
  EXPECT_EQ(log.Count("An instance of type TimeManager is needed in the scene, but none was found."), 2);
  // Analytics may be left out of a scene on purpose; looking for them then is no error.
  EXPECT_EQ(TimeManager::find(), nullptr);
  EXPECT_EQ(AnalyticsManager::instance(), nullptr);
  EXPECT_EQ(log.Count("is needed in the scene"), 2);

  GameObject* first = scene.CreateObject("m1");
  auto* m1 = first->AddComponent<Manager>();
  EXPECT_EQ(Manager::instance(), m1);
  EXPECT_EQ(Manager::instance(), m1);
  EXPECT_EQ(m1->awakened, 1);
  auto* m2 = scene.CreateObject("m2")->AddComponent<Manager>();
  // With the cached instance destroyed, the next lookup must search again and find the second
  // manager, woken exactly once.
  scene.Destroy(first);
  EXPECT_EQ(Manager::instance(), m2);
  EXPECT_EQ(m2->awakened, 1);
}

TEST_F(CoreTest, PauseAndResumeEaseTheBodiesClock) {
  auto* tm = scene.CreateObject("time")->AddComponent<TimeManager>();
  scene.Tick(0.0f);
  tm->Pause();
  EXPECT_TRUE(tm->paused);
  EXPECT_GT(tm->timeScale(), 0.9f);  // still near its old speed
  // Thirty frames of 1/60 s give half a second, enough for the ease down to 0.02.
  for (int i = 0; i < 30; ++i) scene.Tick(1.0f / 60.0f);
  EXPECT_NEAR(tm->timeScale(), 0.02f, 1e-6);
  EXPECT_TRUE(tm->timeScaleNot1());

  struct Case { float speed, target, duration; };
  for (Case c : {Case{0.0f, 1.0f, 1.0f}, Case{2.0f, 2.0f, 2.0f}}) {
    // Back to the paused speed by hand, since the case before left the scale at its target.
    tm->setTimeScale(0.02f);
    tm->Resume(c.speed);
    EXPECT_FALSE(tm->paused);
    int frames = static_cast<int>(c.duration * 60.0f);
    // For a duration of 1 s this runs 54 of 60 frames, still short of the target; the 7 below make
    // 61, one frame past the end to absorb rounding.
    for (int i = 0; i < frames - 6; ++i) scene.Tick(1.0f / 60.0f);
    EXPECT_LT(tm->timeScale(), c.target);
    EXPECT_TRUE(tm->timeScaleNot1());
    for (int i = 0; i < 7; ++i) scene.Tick(1.0f / 60.0f);
    EXPECT_NEAR(tm->timeScale(), c.target, 1e-6);
  }
}

TEST_F(CoreTest, StopwatchesMeasureWholeMillisecondsAndReportMissingTags) {
  auto* sw = scene.CreateObject("sw")->AddComponent<StopwatchManager>();
  auto now = std::chrono::steady_clock::time_point{};
  // Captured by reference, so adding to the local value moves the stopwatch's time.
  sw->setClock([&] { return now; });
  LogCapture log;
  EXPECT_EQ(sw->EndTag("sandbox"), -1);
  sw->StartTag("x");
  now += std::chrono::milliseconds(50);
  sw->StartTag("x");  // restarts
  now += std::chrono::microseconds(12900);
  // 12.9 ms is cut to 12; without the restart it would be 62. Ending the tag also removes it, so
  // the next call reports -1 and logs the second exception.
  EXPECT_EQ(sw->EndTag("x"), 12);
  EXPECT_EQ(sw->EndTag("x"), -1);
  EXPECT_EQ(log.Count("StopwatchManager: EndTag threw exception: "), 2);
}
