#pragma once
// Tweens: values eased from where they are to a target over time, delayed calls and sequences of
// both. A TweenRunner owns them all and is ticked once per frame; callers keep small handles.
//
// Time. Each tween advances with the frame's scaled time unless SetUnscaled(true) makes it follow
// real time. A tween waits out its delay first; when the delay is over it starts: a value tween reads
// its start value from its getter then (not when it was created), so a tween always moves from
// wherever the value is when it begins. A frame's time left over past the delay, or past the end of a
// loop, is carried on: time is continuous, so a 1 s Restart loop ticked with 1.25 s is a quarter into
// its second loop. Tweens created during a Tick (by a callback) first advance on the next Tick.
//
// Values. The last step of a tween writes exactly its end value (or, for a Yoyo with an even loop
// count, exactly its start value). Several tweens may write the same value; each writes every frame it
// plays, in the order they were created, so the value left at the end is the end value of the tween
// that finishes last.
//
// Callbacks (OnComplete, OnUpdate, delayed calls, sequence callbacks, getters and setters) run inside
// Tick, Kill(true) or Complete(), on the caller's thread; they may create, kill or complete any tween,
// themselves included. A tween is no longer active when its OnComplete runs.
//
// Safety. Handles stay valid to use after their tween ended, was killed, or the runner is gone: every
// call on a stale handle does nothing (getters return 0 / false). SetLink ties a tween to a liveness
// token (any std::shared_ptr, passed as weak): once the token expires the tween is killed silently
// before it would touch its target again, so tweens never write into destroyed objects.
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/ease.h"
#include "engine/math.h"

namespace eng {

enum class LoopType {
  Restart,  // every loop plays from the start value to the end value
  Yoyo,     // odd loops play back from the end value to the start value, along the same curve
};

namespace detail {
class TweenCore;
}

class TweenHandle {
 public:
  TweenHandle() = default;

  // True while the tween (or delayed call, or sequence) exists: not finished, not killed.
  bool IsActive() const;

  // Stops the tween where it is, without running its completion. With complete = true it jumps to its
  // end state instead (see Complete()).
  void Kill(bool complete = false) const;
  // Jumps to the end state and runs the completion once: the value becomes the end value, OnUpdate
  // then OnComplete run (a delayed call runs its function). A tween with infinite loops ends as at the
  // end of a forward loop. A sequence plays out its current loop (its callbacks fire), then jumps to the
  // end of its last loop. A tween inside a sequence completes alone; the sequence then skips it.
  void Complete() const;

  // Setters return a copy of the handle so that calls chain. Tweens start with kDefaultEase, no delay,
  // one loop, scaled time; sequences start with Linear (their tweens keep their own easings).
  TweenHandle SetEase(Ease ease) const;
  // Seconds to wait before starting; ignored once the tween has started or was put in a sequence.
  TweenHandle SetDelay(float seconds) const;
  // count: number of loops, -1 (or any negative) for infinite; 0 counts as 1. Not for tweens already
  // put in a sequence (a sequence's layout is fixed when the tween is appended).
  TweenHandle SetLoops(int count, LoopType type = LoopType::Restart) const;
  // Real time instead of scaled time. A tween inside a sequence follows the sequence's time.
  TweenHandle SetUnscaled(bool unscaled = true) const;
  // Runs once when the tween finishes or is completed (each forward pass for a tween in a looping
  // sequence). Replaces an earlier callback.
  TweenHandle OnComplete(std::function<void()> fn) const;
  // Runs after every step that moved the tween (after the value was written).
  TweenHandle OnUpdate(std::function<void()> fn) const;
  // Kill the tween silently once `token` has expired. Pass the target's shared_ptr (or a token owned by
  // the target).
  TweenHandle SetLink(std::weak_ptr<void> token) const;

  // Seconds played since the start, after the delay, across loops; 0 before the start or when inactive.
  float elapsed() const;
  // Length of one loop in seconds, without the delay (for a sequence: its whole timeline); 0 when
  // inactive.
  float duration() const;

