/*
 * Ticks a TweenRunner by hand and checks what single tweens and delayed calls write, when they
 * call back and what their handles report. The fixture gives each test a fresh runner and value,
 * and its Frames() advances time in steps of 0.125 s, so four frames are half a second. A tween is
 * set up through the handle it returns and changes its target only through its setter. The later
 * tests change the runner from inside its own callbacks, where the order of the tweens within one
 * tick matters.
 */
#include "engine/tween.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/log.h"
#include "tests/tween/tween_fixture.h"

using eng::Ease;
using eng::LoopType;
using eng::TweenHandle;

namespace {

using tween_test::kFrame;
using TweenTest = tween_test::TweenFixture;

TEST_F(TweenTest, FloatTweenEndsExactlyAtItsDurationAndCallsBackOnce) {
  // 1 -> 0.02 is a pair where a + (b - a) * 1 misses b in float arithmetic.
  value = 1.0f;
  int completions = 0;
  // Declared before the tween is made because the callback captures it by reference; it is
  // assigned by the time a tick runs the callback.
  TweenHandle h;
  h = FloatTo(0.02f, 0.5f).OnComplete([&] {
    ++completions;
    EXPECT_FALSE(h.IsActive());
    h.Complete();  // already over: no second call
  });
  EXPECT_EQ(h.duration(), 0.5f);

  Frames(2);  // halfway, with the default out-quad easing
  // Out-quad at half time has covered 0.75 of the way, so the value is 1 - 0.98 * 0.75 = 0.265.
  EXPECT_NEAR(value, 1.0f + (0.02f - 1.0f) * 0.75f, 1e-6f);
  EXPECT_EQ(h.elapsed(), 0.25f);
  EXPECT_TRUE(h.IsActive());

  Frames(2);
  EXPECT_EQ(value, 0.02f);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(h.IsActive());
  EXPECT_EQ(runner.activeCount(), 0);

  Frames(3);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(value, 0.02f);
}

TEST_F(TweenTest, StartValueIsReadWhenTheTweenStartsNotWhenItIsCreated) {
  value = 0.0f;
  FloatTo(1.0f, 1.0f).SetEase(Ease::Linear).SetDelay(0.25f);
  value = 0.5f;  // changed after creation
  Frames(1);
  EXPECT_EQ(value, 0.5f);  // still waiting
  value = 0.6f;            // changed during the delay
  Frames(1);               // delay over exactly; starts from 0.6 at time 0
  EXPECT_EQ(value, 0.6f);
  // Linear from 0.6 to 1, half way: 0.6 + 0.4 * 0.5 = 0.8. A start read at creation would give 0.5
  // and one read before the delay 0.75.
  Frames(4);  // 0.5 s into the tween
  EXPECT_NEAR(value, 0.8f, 1e-6f);
}

TEST_F(TweenTest, TimeLeftOverPastTheDelayIsCarriedIntoTheTween) {
  FloatTo(1.0f, 1.0f).SetEase(Ease::Linear).SetDelay(0.1f);
  // One tick spans the delay and the start: 0.35 - 0.1 leaves 0.25 s of the 1 s tween.
  runner.Tick(0.35f, 0.35f);
  EXPECT_NEAR(value, 0.25f, 1e-6f);
}

TEST_F(TweenTest, ScaledAndUnscaledTime) {
  float scaled = 0.0f, unscaled = 0.0f;
  bool realTimeCall = false, gameTimeCall = false;
  FloatTo(scaled, 1.0f, 0.5f);
  FloatTo(unscaled, 1.0f, 0.5f).SetUnscaled();
  runner.DelayedCall(0.25f, [&] { realTimeCall = true; });  // real time by default
  runner.DelayedCall(0.25f, [&] { gameTimeCall = true; }, false);

  // Four frames give 0.5 s of real time and none of game time, enough to finish the unscaled tween
  // and pass the 0.25 s real-time call.
  Frames(4, /*scaledDt=*/0.0f, /*unscaledDt=*/kFrame);  // the game's time is stopped
  EXPECT_EQ(scaled, 0.0f);
  EXPECT_EQ(unscaled, 1.0f);
  EXPECT_TRUE(realTimeCall);
  EXPECT_FALSE(gameTimeCall);

  Frames(2, kFrame, 0.0f);
  EXPECT_TRUE(gameTimeCall);
  EXPECT_GT(scaled, 0.0f);
}

TEST_F(TweenTest, YoyoGoesThereAndBackAndEndsExactlyAtTheStart) {
  value = 0.3f;
  int completions = 0;
  // The loop count is in single passes: two loops are one trip out and one back, 1 s in all, and
  // OnComplete waits for the last of them.
  FloatTo(1.1f, 0.5f).SetEase(Ease::Linear).SetLoops(2, LoopType::Yoyo).OnComplete([&] { ++completions; });
  Frames(2);
  EXPECT_NEAR(value, 0.7f, 1e-6f);
  Frames(2);
  EXPECT_EQ(value, 1.1f);
  // At 0.625 s a quarter of the way back is done: 1.1 - 0.8 * 0.25 = 0.9.
  Frames(1);
  EXPECT_NEAR(value, 0.9f, 1e-6f);  // on the way back
  EXPECT_EQ(completions, 0);
  Frames(3);
  EXPECT_EQ(value, 0.3f);
  EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, InfiniteYoyoKeepsSwingingAlongTheSameCurve) {
  TweenHandle h = FloatTo(1.0f, 0.5f).SetLoops(-1, LoopType::Yoyo);  // default out-quad
  const float quarter = eng::Evaluate(Ease::OutQuad, 0.25f);
  Frames(1);  // 0.125 s: a quarter of the way out
  EXPECT_NEAR(value, quarter, 1e-6f);
  // The way back mirrors progress before easing it: 0.75 of the second loop becomes 0.25, which
  // out-quad turns into 0.4375. Easing the return afresh from the far end would give 1 - 0.9375 =
  // 0.0625 instead.
  Frames(6);  // 0.875 s: a quarter of the way from the start, on the way back
  EXPECT_NEAR(value, quarter, 1e-6f);
  // 5.875 / 0.5 is 11.75, so with loops counted from 0 this is loop 11, an odd one and therefore a
  // way back, again at 0.75 of its time.
  Frames(40);  // 5.875 s: loop 11, again on the way back
  EXPECT_NEAR(value, quarter, 1e-5f);
  EXPECT_TRUE(h.IsActive());
}

TEST_F(TweenTest, RestartLoopsCarryTheOvershootIntoTheNextLoop) {
  int completions = 0;
  FloatTo(1.0f, 1.0f).SetEase(Ease::Linear).SetLoops(3).OnComplete([&] { ++completions; });
  runner.Tick(1.25f, 1.25f);
  EXPECT_NEAR(value, 0.25f, 1e-6f);
  // Two whole loops are used up and 0.75 s of the third is played. Passing the end of a loop does
  // not count as a completion.
  runner.Tick(1.5f, 1.5f);  // 2.75 s
  EXPECT_NEAR(value, 0.75f, 1e-6f);
  EXPECT_EQ(completions, 0);
  runner.Tick(5.0f, 5.0f);  // far past the last loop
  EXPECT_EQ(value, 1.0f);
  EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, KillWithoutCompletingLeavesTheValueAndSkipsTheCallback) {
  bool completed = false;
  TweenHandle h = FloatTo(1.0f, 1.0f).SetEase(Ease::Linear).OnComplete([&] { completed = true; });
  Frames(2);
  h.Kill();
  EXPECT_FALSE(h.IsActive());
  Frames(10);
  EXPECT_EQ(value, 0.25f);
  EXPECT_FALSE(completed);
}

TEST_F(TweenTest, KillCompletingAndCompleteJumpToTheEndAndCallBackOnce) {
  // framesFirst is how many 0.125 s frames run before the tween is ended; expectedEnd is the value
  // that ending it must leave.
  struct Case {
    const char* name;
    float delay;
    int loops;
    LoopType loopType;
    int framesFirst;
    float expectedEnd;
  };
  // All cases run from 0.2 to 0.9 in 0.5 s. The delayed one is ended after 0.25 s of its 1 s wait.
  // Two yoyo loops finish where they began, at 0.2. The endless one has no last loop to jump to;
  // after 0.75 s it is half way back, yet it finishes at 0.9.
  const Case cases[] = {
      {"midway", 0.0f, 1, LoopType::Restart, 2, 0.9f},
      {"before its delay is over", 1.0f, 1, LoopType::Restart, 2, 0.9f},
      {"even yoyo ends at the start", 0.0f, 2, LoopType::Yoyo, 1, 0.2f},
      {"endless yoyo on its way back ends at the end", 0.0f, -1, LoopType::Yoyo, 6, 0.9f},
  };
  for (const Case& c : cases) {
    for (bool viaKill : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (viaKill ? " via Kill(true)" : " via Complete"));
      value = 0.2f;
      int completions = 0, updates = 0;
      TweenHandle h = FloatTo(0.9f, 0.5f)
                          .SetDelay(c.delay)
                          .SetLoops(c.loops, c.loopType)
                          .OnUpdate([&] { ++updates; })
                          .OnComplete([&] {
                            ++completions;
                            EXPECT_EQ(value, c.expectedEnd);  // the end value is written before the callback
                          });
      Frames(c.framesFirst);
      if (viaKill) {
        h.Kill(true);
      } else {
        h.Complete();
      }
      EXPECT_EQ(value, c.expectedEnd);
      EXPECT_EQ(completions, 1);
      EXPECT_GE(updates, 1);
      // Ending a tween that is already over must neither call back again nor write the value
      // again, whichever way it was first ended.
      h.Complete();
      h.Kill(true);
      Frames(4);
      EXPECT_EQ(completions, 1);
      EXPECT_EQ(value, c.expectedEnd);
    }
  }
}

