#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/tween.h"
#include "tests/tween/tween_fixture.h"

using eng::Ease;
using eng::LoopType;
using eng::SequenceHandle;
using eng::TweenHandle;

namespace {

using tween_test::kFrame;

class SequenceTest : public tween_test::TweenFixture {
 protected:
  // x moves 0 -> 1 while y moves 0 -> 1 in half the time; at 0.5 a callback; then x moves on to 2;
  // a pause of 0.25; a last callback at 1.25.
  SequenceHandle BuildTimeline() {
    a = FloatTo(x, 1.0f, 0.5f).SetEase(Ease::Linear).OnComplete([this] { events.push_back("a"); });
    b = FloatTo(y, 1.0f, 0.25f).SetEase(Ease::Linear).OnComplete([this] { events.push_back("b"); });
    c = FloatTo(x, 2.0f, 0.5f).SetEase(Ease::Linear).OnComplete([this] { events.push_back("c"); });
    return runner.Sequence()
        .Append(a)
        .Join(b)
        .AppendCallback([this] { events.push_back("cb1"); })
        .Append(c)
        .AppendInterval(0.25f)
        .AppendCallback([this] { events.push_back("cb2"); })
        .OnComplete([this] { events.push_back("seq"); });
  }

  float x = 0.0f, y = 0.0f;
  TweenHandle a, b, c;
  std::vector<std::string> events;
};

using Events = std::vector<std::string>;

TEST_F(SequenceTest, RunsInOrderWithJoinedTweensInParallelAndCallbacksInPlace) {
  SequenceHandle s = BuildTimeline();
  EXPECT_EQ(s.duration(), 1.25f);

  Frames(2);  // 0.25
  EXPECT_EQ(x, 0.5f);
  EXPECT_EQ(y, 1.0f);
  EXPECT_EQ(events, (Events{"b"}));

  Frames(2);  // 0.5: a ends, the callback runs, c starts from where a left x
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(events, (Events{"b", "a", "cb1"}));

  Frames(2);  // 0.75
  EXPECT_EQ(x, 1.5f);
  Frames(2);  // 1.0
  EXPECT_EQ(x, 2.0f);
  EXPECT_EQ(events, (Events{"b", "a", "cb1", "c"}));
  EXPECT_TRUE(s.IsActive());

  Frames(2);  // 1.25
  EXPECT_EQ(events, (Events{"b", "a", "cb1", "c", "cb2", "seq"}));
  EXPECT_FALSE(s.IsActive());
  EXPECT_FALSE(a.IsActive());
  EXPECT_EQ(runner.activeCount(), 0);
  Frames(4);
  EXPECT_EQ(events.size(), 6u);
}

TEST_F(SequenceTest, OneLongFrameStillPlaysTheTimelineInOrder) {
  BuildTimeline();
  runner.Tick(5.0f, 5.0f);
  EXPECT_EQ(events, (Events{"a", "b", "cb1", "c", "cb2", "seq"}));
  EXPECT_EQ(x, 2.0f);  // c read its start after a had finished
  EXPECT_EQ(y, 1.0f);
}

TEST_F(SequenceTest, TweensInASequenceAreDrivenByItOnly) {
  SequenceHandle s = runner.Sequence().AppendInterval(1.0f).Append(FloatTo(1.0f, 0.5f));
  Frames(4);
  EXPECT_EQ(value, 0.0f);  // its own Tick turn is skipped; the sequence has not reached it
  Frames(4);
  EXPECT_EQ(value, 0.0f);
  Frames(8);
  EXPECT_EQ(value, 1.0f);
  EXPECT_FALSE(s.IsActive());
}

TEST_F(SequenceTest, DelayAndRealTime) {
  bool done = false;
  runner.Sequence().AppendCallback([&] { done = true; }).SetDelay(0.25f).SetUnscaled();
  Frames(1, 0.0f, kFrame);
  EXPECT_FALSE(done);
  Frames(1, 0.0f, kFrame);
  EXPECT_TRUE(done);
}

TEST_F(SequenceTest, EndlessYoyoPulseSwingsBetweenItsStartAndItsEnd) {
  // A level button's pulse: scale and background alpha together, back and forth.
  eng::Vec3 scale{1, 1, 1};
  float alpha = 0.78f;
  int farEnds = 0;
  const float half = 0.375f;
  SequenceHandle pulse =
      runner.Sequence()
          .Append(runner.To([&] { return scale; }, [&](eng::Vec3 v) { scale = v; }, eng::Vec3{1.1f, 1.1f, 1}, half))
          .Join(FloatTo(alpha, 1.0f, half))
          .AppendCallback([&] { ++farEnds; })
          .SetLoops(-1, LoopType::Yoyo);

  Frames(3);
  EXPECT_EQ(scale, (eng::Vec3{1.1f, 1.1f, 1}));
  EXPECT_EQ(alpha, 1.0f);
  EXPECT_EQ(farEnds, 1);
  Frames(1);
  EXPECT_GT(alpha, 0.78f);
  EXPECT_LT(alpha, 1.0f);
  Frames(2);  // back at the start, exactly
  EXPECT_EQ(scale, (eng::Vec3{1, 1, 1}));
  EXPECT_EQ(alpha, 0.78f);
  EXPECT_EQ(farEnds, 1);  // callbacks fire on the way out only
  Frames(6 * 20 + 3);     // many swings later, at the far end again
  EXPECT_EQ(scale, (eng::Vec3{1.1f, 1.1f, 1}));
  EXPECT_EQ(alpha, 1.0f);
  EXPECT_EQ(farEnds, 22);

  Frames(1);
  float stoppedAt = alpha;
  pulse.Kill();
  EXPECT_EQ(runner.activeCount(), 0);
  Frames(3);
  EXPECT_EQ(alpha, stoppedAt);
}

TEST_F(SequenceTest, RestartLoopsRewindThePlayedTweens) {
  // Two steps over the same value, then the same value and another one side by side.
  float px = 0.0f, py = 0.0f;
  int firstCompletions = 0, sequenceCompletions = 0;
  runner.Sequence()
      .Append(FloatTo(px, 1.0f, 0.5f).SetEase(Ease::Linear).OnComplete([&] { ++firstCompletions; }))
      .Append(FloatTo(px, 2.0f, 0.5f).SetEase(Ease::Linear))
      .Join(FloatTo(py, 1.0f, 0.5f).SetEase(Ease::Linear))
      .SetLoops(2)
      .OnComplete([&] { ++sequenceCompletions; });
  Frames(6);  // 0.75
  EXPECT_EQ(px, 1.5f);
  EXPECT_EQ(py, 0.5f);
  runner.Tick(0.5f, 0.5f);  // 1.25: second loop, a quarter in; everything went back to its start first
  EXPECT_EQ(px, 0.5f);
  EXPECT_EQ(py, 0.0f);
  Frames(6);  // 2.0
  EXPECT_EQ(px, 2.0f);
  EXPECT_EQ(py, 1.0f);
  EXPECT_EQ(firstCompletions, 2);
  EXPECT_EQ(sequenceCompletions, 1);
}

TEST_F(SequenceTest, CompleteFinishesTheTimelineAndKillDoesNot) {
  for (bool complete : {true, false}) {
    SCOPED_TRACE(complete ? "Complete" : "Kill");
    x = y = 0.0f;
    events.clear();
    SequenceHandle s = BuildTimeline();
    Frames(2);
    s.Kill(complete);
    EXPECT_FALSE(s.IsActive());
    EXPECT_FALSE(c.IsActive());
    if (complete) {
      EXPECT_EQ(events, (Events{"b", "a", "cb1", "c", "cb2", "seq"}));
      EXPECT_EQ(x, 2.0f);
    } else {
      EXPECT_EQ(events, (Events{"b"}));
      EXPECT_EQ(x, 0.5f);
    }
    Frames(12);
    EXPECT_EQ(events.size(), complete ? 6u : 1u);
    EXPECT_EQ(runner.activeCount(), 0);
  }
}

TEST_F(SequenceTest, CompletingATweenInsideASequenceLetsTheRestPlayOn) {
  SequenceHandle s = BuildTimeline();
  Frames(1);
  a.Complete();
  EXPECT_EQ(x, 1.0f);
  EXPECT_EQ(events, (Events{"a"}));
  Frames(3);  // a is skipped from now on; c takes x from 1 at 0.5
  EXPECT_EQ(x, 1.0f);
  Frames(2);
  EXPECT_EQ(x, 1.5f);
  Frames(4);
  EXPECT_EQ(events, (Events{"a", "b", "cb1", "c", "cb2", "seq"}));
  EXPECT_FALSE(s.IsActive());
}

TEST_F(SequenceTest, CallbackThatKillsItsSequenceStopsEverythingAfterIt) {
  SequenceHandle s;
  float after = 0.0f;
  bool later = false;
  s = runner.Sequence()
          .AppendCallback([&] { s.Kill(); })
          .Join(FloatTo(after, 1.0f, 0.5f))
          .AppendCallback([&] { later = true; });
  Frames(8);
  EXPECT_FALSE(s.IsActive());
  EXPECT_EQ(after, 0.0f);
  EXPECT_FALSE(later);
  EXPECT_EQ(runner.activeCount(), 0);
}

TEST_F(SequenceTest, CallbackThatCompletesItsSequence) {
  SequenceHandle s;
  int completions = 0;
  s = runner.Sequence()
          .AppendCallback([&] { s.Complete(); })
          .Append(FloatTo(1.0f, 0.5f))
          .SetLoops(3, LoopType::Yoyo)
          .OnComplete([&] { ++completions; });
  Frames(1);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(value, 1.0f);  // three loops of a yoyo end at the far end
  EXPECT_EQ(runner.activeCount(), 0);
}

TEST_F(SequenceTest, ExpiredLinkOfATweenInsideDropsOnlyThatTween) {
  auto token = std::make_shared<int>(0);
  float linked = 0.0f;
  bool done = false;
  runner.Sequence()
      .Append(FloatTo(linked, 1.0f, 1.0f).SetLink(token))
      .Join(FloatTo(1.0f, 1.0f))
      .OnComplete([&] { done = true; });
  Frames(2);
  float frozen = linked;
  token.reset();
  Frames(6);
  EXPECT_EQ(linked, frozen);
  EXPECT_EQ(value, 1.0f);
  EXPECT_TRUE(done);
}

TEST_F(SequenceTest, RefusesChangesThatWouldBreakItsTimeline) {
  eng::LogCapture log;
  TweenHandle played = FloatTo(1.0f, 1.0f);
  Frames(1);
  SequenceHandle s = runner.Sequence().Append(played);
  EXPECT_EQ(s.duration(), 0.0f);  // a tween that already played cannot join

  TweenHandle t = FloatTo(y, 1.0f, 0.5f);
  s.Append(t).Append(t);  // the second Append is refused
  s.Append(runner.Sequence());
  s.Append(s);
  EXPECT_EQ(s.duration(), 0.5f);
  t.SetLoops(4);  // the layout is fixed once inside
  EXPECT_EQ(s.duration(), 0.5f);

  TweenHandle endless = FloatTo(x, 1.0f, 0.25f).SetLoops(-1, LoopType::Yoyo);
  s.Append(endless);  // counts as one loop
  EXPECT_EQ(s.duration(), 0.75f);

  Frames(1);
  s.Append(FloatTo(2.0f, 1.0f)).AppendInterval(1.0f);
  EXPECT_EQ(s.duration(), 0.75f);
  EXPECT_TRUE(log.Contains("has started playing", eng::LogLevel::Warning));
  EXPECT_TRUE(log.Contains("already playing or in a sequence", eng::LogLevel::Warning));
  EXPECT_TRUE(log.Contains("cannot be nested", eng::LogLevel::Warning));

  Frames(6);
  EXPECT_EQ(y, 1.0f);
  EXPECT_EQ(x, 1.0f);
  EXPECT_FALSE(s.IsActive());
}

TEST_F(SequenceTest, ZeroLengthAndVeryShortEndlessLoopsNeverStallAFrame) {
  int zeroTurns = 0, shortTurns = 0;
  runner.Sequence().AppendCallback([&] { ++zeroTurns; }).SetLoops(-1);
  runner.Sequence().AppendInterval(0.001f).AppendCallback([&] { ++shortTurns; }).SetLoops(-1);
  FloatTo(1.0f, 0.0f).SetLoops(-1, LoopType::Yoyo);
  Frames(3);
  EXPECT_EQ(zeroTurns, 3);  // one turn per frame
  const int before = shortTurns;
  runner.Tick(100.0f, 100.0f);  // a long stall: the loops of one frame are capped
  EXPECT_GT(shortTurns, before);
  EXPECT_LE(shortTurns, before + 64);
  EXPECT_EQ(runner.activeCount(), 3);
}

TEST_F(SequenceTest, ChildCompletionThatStartsANewSequence) {
  SequenceHandle next;
  float z = 0.0f;
  runner.Sequence().Append(FloatTo(1.0f, 0.25f).OnComplete([&] {
    next = runner.Sequence().Append(FloatTo(z, 1.0f, 0.25f).SetEase(Ease::Linear));
  }));
  Frames(2);
  EXPECT_TRUE(next.IsActive());
  EXPECT_EQ(z, 0.0f);
  Frames(1);
  EXPECT_EQ(z, 0.5f);
  Frames(1);
  EXPECT_EQ(z, 1.0f);
}

}  // namespace
