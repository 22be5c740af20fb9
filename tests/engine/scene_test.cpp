/*
 * Runs small scenes frame by frame and checks what their objects, bodies and clocks do. In the
 * scene tests, components append "tag.Hook" to one shared list through a global pointer, which the
 * fixture sets before a test and takes away after it; a test ticks the scene, compares the list
 * and clears it before the next step. The physics and clock tests build a scene of their own
 * without that list, and compare positions, velocities, contacts and times with values worked out
 * by hand.
 */
#include "engine/clock.h"
#include "engine/physics.h"
#include "engine/scene.h"

#include <box2d/box2d.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace eng;

namespace {
// Null outside the fixture's tests, so every component checks it before it writes.
std::vector<std::string>* g_calls = nullptr;

// Overrides each hook and logs it under its tag, which shows the order of a whole life from Awake
// to OnDestroy.
struct Recorder : Component {
  std::string tag;
  explicit Recorder(std::string t) : tag(std::move(t)) {}
  void Log(const char* hook) {
    if (g_calls) g_calls->push_back(tag + "." + hook);
  }
  void Awake() override { Log("Awake"); }
  void OnEnable() override { Log("OnEnable"); }
  void Start() override { Log("Start"); }
  void Update() override { Log("Update"); }
  void FixedUpdate() override { Log("FixedUpdate"); }
  void LateUpdate() override { Log("LateUpdate"); }
  void OnDisable() override { Log("OnDisable"); }
  void OnDestroy() override { Log("OnDestroy"); }
};

// Only a frame hook, with what it does set by the test.
struct OnUpdate : Component {
  std::string tag;
  std::function<void()> action;
  explicit OnUpdate(std::string t, std::function<void()> a = {}) : tag(std::move(t)), action(std::move(a)) {}
  void Update() override {
    if (g_calls) g_calls->push_back(tag + ".Update");
    // The action may be left out, and calling an empty std::function throws.
    if (action) action();
  }
  // The copy's tag gets an apostrophe, so that "h'" can be told from "h" in the calls. The action
  // is not handed on.
  Component* CloneOnto(GameObject& target) const override { return target.AddComponent<OnUpdate>(tag + "'"); }
};
// A late hook from a base class and an update hook of its own.
struct LateBase : Component {
  std::string tag;
  explicit LateBase(std::string t) : tag(std::move(t)) {}
  void LateUpdate() override {
    if (g_calls) g_calls->push_back(tag + ".LateUpdate");
  }
};
// One component that takes part in two passes, with LateUpdate coming only from its base.
struct LateAndUpdate : LateBase {
  using LateBase::LateBase;
  void Update() override {
    if (g_calls) g_calls->push_back(tag + ".Update");
  }
};
// No per-frame hook at all.
struct Quiet : Component {};

class SceneTest : public ::testing::Test {
 protected:
  void SetUp() override { g_calls = &calls; }
  // Runs before the fixture's members are destroyed, so a hook called while the scene goes away
  // finds null and records nothing.
  void TearDown() override { g_calls = nullptr; }
  std::vector<std::string> calls;
  Scene scene;
};
}  // namespace