TEST_F(TweenTest, DelayedCallRunsOnceOrNeverWhenCancelled) {
  int runs = 0, cancelledRuns = 0, completedEarly = 0;
  runner.DelayedCall(0.25f, [&] { ++runs; });
  TweenHandle cancelled = runner.DelayedCall(0.25f, [&] { ++cancelledRuns; });
  TweenHandle early = runner.DelayedCall(10.0f, [&] { ++completedEarly; });
  Frames(1);
  cancelled.Kill();
  // Completing a delayed call runs it at once, here after 0.125 s of its 10 s; its time must not
  // run it again later.
  early.Complete();
  EXPECT_EQ(completedEarly, 1);
  Frames(10);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(cancelledRuns, 0);
  EXPECT_EQ(completedEarly, 1);
}

TEST_F(TweenTest, ExpiredLinkKillsTheTweenSilently) {
  struct Target {
    float alpha = 0.0f;
  };
  auto target = std::make_shared<Target>();
  // The setter and getter hold a plain pointer on purpose: a captured shared_ptr would keep the
  // target alive and the link would never expire.
  Target* raw = target.get();
  bool completed = false;
  TweenHandle h = runner
                      .To([raw] { return raw->alpha; }, [raw](float v) { raw->alpha = v; }, 1.0f, 1.0f)
                      .SetLink(target)
                      .OnComplete([&] { completed = true; });
  TweenHandle later = runner.DelayedCall(0.5f, [&] { completed = true; }).SetLink(target);
  Frames(2);
  EXPECT_GT(target->alpha, 0.0f);
  target.reset();  // the object is gone; touching `raw` now would be a use after free
  // The runner has to look at the link before it calls the getter or setter. The delayed call,
  // with 0.25 s still to wait, is dropped in this same tick.
  Frames(1);
  EXPECT_FALSE(h.IsActive());
  EXPECT_FALSE(later.IsActive());
  h.Complete();
  Frames(20);
  EXPECT_FALSE(completed);
  EXPECT_EQ(runner.activeCount(), 0);
}

