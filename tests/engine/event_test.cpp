// Events raised while their handlers change them: the game's components subscribe, unsubscribe and
// even destroy what raised the event from inside a handler.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/event.h"

namespace {

// Handlers that unsubscribe another, subscribe a new one or raise again while an event runs: the
// removed one is not called, the added one is first called once that raise is over, and a nested
// raise calls each handler that was there before once more.
TEST(Event, HandlersChangedDuringARaiseTakeEffectAsTheyShould) {
  eng::Event<int> event;
  std::string calls;
  int a = 0, b = 0, c = 0, d = 0;
  event.Add(&a, [&](int n) {
    calls += "a" + std::to_string(n);
    if (n == 1) event.Remove(&b);
    if (n == 1) event.Add(&d, [&](int m) { calls += "d" + std::to_string(m); });
  });
  event.Add(&b, [&](int n) { calls += "b" + std::to_string(n); });
  event.Add(&c, [&](int n) {
    calls += "c" + std::to_string(n);
    if (n == 1) event.Invoke(2);
  });
  EXPECT_EQ(event.size(), 3u);
  event.Invoke(1);
  EXPECT_EQ(calls, "a1c1a2c2");
  EXPECT_TRUE(event.Has(&d));
  EXPECT_FALSE(event.Has(&b));
  EXPECT_EQ(event.size(), 3u);
  calls.clear();
  event.Invoke(3);
  EXPECT_EQ(calls, "a3c3d3");

  // A handler that takes itself off runs to its end and is not called again.
  calls.clear();
  event.Add(&b, [&](int n) {
    event.Remove(&b);
    calls += "b" + std::to_string(n);
  });
  event.Invoke(4);
  event.Invoke(5);
  EXPECT_EQ(calls, "a4c4d4b4a5c5d5");

  // Cleared during a raise: nothing more is called, in it or after it.
  calls.clear();
  eng::Event<> cleared;
  cleared.Add(&a, [&] {
    calls += "a";
    cleared.Clear();
  });
  cleared.Add(&b, [&] { calls += "b"; });
  cleared.Invoke();
  cleared.Invoke();
  EXPECT_EQ(calls, "a");
  EXPECT_EQ(cleared.size(), 0u);
}

// The owner of an event destroyed by one of its handlers (a body gone when it is told to go): the
// raise stops there, without touching the event again (the sanitizers see any touch).
TEST(Event, AnEventDestroyedByItsHandlerEndsItsRaise) {
  struct Owner {
    eng::Event<> gone;
  };
  auto owner = std::make_unique<Owner>();
  int after = 0, outerAfter = 0, depth = 0;
  owner->gone.Add(&after, [&] {
    if (depth++ == 0) {
      owner->gone.Invoke();  // the destroy comes in a nested raise
      return;
    }
    owner.reset();
  });
  owner->gone.Add(&outerAfter, [&] { ++outerAfter; });
  owner->gone.Invoke();
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(outerAfter, 0);
}

// A copy has the handlers of the event, and raising one leaves the other alone.
TEST(Event, ACopyRaisesTheSameHandlers) {
  eng::Event<> event;
  int calls = 0, owner = 0;
  event.Add(&owner, [&] { ++calls; });
  eng::Event<> copy = event;
  copy.Invoke();
  event.Remove(&owner);
  event.Invoke();
  copy.Invoke();
  EXPECT_EQ(calls, 2);
}

}  // namespace