TEST_F(SceneTest, HooksRunInEngineOrder) {
  GameObject* o = scene.CreateObject("o");
  o->AddComponent<Recorder>("a");
  // On an active object both hooks run inside AddComponent, before any tick.
  EXPECT_EQ(calls, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
  calls.clear();
  // 0.02 is exactly one fixed step, so each hook of the frame appears once. Start comes first,
  // having waited for this tick.
  scene.Tick(0.02f);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
  calls.clear();
  scene.Destroy(o);
  // Both are called by Destroy itself, not by the next tick.
  EXPECT_EQ(calls, (std::vector<std::string>{"a.OnDisable", "a.OnDestroy"}));
}

TEST_F(SceneTest, FrameHooksFollowSceneOrderWhateverOrderComponentsCameIn) {
  GameObject* a = scene.CreateObject("a");
  GameObject* b = scene.CreateObject("b");
  b->AddComponent<OnUpdate>("b1");
  a->AddComponent<OnUpdate>("a1");
  // A component without frame hooks between two that have them must not disturb the order.
  a->AddComponent<Quiet>();
  b->AddComponent<LateAndUpdate>("b2");
  a->AddComponent<LateAndUpdate>("a2");  // added last, to the older object
  scene.Tick(0.0f);
  calls.clear();
  scene.Tick(0.0f);
  // Object a was created first, so its components go before those of b, and within an object the
  // one added first goes first. All updates come before the first late update.
  EXPECT_EQ(calls, (std::vector<std::string>{"a1.Update", "a2.Update", "b1.Update", "b2.Update", "a2.LateUpdate",
                                             "b2.LateUpdate"}));
}

TEST_F(SceneTest, HooksSeeTheSceneAsItWasWhenTheirPassBegan) {
  // Created first so that its action runs before the others have had their turn; only then could
  // its changes reach them within the same pass.
  GameObject* first = scene.CreateObject("first");
  GameObject* sleeper = scene.CreateObject("sleeper");
  GameObject* doomed = scene.CreateObject("doomed");
  sleeper->AddComponent<OnUpdate>("sleeper");
  doomed->AddComponent<OnUpdate>("doomed");
  sleeper->SetActive(false);
  bool once = false;
  first->AddComponent<OnUpdate>("first", [&] {
    // The second tick runs this action again, when doomed has already been destroyed and "late"
    // must not be added twice.
    if (once) return;
    once = true;
    sleeper->SetActive(true);               // woken during the pass: runs from the next one
    scene.Destroy(doomed);                  // destroyed during the pass: never runs again
    first->AddComponent<OnUpdate>("late");  // added during the pass: starts next frame
  });
  scene.Tick(0.0f);
  EXPECT_EQ(calls, (std::vector<std::string>{"first.Update"}));
  calls.clear();
  scene.Tick(0.0f);
  // "late" was added last but belongs to the first object, so it runs before the sleeper.
  EXPECT_EQ(calls, (std::vector<std::string>{"first.Update", "late.Update", "sleeper.Update"}));
}

TEST_F(SceneTest, FrameHooksFollowActivationThroughParentsCopiesAndDestruction) {
  GameObject* on = scene.CreateObject("on");
  GameObject* off = scene.CreateObject("off");
  off->SetActive(false);
  GameObject* child = scene.CreateObject("child", on);
  child->AddComponent<OnUpdate>("c");
  GameObject* hidden = scene.CreateObject("hidden");
  hidden->AddComponent<OnUpdate>("h");
  hidden->SetActive(false);
  // Runs one frame and returns a copy of its calls alone. The zero time step leaves out fixed
  // steps.
  auto updates = [&] {
    calls.clear();
    scene.Tick(0.0f);
    return calls;
  };
  using Calls = std::vector<std::string>;
  EXPECT_EQ(updates(), Calls{"c.Update"});
  // Moving under an inactive parent must stop the child's updates, although nobody called
  // SetActive on the child.
  child->SetParent(off);
  EXPECT_EQ(updates(), Calls{});
  child->SetParent(nullptr);
  EXPECT_EQ(updates(), Calls{"c.Update"});
  // Back under "on", so that switching the parent off and on is what stops and restarts the child.
  child->SetParent(on);
  on->SetActive(false);
  EXPECT_EQ(updates(), Calls{});
  on->SetActive(true);
  EXPECT_EQ(updates(), Calls{"c.Update"});
  GameObject* copy = scene.Instantiate(*hidden);  // copies keep the original's own flag
  EXPECT_EQ(updates(), (Calls{"c.Update"}));
  copy->SetActive(true);
  EXPECT_EQ(updates(), (Calls{"c.Update", "h'.Update"}));
  // The child goes with its parent, and the original "hidden" is still inactive, so no updates are
  // left.
  scene.Destroy(on);
  scene.Destroy(copy);
  EXPECT_EQ(updates(), Calls{});
  // Objects made after the destroyed ones were freed take their places in the scene's tables.
  for (int i = 0; i < 3; ++i) scene.CreateObject("new")->AddComponent<OnUpdate>("n" + std::to_string(i));
  scene.CreateObject("sleeping")->SetActive(false);
  EXPECT_EQ(updates(), (Calls{"n0.Update", "n1.Update", "n2.Update"}));
}

TEST_F(SceneTest, InactiveObjectsWaitForActivationAndChildrenFollowParents) {
  GameObject* parent = scene.CreateObject("parent");
  parent->SetActive(false);
  GameObject* child = scene.CreateObject("child", parent);
  child->AddComponent<Recorder>("c");
  scene.Tick(0.02f);
  // Not even Awake has run: under an inactive parent it waits for the first activation.
  EXPECT_TRUE(calls.empty());
  parent->SetActive(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
  calls.clear();
  parent->SetActive(false);
  EXPECT_EQ(calls, (std::vector<std::string>{"c.OnDisable"}));
  EXPECT_FALSE(child->activeInHierarchy());
  // The child's own flag stays set when a parent goes inactive; only the combined state turns
  // false.
  EXPECT_TRUE(child->activeSelf());
}

TEST_F(SceneTest, DestroyedObjectsReadAsNullThroughRefs) {
  GameObject* o = scene.CreateObject("o");
  auto* r = o->AddComponent<Recorder>("a");
  Ref<Recorder> ref(r);
  Ref<GameObject> objRef(o);
  EXPECT_TRUE(ref);
  scene.Destroy(o);
  // The refs turn null at Destroy, before the object's memory is freed.
  EXPECT_FALSE(ref);
  EXPECT_FALSE(objRef);
  scene.Tick(0.02f);  // frees the object; the refs stay null
  EXPECT_EQ(ref.get(), nullptr);
}

TEST_F(SceneTest, FixedStepsFollowTheAccumulatorWithACap) {
  GameObject* o = scene.CreateObject("o");
  o->AddComponent<Recorder>("a");
  // Gets Start out of the way without adding time to the accumulator.
  scene.Tick(0.0f);
  calls.clear();
  auto fixedCount = [&] { return std::count(calls.begin(), calls.end(), "a.FixedUpdate"); };
  scene.Tick(0.05f);  // two steps, 0.01 carried
  EXPECT_EQ(fixedCount(), 2);
  calls.clear();
  scene.Tick(0.01f);  // carried 0.01 + 0.01 = one step
  EXPECT_EQ(fixedCount(), 1);
  calls.clear();
  scene.Tick(10.0f);  // a stall: capped
  // Ten seconds would be 500 steps of 0.02. The limit is read from the scene, so the test holds if
  // it is changed.
  EXPECT_EQ(fixedCount(), scene.time().maxFixedStepsPerFrame);
  calls.clear();
  // Time is scaled before it is added up: 0.1 would give five steps at scale 1 and gives none at
  // 0.
  scene.time().timeScale = 0.0f;
  scene.Tick(0.1f);
  EXPECT_EQ(fixedCount(), 0);
}

TEST_F(SceneTest, TransformsComposeThroughParents) {
  GameObject* parent = scene.CreateObject("p");
  parent->setLocalPosition({1, 2, 0});
  parent->setLocalScale({2, 2, 1});
  parent->setLocalRotation(90);
  GameObject* child = scene.CreateObject("c", parent);
  child->setLocalPosition({1, 0, 0});
  // Scale comes first, then rotation, then position: (1, 0) doubles to (2, 0), turns by 90 degrees
  // to (0, 2) and moves by (1, 2) to (1, 4).
  Vec3 w = child->position();
  EXPECT_NEAR(w.x, 1.0f, 1e-5);
  EXPECT_NEAR(w.y, 4.0f, 1e-5);
  // With true the child keeps its place in the world, so its local values take over what the
  // parent gave it: y becomes 4 and the scale 2.
  child->SetParent(nullptr, true);
  EXPECT_NEAR(child->localPosition().y, 4.0f, 1e-5);
  EXPECT_NEAR(child->localScale().x, 2.0f, 1e-5);
}

TEST_F(SceneTest, InstantiateRebuildsPrefabsWithoutRunningHooksOnInactiveCopies) {
  scene.RegisterPrefab("Prefabs/Thing", [](Scene& s) {
    GameObject* o = s.CreateObject("Thing");
    o->AddComponent<Recorder>("t");
    s.CreateObject("Child", o);
    return o;
  });
  std::string error;
  // An unknown path gives null, with the path named in the error.
  EXPECT_EQ(scene.LoadPrefab("Prefabs/Missing", &error), nullptr);
  EXPECT_NE(error.find("Prefabs/Missing"), std::string::npos);
  GameObject* templ = scene.LoadPrefab("Prefabs/Thing");
  ASSERT_NE(templ, nullptr);
  // Switched off before copying, because the copy takes over this flag and must then stay silent
  // until it is activated. The clear below drops what building the prefab logged.
  templ->SetActive(false);
  calls.clear();
  GameObject* copy = scene.Instantiate(*templ);
  ASSERT_NE(copy, nullptr);
  EXPECT_FALSE(copy->activeSelf());
  EXPECT_NE(copy->FindChild("Child"), nullptr);
  EXPECT_TRUE(calls.empty());
  copy->SetActive(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"t.Awake", "t.OnEnable"}));
}