TEST_F(TweenTest, ExpiredLinkMakesCompleteSilentToo) {
  auto token = std::make_shared<int>(0);
  bool completed = false;
  TweenHandle h = FloatTo(1.0f, 1.0f).SetLink(token).OnComplete([&] { completed = true; });
  token.reset();
  // No tick runs between the link's expiry and this call, so Complete has to check the link
  // itself, before it writes the end value.
  h.Complete();
  EXPECT_EQ(value, 0.0f);
  EXPECT_FALSE(completed);
  EXPECT_FALSE(h.IsActive());
}

TEST_F(TweenTest, TheTweenFinishingLastWinsOverTheSameValue) {
  struct Case {
    float firstEnd, firstDuration, secondEnd, secondDuration;
  };
  const Case cases[] = {
      {0.02f, 0.5f, 1.0f, 1.0f},  // a pause eased, then a longer resume
      {1.0f, 1.0f, 0.02f, 0.5f},  // the earlier tween is the longer one
  };
  for (const Case& c : cases) {
    value = 0.5f;
    // The returned handles are dropped; the runner keeps the tweens going without them. Neither
    // tween cancels the other, so both write the value for as long as both run.
    FloatTo(c.firstEnd, c.firstDuration);
    FloatTo(c.secondEnd, c.secondDuration);
    const bool firstIsLonger = c.firstDuration > c.secondDuration;
    const float shortEnd = firstIsLonger ? c.secondEnd : c.firstEnd;
    const float longEnd = firstIsLonger ? c.firstEnd : c.secondEnd;
    // 0.625 s: past the 0.5 s tween and short of the 1 s one.
    Frames(5);  // the short one has ended; the long one keeps writing
    EXPECT_NE(value, shortEnd);
    Frames(3);
    EXPECT_EQ(value, longEnd);
    EXPECT_EQ(runner.activeCount(), 0);
  }
}