 protected:
  TweenHandle(std::weak_ptr<detail::TweenCore> core, uint32_t index, uint32_t generation)
      : _core(std::move(core)), _index(index), _generation(generation) {}

  std::weak_ptr<detail::TweenCore> _core;
  uint32_t _index = 0;
  uint32_t _generation = 0;

  friend class detail::TweenCore;
};

// A timeline of tweens, intervals and callbacks, built before its first Tick (changes after that are
// refused with a warning). A tween put in a sequence is driven by the sequence only: its own delay and
// loops count as part of its length on the timeline; its getter is read when the sequence reaches it.
// Callbacks and the OnComplete of the tweens inside fire when a forward pass reaches them, once per
// loop of the sequence; a Yoyo pass back only moves the values back. A Restart loop first rewinds the
// tweens already played to their start values. One frame plays at most 64 loops of a sequence (the
// rest of a long stall is dropped); a zero-length endless sequence turns once per frame.
class SequenceHandle : public TweenHandle {
 public:
  SequenceHandle() = default;

  // Adds `tween` at the end of the timeline. The tween must belong to the same runner and must not
  // have played yet, nor be in a sequence, nor be a sequence; infinite loops count as one.
  SequenceHandle Append(const TweenHandle& tween) const;
  // Adds `tween` to start with the tween most recently added by Append or Join (at 0 when none).
  SequenceHandle Join(const TweenHandle& tween) const;
  // Adds `seconds` of nothing at the end.
  SequenceHandle AppendInterval(float seconds) const;
  // Calls `fn` when the timeline reaches its current end.
  SequenceHandle AppendCallback(std::function<void()> fn) const;

  SequenceHandle SetEase(Ease ease) const;
  SequenceHandle SetDelay(float seconds) const;
  SequenceHandle SetLoops(int count, LoopType type = LoopType::Restart) const;
  SequenceHandle SetUnscaled(bool unscaled = true) const;
  SequenceHandle OnComplete(std::function<void()> fn) const;
  SequenceHandle OnUpdate(std::function<void()> fn) const;
  SequenceHandle SetLink(std::weak_ptr<void> token) const;

 private:
  explicit SequenceHandle(const TweenHandle& h) : TweenHandle(h) {}
  friend class detail::TweenCore;
};

class TweenRunner {
 public:
  TweenRunner();
  ~TweenRunner();
  TweenRunner(const TweenRunner&) = delete;
  TweenRunner& operator=(const TweenRunner&) = delete;

  // Once per frame. Negative or non-finite times count as 0. A Tick from inside a callback is refused
  // with an error line.
  void Tick(float scaledDt, float unscaledDt);

  // Eases the value behind getter/setter from its value at the start to `end` over `duration` seconds.
  // An empty getter or setter logs an error and returns an inactive handle.
  TweenHandle To(std::function<float()> getter, std::function<void(float)> setter, float end, float duration);
  TweenHandle To(std::function<Vec2()> getter, std::function<void(Vec2)> setter, Vec2 end, float duration);
  TweenHandle To(std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 end, float duration);
  TweenHandle To(std::function<Color()> getter, std::function<void(Color)> setter, Color end, float duration);

  // Calls `fn` after `seconds`, of real time by default. Kill() cancels it; Complete() runs it now.
  TweenHandle DelayedCall(float seconds, std::function<void()> fn, bool unscaled = true);

  SequenceHandle Sequence();

  // Kills every tween silently.
  void KillAll();
  // Tweens, delayed calls and sequences alive; tweens inside a sequence count on their own.
  int activeCount() const;

 private:
  std::shared_ptr<detail::TweenCore> _core;
};

class Scene;
// The scene's tween runner: made on first use, ticked once per frame with scaled and unscaled time,
// and gone with the scene.
TweenRunner& Tweens(Scene& scene);

}  // namespace eng