namespace {
// Keeps one entry for each enter, so a contact reported twice would show up as a repeated name.
struct TriggerProbe : Component {
  std::vector<std::string> entered;
  void OnTriggerEnter(GameObject& other) override { entered.push_back(other.name()); }
};

GameObject* MakeBall(Scene& s, const char* name, Vec2 pos, bool kinematic, bool trigger, float radius) {
  GameObject* o = s.CreateObject(name);
  o->setLocalPosition({pos.x, pos.y, 0});
  auto* rb = o->AddComponent<RigidBody2D>();
  rb->setKinematic(kinematic);
  // With mass 1, a force or an impulse has the same number as the acceleration or the change of
  // velocity it causes.
  rb->setMass(1.0f);
  auto* c = o->AddComponent<CircleCollider2D>();
  c->setRadius(radius);
  c->setTrigger(trigger);
  o->AddComponent<TriggerProbe>();
  return o;
}
}  // namespace

TEST(Physics, UnitForceForOneStepGivesTheExpectedVelocity) {
  Scene scene;
  GameObject* o = MakeBall(scene, "b", {0, 0}, false, false, 0.1f);
  auto* rb = o->GetComponent<RigidBody2D>();
  rb->AddForce({1, 0}, ForceMode::Force);
  scene.Tick(0.02f);
  // Force over mass times the step: 1 / 1 * 0.02.
  EXPECT_NEAR(rb->velocity().x, 0.02f, 1e-6);
  rb->AddForce({0, 2}, ForceMode::Impulse);
  // An impulse changes the velocity at once, without a tick. That it is exactly 2 after an earlier
  // step also shows that no gravity pulled on the ball.
  EXPECT_NEAR(rb->velocity().y, 2.0f, 1e-6);
}