TEST_F(TweenTest, VectorAndColourTweensEndExactly) {
  eng::Vec2 pos{0, 0};
  eng::Vec3 scale{1, 1, 1};
  eng::Color color{1, 0, 0, 0.78f};
  runner.To([&] { return pos; }, [&](eng::Vec2 v) { pos = v; }, eng::Vec2{0.7f, 0.1f}, 0.5f).SetEase(Ease::Linear);
  runner.To([&] { return scale; }, [&](eng::Vec3 v) { scale = v; }, eng::Vec3{0, 0, 1}, 0.5f);
  runner.To([&] { return color; }, [&](eng::Color c) { color = c; }, eng::Color{0.1f, 1, 0, 0.02f}, 0.5f)
      .SetEase(Ease::Linear);
  Frames(2);
  EXPECT_NEAR(pos.x, 0.35f, 1e-6f);
  EXPECT_NEAR(pos.y, 0.05f, 1e-6f);
  EXPECT_NEAR(scale.x, 0.25f, 1e-6f);  // out-quad halfway: three quarters of the way
  // Start and end are both 1 here, so the interpolation must not disturb the value even half way.
  EXPECT_EQ(scale.z, 1.0f);
  EXPECT_NEAR(color.a, 0.4f, 1e-6f);
  Frames(2);
  EXPECT_EQ(pos, (eng::Vec2{0.7f, 0.1f}));
  EXPECT_EQ(scale, (eng::Vec3{0, 0, 1}));
  EXPECT_EQ(color, (eng::Color{0.1f, 1, 0, 0.02f}));
}