TEST(Physics, TimeScaleSourceScalesAndFreezesMotion) {
  Scene scene;
  GameObject* o = MakeBall(scene, "b", {0, 0}, false, false, 0.1f);
  auto* rb = o->GetComponent<RigidBody2D>();
  float scale = 0.5f;
  // Captures by reference, so setting scale to 0 further down takes effect without a new source.
  PhysicsWorld::Of(scene).setTimeScaleSource([&] { return scale; });
  rb->setVelocity({1, 0});
  scene.Tick(0.02f);
  // Speed 1 for 0.02 seconds at half scale makes 0.01.
  EXPECT_NEAR(rb->position().x, 0.01f, 1e-6);
  EXPECT_NEAR(o->position().x, 0.01f, 1e-6);  // the object follows the body after the step
  scale = 0.0f;
  scene.Tick(0.02f);
  EXPECT_NEAR(rb->position().x, 0.01f, 1e-6);
}

TEST(Physics, TriggerContactsReachBothSidesAfterTheStep) {
  Scene scene;
  GameObject* hole = MakeBall(scene, "hole", {0, 0}, true, true, 0.5f);
  GameObject* planet = MakeBall(scene, "planet", {1.0f, 0}, false, false, 0.1f);
  planet->GetComponent<RigidBody2D>()->setVelocity({-10, 0});
  // The planet moves 0.2 a step, from 1.0 to about -1.0, and so crosses the whole hole. They touch
  // within 0.6, the sum of the radii, for several steps, yet each side must hear of it once.
  for (int i = 0; i < 10; ++i) scene.Tick(0.02f);
  EXPECT_EQ(hole->GetComponent<TriggerProbe>()->entered, std::vector<std::string>{"planet"});
  EXPECT_EQ(planet->GetComponent<TriggerProbe>()->entered, std::vector<std::string>{"hole"});
}