TEST_F(TweenTest, StaleHandlesNeverReachANewTweenInTheSameSlot) {
  TweenHandle old = FloatTo(1.0f, 0.125f);
  Frames(1);
  ASSERT_FALSE(old.IsActive());
  float other = 0.0f;
  TweenHandle fresh = FloatTo(other, 1.0f, 1.0f);  // takes the freed slot
  old.Kill();
  // Were these to reach the new tween, a 3 s delay would keep it from ending in the eight frames
  // below.
  old.SetLoops(5).SetDelay(3.0f);
  EXPECT_TRUE(fresh.IsActive());
  EXPECT_EQ(fresh.duration(), 1.0f);
  // A handle whose tween is gone reports zero rather than the length it once had.
  EXPECT_EQ(old.duration(), 0.0f);
  Frames(8);
  EXPECT_EQ(other, 1.0f);
  EXPECT_FALSE(fresh.IsActive());
}

TEST_F(TweenTest, HandlesOutliveTheirRunner) {
  TweenHandle h;
  eng::SequenceHandle s;
  {
    // The inner scope destroys the runner while both handles live on, so each call below must
    // notice that its runner is gone. Chained calls still have to return a handle that can be
    // used.
    eng::TweenRunner local;
    h = local.DelayedCall(1.0f, [] {});
    s = local.Sequence();
  }
  EXPECT_FALSE(h.IsActive());
  h.Kill(true);
  s.Append(h).SetLoops(2);
  EXPECT_EQ(h.elapsed(), 0.0f);
}

TEST_F(TweenTest, BadInputIsReportedNotFatal) {
  eng::LogCapture log;
  // The empty std::function is spelled out with its type so that the call picks the float form.
  // The runner refuses it by returning an inactive handle.
  TweenHandle noSetter = runner.To([] { return 0.0f; }, std::function<void(float)>{}, 1.0f, 1.0f);
  EXPECT_FALSE(noSetter.IsActive());
  EXPECT_TRUE(log.Contains("getter and a setter", eng::LogLevel::Error));

  bool done = false;
  FloatTo(1.0f, -2.0f).OnComplete([&] { done = true; });  // negative length counts as 0
  // Both frame times come to 0, and a tween of length 0 still ends in its first tick.
  runner.Tick(std::nanf(""), -1.0f);                     // unusable frame times count as 0
  EXPECT_TRUE(done);
  EXPECT_EQ(value, 1.0f);
  EXPECT_EQ(runner.activeCount(), 0);
}

// --- callbacks that change the runner while it ticks ---

TEST_F(TweenTest, CompletionThatStartsANewTweenHandsOverOnTheNextTick) {
  float second = 0.0f;
  TweenHandle chained;
  FloatTo(1.0f, 0.25f).OnComplete([&] {
    chained = FloatTo(second, 1.0f, 0.25f).SetEase(Ease::Linear);
  });
  Frames(2);
  EXPECT_EQ(value, 1.0f);
  ASSERT_TRUE(chained.IsActive());
  EXPECT_EQ(second, 0.0f);  // created during the tick: first moves on the next one
  // One frame of 0.125 s is half of the 0.25 s tween; no time left over from the tick that created
  // it is added.
  Frames(1);
  EXPECT_EQ(second, 0.5f);
  Frames(1);
  EXPECT_EQ(second, 1.0f);
}

TEST_F(TweenTest, CompletionThatKillsALaterTweenStopsItInTheSameTick) {
  float victim = 0.0f;
  int victimWrites = 0;
  TweenHandle killer = FloatTo(1.0f, 0.25f);
  TweenHandle v = runner.To([&] { return victim; },
                            [&](float x) {
                              victim = x;
                              ++victimWrites;
                            },
                            1.0f, 1.0f);
  // Attached only now because the callback needs the victim's handle, while the killer has to be
  // created first to have its turn first in each tick.
  killer.OnComplete([&] { v.Kill(); });
  Frames(1);
  EXPECT_EQ(victimWrites, 1);
  Frames(1);  // the killer ends before the victim's turn in this tick
  EXPECT_EQ(victimWrites, 1);
  EXPECT_FALSE(v.IsActive());
  Frames(5);
  EXPECT_EQ(victimWrites, 1);
}

TEST_F(TweenTest, CallbacksMayEndTheirOwnTween) {
  int updates = 0, completions = 0;
  TweenHandle self;
  self = FloatTo(1.0f, 1.0f).SetEase(Ease::Linear).OnUpdate([&] {
    // The second update comes at 0.25 s, after the value for that frame was written, so the linear
    // tween stays at 0.25.
    if (++updates == 2) self.Kill();
  });
  TweenHandle selfComplete;
  float other = 0.0f;
  // The first update jumps straight to the end, so one frame is enough to bring the other value to
  // 1 and to run OnComplete once.
  selfComplete = FloatTo(other, 1.0f, 1.0f).OnUpdate([&] { selfComplete.Complete(); }).OnComplete([&] {
    ++completions;
    selfComplete.Complete();  // already ended: nothing
    selfComplete.Kill(true);
  });
  Frames(5);
  EXPECT_EQ(updates, 2);
  EXPECT_EQ(value, 0.25f);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(other, 1.0f);
  EXPECT_EQ(runner.activeCount(), 0);
}

TEST_F(TweenTest, ACallbackReplacedFromInsideItselfFinishesRunningFirst) {
  struct Counters {
    int first = 0, second = 0, unrelated = 0;
  } k;
  TweenHandle h;
  h = FloatTo(1.0f, 1.0f).OnUpdate([&h, &k] {
    // This replaces the stored callback while it is running. Its two pointer captures resemble
    // those of the outer lambda, so if they overwrote the old ones in place, the increment below
    // could land in the unrelated counter, which is checked at the end.
    h.OnUpdate([second = &k.second, unrelated = &k.unrelated] {
      ++*second;
      (void)unrelated;
    });
    ++k.first;  // the first callback goes on with its own captures
  });
  Frames(1);
  EXPECT_EQ(k.first, 1);
  EXPECT_EQ(k.second, 0);
  // The replacement takes over from the next tick on, one call per frame.
  Frames(2);
  EXPECT_EQ(k.first, 1);
  EXPECT_EQ(k.second, 2);
  EXPECT_EQ(k.unrelated, 0);
}

TEST_F(TweenTest, KillAllFromACallbackAndTickFromACallback) {
  eng::LogCapture log;
  float other = 0.0f;
  // Created before the delayed call, so it moves once in the first frame before KillAll ends it;
  // that first value is the one that must stay.
  FloatTo(other, 1.0f, 1.0f);
  runner.DelayedCall(0.125f, [&] {
    runner.Tick(1.0f, 1.0f);  // refused
    runner.KillAll();
    FloatTo(1.0f, 0.125f);  // a tween made after KillAll lives on
  });
  Frames(1);
  EXPECT_TRUE(log.Contains("Tick called from inside a tween callback", eng::LogLevel::Error));
  // Just the tween made after KillAll is left; the delayed call that is running no longer counts.
  EXPECT_EQ(runner.activeCount(), 1);
  float frozen = other;
  Frames(2);
  EXPECT_EQ(other, frozen);
  EXPECT_EQ(value, 1.0f);
}

TEST_F(TweenTest, ObjectsCapturedByCallbacksAreReleasedWhenTheTweenEnds) {
  auto token = std::make_shared<int>(1);
  std::weak_ptr<int> watch = token;
  // The callback holds its own copy of the token, so after the reset below the tween is the sole
  // owner.
  TweenHandle h = runner.DelayedCall(1.0f, [token] {});
  token.reset();
  EXPECT_FALSE(watch.expired());
  // The captures are released by Kill itself, without waiting for a tick to clear the slot.
  h.Kill();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