TEST(Physics, DisabledCollidersAndUnsimulatedBodiesMakeNoContacts) {
  Scene scene;
  GameObject* hole = MakeBall(scene, "hole", {0, 0}, true, true, 0.5f);
  GameObject* a = MakeBall(scene, "a", {0.2f, 0}, false, false, 0.1f);
  a->GetComponent<CircleCollider2D>()->setEnabled(false);
  GameObject* b = MakeBall(scene, "b", {-0.2f, 0}, false, false, 0.1f);
  b->GetComponent<RigidBody2D>()->setSimulated(false);
  scene.Tick(0.02f);
  EXPECT_TRUE(hole->GetComponent<TriggerProbe>()->entered.empty());
  // The ball has been inside the hole all along, so switching its collider on must report an enter
  // without any movement.
  a->GetComponent<CircleCollider2D>()->setEnabled(true);
  scene.Tick(0.02f);
  EXPECT_EQ(hole->GetComponent<TriggerProbe>()->entered, std::vector<std::string>{"a"});
  // 0.45 lies within the hole's radius of 0.5 but beyond ball a, which ends at 0.3.
  auto hits = PhysicsWorld::Of(scene).OverlapPoint({0.45f, 0});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(&hits[0]->gameObject(), hole);
}

TEST(Physics, StepsReadNoClock) {
  // Box2D's own timer would put the time of every step and island into its profile; the engine's
  // replacement reads no clock, so the profile stays 0 however long the step took.
  Scene scene;
  // Balls 0.3 apart with a radius of 0.1 never touch, so each is an island of its own and the
  // solver has plenty to do.
  for (int i = 0; i < 200; ++i) MakeBall(scene, "ball", {0.3f * static_cast<float>(i), 0}, false, false, 0.1f);
  for (int i = 0; i < 5; ++i) scene.Tick(0.02f);
  const b2Profile& profile = PhysicsWorld::Of(scene).world().GetProfile();
  EXPECT_EQ(profile.step, 0.0f);
  EXPECT_EQ(profile.solve, 0.0f);
  EXPECT_EQ(profile.solveVelocity, 0.0f);
}

TEST(Physics, ColliderFollowsObjectScale) {
  Scene scene;
  GameObject* o = MakeBall(scene, "b", {0, 0}, true, true, 0.5f);
  o->setLocalScale({0.2f, 0.2f, 1});
  EXPECT_NEAR(o->GetComponent<CircleCollider2D>()->worldRadius(), 0.1f, 1e-6);
  scene.Tick(0.02f);
  // 0.3 would be inside the unscaled radius of 0.5 but is outside the scaled one, 0.5 * 0.2 = 0.1.
  // So the shape in the physics world must have shrunk too, not just the number reported.
  EXPECT_TRUE(PhysicsWorld::Of(scene).OverlapPoint({0.3f, 0}).empty());
}

TEST(Clocks, EffectiveScaleFollowsParentsAndTimelinesFollowTheirClock) {
  Scene scene;
  Clocks& clocks = Clocks::Of(scene);
  GlobalClock& root = clocks.Get("Root");
  GlobalClock& bodies = clocks.Get("Bodies");
  bodies.setParent(&root);
  root.setLocalTimeScale(0.5f);
  bodies.ComputeTimeScale();
  bodies.setLocalTimeScale(0.5f);
  // A clock's scale is multiplied by that of its parent: 0.5 * 0.5.
  EXPECT_FLOAT_EQ(bodies.timeScale(), 0.25f);
  GameObject* o = scene.CreateObject("o");
  // The timeline is given no clock here, yet follows Bodies: Root alone would make it 0.5.
  auto* t = o->AddComponent<Timeline>();
  EXPECT_FLOAT_EQ(t->timeScale(), 0.25f);
  scene.Tick(0.0f);
  scene.Tick(1.0f);
  // One second at a scale of 0.25; the tick of zero before it adds nothing.
  EXPECT_NEAR(t->time(), 0.25f, 1e-6);
  int undone = 0;
  t->Do([] {}, [&] { ++undone; });
  // Do leaves one occurrence behind, which stays on record until Reset empties the list.
  EXPECT_EQ(t->occurrences(), 1u);
  t->Reset();
  EXPECT_EQ(t->occurrences(), 0u);
}
