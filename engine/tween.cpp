#include "engine/tween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>
#include <vector>

#include "engine/log.h"
#include "engine/scene.h"

namespace eng::detail {
namespace {

constexpr uint32_t kNoParent = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kBlockSize = 64;
// A frame that spans more loops of a sequence than this (a long stall on a very short looping
// sequence) drops the rest of its time rather than replaying every loop.
constexpr int kMaxPassesPerTick = 64;

template <typename T>
struct Accessor {
  std::function<T()> get;
  std::function<void(T)> set;
  T from{};
  T to{};
};

using Target = std::variant<std::monostate, Accessor<float>, Accessor<Vec2>, Accessor<Vec3>, Accessor<Color>>;

enum class SlotState : uint8_t { Free, Alive, Dead };
// The callbacks a caller may replace at any time, even from inside themselves.
enum Callback : uint8_t { kOnUpdate = 0, kOnComplete = 1, kCallbackCount = 2 };
enum class SlotKind : uint8_t { Value, Call, Sequence };

struct SeqEntry {
  enum class Kind : uint8_t { Tween, Callback };
  Kind kind = Kind::Tween;
  double start = 0;   // where it begins on the sequence's timeline
  double length = 0;  // the tween's delay plus all its loops
  uint32_t index = 0;
  uint32_t generation = 0;
  std::function<void()> callback;
  bool entered = false;  // reached at least once, so its start value has been read
  double lastLocal = 0;  // the tween's own time at its last write
  int64_t firedLoop = -1;  // the sequence loop in which its callback / completion last fired
};

struct Slot {
  uint32_t generation = 0;
  SlotState state = SlotState::Free;
  SlotKind kind = SlotKind::Value;
  uint32_t parent = kNoParent;
  Ease ease = kDefaultEase;
  LoopType loopType = LoopType::Restart;
  int loops = 1;  // negative: infinite
  bool unscaled = false;
  bool started = false;  // delay over; start value read
  bool touched = false;  // has received time (so it may no longer join a sequence)
  bool completing = false;  // inside Complete(): a second Complete() from its callbacks is a no-op
  bool hasLink = false;
  double delay = 0;
  double delayElapsed = 0;
  double duration = 0;  // one loop
  int64_t loop = 0;     // current loop
  double pos = 0;       // time within the current loop
  std::weak_ptr<void> link;
  Target target;
  std::function<void()> action;  // a delayed call's function
  std::function<void()> callbacks[kCallbackCount];
  // A replacement set while that callback runs waits here until it has returned.
  std::function<void()> pending[kCallbackCount];
  bool hasPending[kCallbackCount] = {};
  uint8_t running[kCallbackCount] = {};
  // Sequences only.
  std::vector<SeqEntry> entries;
  double appendEnd = 0;
  double lastStart = 0;
};

double SafeSeconds(float seconds, const char* what) {
  if (std::isfinite(seconds) && seconds >= 0.0f) return seconds;
  Log::warn("Tween: {0} of {1} seconds is not usable; using 0", what, seconds);
  return 0.0;
}

float SafeDt(float dt) { return std::isfinite(dt) && dt > 0.0f ? dt : 0.0f; }

template <typename T>
T Blend(const T& from, const T& to, Ease ease, double t) {
  // The endpoints are written as given: a + (b - a) * 1 is not always exactly b in floating point.
  if (t >= 1.0) return to;
  if (t <= 0.0) return from;
  return Lerp(from, to, Evaluate(ease, static_cast<float>(t)));
}

}  // namespace

class TweenCore : public std::enable_shared_from_this<TweenCore> {
 public:
  ~TweenCore() = default;

  template <typename T>
  TweenHandle MakeTween(std::function<T()> getter, std::function<void(T)> setter, T end, float duration) {
    if (!getter || !setter) {
      Log::error("Tween: To needs both a getter and a setter");
      return {};
    }
    uint32_t idx = Allocate(SlotKind::Value);
    Slot& s = At(idx);
    s.duration = SafeSeconds(duration, "a duration");
    s.target = Accessor<T>{std::move(getter), std::move(setter), T{}, end};
    return Handle(idx);
  }

  TweenHandle MakeDelayedCall(float seconds, std::function<void()> fn, bool unscaled) {
    uint32_t idx = Allocate(SlotKind::Call);
    Slot& s = At(idx);
    s.duration = SafeSeconds(seconds, "a delayed call");
    s.unscaled = unscaled;
    s.action = std::move(fn);
    return Handle(idx);
  }

  SequenceHandle MakeSequence() {
    uint32_t idx = Allocate(SlotKind::Sequence);
    At(idx).ease = Ease::Linear;
    return SequenceHandle(Handle(idx));
  }

  void Tick(float scaledDt, float unscaledDt) {
    if (_busy > 0) {
      Log::error("TweenRunner: Tick called from inside a tween callback; ignored");
      return;
    }
    double scaled = SafeDt(scaledDt);
    double unscaled = SafeDt(unscaledDt);
    ++_busy;
    // Tweens created by callbacks land behind `count` and wait for the next Tick.
    const size_t count = _order.size();
    for (size_t i = 0; i < count; ++i) {
      uint32_t idx = _order[i];
      Slot& s = At(idx);
      if (s.state != SlotState::Alive || s.parent != kNoParent) continue;
      Advance(idx, s.unscaled ? unscaled : scaled);
    }
    --_busy;
    Flush();
  }

  void Kill(uint32_t idx, uint32_t gen, bool complete) {
    if (!Resolve(idx, gen)) return;
    ++_busy;
    if (complete) {
      CompleteSlot(idx);
    } else {
      MarkDead(idx);
    }
    --_busy;
    Flush();
  }

  void KillAll() {
    for (uint32_t idx : _order) MarkDead(idx);
    Flush();
  }

  int activeCount() const { return _alive; }

  Slot* Resolve(uint32_t idx, uint32_t gen) {
    if (idx >= _slotCount) return nullptr;
    Slot& s = At(idx);
    return s.generation == gen && s.state == SlotState::Alive ? &s : nullptr;
  }

  // --- sequences ---

  void Add(uint32_t seqIdx, uint32_t seqGen, const TweenHandle& tween, bool join) {
    Slot* seq = EditableSequence(seqIdx, seqGen);
    if (!seq) return;
    auto core = tween._core.lock();
    Slot* child = core.get() == this ? Resolve(tween._index, tween._generation) : nullptr;
    if (!child) {
      Log::warn("Sequence: the tween to add is not active in this runner; ignored");
      return;
    }
    if (tween._index == seqIdx || child->kind == SlotKind::Sequence) {
      Log::warn("Sequence: sequences cannot be nested; ignored");
      return;
    }
    if (child->parent != kNoParent || child->touched) {
      Log::warn("Sequence: the tween to add is already playing or in a sequence; ignored");
      return;
    }
    if (child->loops < 0) {
      Log::warn("Sequence: a tween with infinite loops plays one loop inside a sequence");
      child->loops = 1;
    }
    child->parent = seqIdx;
    SeqEntry e;
    e.kind = SeqEntry::Kind::Tween;
    e.length = child->delay + child->duration * child->loops;
    e.index = tween._index;
    e.generation = tween._generation;
    if (join) {
      e.start = seq->lastStart;
      seq->appendEnd = std::max(seq->appendEnd, e.start + e.length);
    } else {
      e.start = seq->appendEnd;
      seq->lastStart = e.start;
      seq->appendEnd += e.length;
    }
    Insert(*seq, std::move(e));
  }

  void AddInterval(uint32_t seqIdx, uint32_t seqGen, float seconds) {
    Slot* seq = EditableSequence(seqIdx, seqGen);
    if (!seq) return;
    seq->appendEnd += SafeSeconds(seconds, "an interval");
    seq->duration = seq->appendEnd;
  }

  void AddCallback(uint32_t seqIdx, uint32_t seqGen, std::function<void()> fn) {
    Slot* seq = EditableSequence(seqIdx, seqGen);
    if (!seq) return;
    SeqEntry e;
    e.kind = SeqEntry::Kind::Callback;
    e.start = seq->appendEnd;
    e.callback = std::move(fn);
    Insert(*seq, std::move(e));
  }

 private:
  Slot& At(uint32_t idx) { return _blocks[idx / kBlockSize][idx % kBlockSize]; }
  const Slot& At(uint32_t idx) const { return _blocks[idx / kBlockSize][idx % kBlockSize]; }

  TweenHandle Handle(uint32_t idx) { return TweenHandle(weak_from_this(), idx, At(idx).generation); }

  uint32_t Allocate(SlotKind kind) {
    uint32_t idx;
    if (!_free.empty()) {
      idx = _free.back();
      _free.pop_back();
    } else {
      // Slots live in fixed blocks so that a Slot& stays valid while callbacks create more tweens.
      if (_slotCount % kBlockSize == 0) {
        _blocks.push_back(std::make_unique<Slot[]>(kBlockSize));
        // Room for every slot to be free at once: a tween that ends never grows the list.
        _free.reserve(_blocks.size() * kBlockSize);
      }
      idx = _slotCount++;
    }
    Slot& s = At(idx);
    s.state = SlotState::Alive;
    s.kind = kind;
    s.parent = kNoParent;
    s.ease = kDefaultEase;
    s.loopType = LoopType::Restart;
    s.loops = 1;
    s.unscaled = false;
    s.started = false;
    s.touched = false;
    s.completing = false;
    s.hasLink = false;
    s.delay = 0;
    s.delayElapsed = 0;
    s.duration = 0;
    s.loop = 0;
    s.pos = 0;
    s.appendEnd = 0;
    s.lastStart = 0;
    _order.push_back(idx);
    ++_alive;
    return idx;
  }

  // Dead slots keep their callbacks until no callback is running, so a callback that kills its own
  // tween never destroys the function it is executing.
  void MarkDead(uint32_t idx) {
    Slot& s = At(idx);
    if (s.state != SlotState::Alive) return;
    s.state = SlotState::Dead;
    --_alive;
    _dead.push_back(idx);
    if (s.kind == SlotKind::Sequence) {
      for (const SeqEntry& e : s.entries) {
        if (e.kind == SeqEntry::Kind::Tween && Resolve(e.index, e.generation)) MarkDead(e.index);
      }
    }
  }

  void Flush() {
    if (_busy > 0 || _dead.empty()) return;
    ++_busy;
    // Destroying a callback may run destructors that kill more tweens; keep going until none is left.
    while (!_dead.empty()) {
      _releasing.swap(_dead);
      for (uint32_t idx : _releasing) Release(idx);
      _releasing.clear();
    }
    std::erase_if(_order, [this](uint32_t idx) { return At(idx).state != SlotState::Alive; });
    --_busy;
  }

  void Release(uint32_t idx) {
    Slot& s = At(idx);
    // Move the callbacks out and free the slot first: their destructors may create tweens, which may
    // take this very slot.
    Target target;
    target.swap(s.target);
    std::function<void()> action, callbacks[kCallbackCount], pending[kCallbackCount];
    action.swap(s.action);
    for (int i = 0; i < kCallbackCount; ++i) {
      callbacks[i].swap(s.callbacks[i]);
      pending[i].swap(s.pending[i]);
      s.hasPending[i] = false;
      s.running[i] = 0;
    }
    std::weak_ptr<void> link;
    link.swap(s.link);
    _scratchEntries.swap(s.entries);
    s.state = SlotState::Free;
    ++s.generation;
    _free.push_back(idx);
    _scratchEntries.clear();
  }

  Slot* EditableSequence(uint32_t idx, uint32_t gen) {
    Slot* seq = Resolve(idx, gen);
    if (!seq || seq->kind != SlotKind::Sequence) return nullptr;
    if (seq->touched) {
      Log::warn("Sequence: cannot change a sequence that has started playing; ignored");
      return nullptr;
    }
    return seq;
  }

  static void Insert(Slot& seq, SeqEntry e) {
    // Entries stay ordered by start time, ties in the order they were added.
    auto at = std::upper_bound(seq.entries.begin(), seq.entries.end(), e.start,
                               [](double start, const SeqEntry& x) { return start < x.start; });
    seq.entries.insert(at, std::move(e));
    seq.duration = seq.appendEnd;
  }

  bool LinkExpired(const Slot& s) const { return s.hasLink && s.link.expired(); }
  bool Alive(uint32_t idx) const { return At(idx).state == SlotState::Alive; }
  static bool Infinite(const Slot& s) { return s.loops < 0; }

  // Reads the start value (user code: the caller checks that the tween is still alive).
  void Start(uint32_t idx) {
    Slot& s = At(idx);
    s.started = true;
    std::visit(
        [](auto& acc) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(acc)>, std::monostate>) acc.from = acc.get();
        },
        s.target);
  }

  // Linear progress through one loop at the current position, reversed on the way back of a yoyo.
  static double Progress(const Slot& s) {
    double t = s.duration > 0 ? s.pos / s.duration : 1.0;
    if (s.loopType == LoopType::Yoyo && (s.loop & 1)) t = 1.0 - t;
    return t;
  }

  // Writes the value at the current position, then runs OnUpdate. Returns false when a callback
  // killed or completed the tween.
  bool Render(uint32_t idx) {
    Slot& s = At(idx);
    double t = Progress(s);
    std::visit(
        [&](auto& acc) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(acc)>, std::monostate>) {
            acc.set(Blend(acc.from, acc.to, s.ease, t));
          }
        },
        s.target);
    if (!Alive(idx)) return false;
    Invoke(idx, kOnUpdate);
    return Alive(idx);
  }

  void MoveToEnd(Slot& s) {
    if (Infinite(s)) {
      // Infinite loops end as at the end of a forward loop.
      if (s.loopType == LoopType::Yoyo && (s.loop & 1)) ++s.loop;
    } else {
      s.loop = s.loops - 1;
    }
    s.pos = s.duration;
  }

  // Runs a replaceable callback. The slot cannot be released meanwhile (callers hold _busy).
  void Invoke(uint32_t idx, Callback which) {
    Slot& s = At(idx);
    if (!s.callbacks[which]) return;
    ++s.running[which];
    s.callbacks[which]();
    if (--s.running[which] == 0 && s.hasPending[which]) {
      s.callbacks[which] = std::move(s.pending[which]);
      s.pending[which] = nullptr;
      s.hasPending[which] = false;
    }
  }

 public:
  void SetCallback(detail::Slot& s, Callback which, std::function<void()> fn) {
    if (s.running[which] > 0) {
      s.pending[which] = std::move(fn);
      s.hasPending[which] = true;
    } else {
      s.callbacks[which] = std::move(fn);
    }
  }

 private:
  // The tween stands at its end: write it, then report the end.
  void Finish(uint32_t idx) {
    if (!Render(idx)) return;
    Slot& s = At(idx);
    MarkDead(idx);
    if (s.action) s.action();
    Invoke(idx, kOnComplete);
  }

  void CompleteSlot(uint32_t idx) {
    Slot& s = At(idx);
    if (s.completing) return;
    s.completing = true;
    s.touched = true;
    if (LinkExpired(s)) {
      MarkDead(idx);
      return;
    }
    if (s.kind == SlotKind::Sequence) {
      CompleteSequence(idx);
      return;
    }
    if (!s.started) {
      Start(idx);
      if (!Alive(idx)) return;
    }
    MoveToEnd(s);
    Finish(idx);
  }

  void Advance(uint32_t idx, double dt) {
    Slot& s = At(idx);
    s.touched = true;
    if (LinkExpired(s)) {
      MarkDead(idx);
      return;
    }
    if (!s.started) {
      s.delayElapsed += dt;
      if (s.delayElapsed < s.delay) return;
      dt = s.delayElapsed - s.delay;
      Start(idx);
      if (!Alive(idx)) return;
    }
    if (s.kind == SlotKind::Sequence) {
      AdvanceSequence(idx, dt);
    } else if (Step(s, dt)) {
      Finish(idx);
    } else {
      Render(idx);
    }
  }

  // Moves a tween's position on by dt; true when it reached the end of its last loop.
  static bool Step(Slot& s, double dt) {
    const double d = s.duration;
    const bool finite = !Infinite(s);
    if (finite && s.loop >= s.loops) {
      s.loop = s.loops - 1;
      s.pos = d;
      return true;
    }
    if (d <= 0) {
      if (finite) {
        s.loop = s.loops - 1;
        s.pos = 0;
        return true;
      }
      if (dt > 0) ++s.loop;  // a zero-length endless loop turns once per frame
      return false;
    }
    s.pos += dt;
    if (s.pos < d) return false;
    double rest = std::fmod(s.pos, d);
    double turns = std::round((s.pos - rest) / d);
    if (finite && static_cast<double>(s.loop) + turns >= static_cast<double>(s.loops)) {
      s.loop = s.loops - 1;
      s.pos = d;
      return true;
    }
    s.loop += turns < 1e15 ? static_cast<int64_t>(turns) : 0;
    s.pos = rest;
    return false;
  }

  // --- sequences ---

  void AdvanceSequence(uint32_t idx, double dt) {
    Slot& s = At(idx);
    const double d = s.duration;
    double remaining = dt;
    for (int passes = 0;; ++passes) {
      double room = d - s.pos;
      if (remaining < room) {
        s.pos += remaining;
        if (!RenderPass(idx)) return;
        break;
      }
      remaining -= room;
      s.pos = d;
      if (!RenderPass(idx)) return;
      if (!Infinite(s) && s.loop >= s.loops - 1) {
        FinishSequence(idx);
        return;
      }
      if (passes + 1 >= kMaxPassesPerTick) break;
      if (!EnterLoop(idx, s.loop + 1)) return;
      if (d <= 0 && Infinite(s)) break;  // a zero-length endless sequence turns once per frame
    }
    Invoke(idx, kOnUpdate);
  }

  void CompleteSequence(uint32_t idx) {
    Slot& s = At(idx);
    s.started = true;
    // Play out the current loop so that its remaining callbacks fire, then jump to the last loop.
    s.pos = s.duration;
    if (!RenderPass(idx)) return;
    int64_t last = s.loop;
    if (!Infinite(s)) {
      last = std::max<int64_t>(s.loops - 1, s.loop);
    } else if (s.loopType == LoopType::Yoyo && (s.loop & 1)) {
      last = s.loop + 1;
    }
    if (last != s.loop) {
      if (!EnterLoop(idx, last)) return;
      s.pos = s.duration;
      if (!RenderPass(idx)) return;
    }
    FinishSequence(idx);
  }

  void FinishSequence(uint32_t idx) {
    Invoke(idx, kOnUpdate);
    if (!Alive(idx)) return;
    MarkDead(idx);
    Invoke(idx, kOnComplete);
  }

  bool EnterLoop(uint32_t idx, int64_t loop) {
    Slot& s = At(idx);
    s.loop = loop;
    s.pos = 0;
    if (s.loopType == LoopType::Restart) return RenderEntries(idx, 0.0, true, false);
    return true;
  }

  bool RenderPass(uint32_t idx) {
    Slot& s = At(idx);
    const double d = s.duration;
    const bool backward = s.loopType == LoopType::Yoyo && (s.loop & 1);
    const double t = Progress(s);
    // Linear, the sequences' default, stays in double so that timeline positions are exact.
    double q = s.ease == Ease::Linear ? d * t : d * static_cast<double>(Evaluate(s.ease, static_cast<float>(t)));
    q = std::clamp(q, 0.0, d);
    return RenderEntries(idx, q, backward, !backward);
  }

  // Brings every entry of the sequence to the timeline position q. Entries go in timeline order, or
  // reversed when playing back or rewinding. Returns false when a callback ended the sequence.
  bool RenderEntries(uint32_t seqIdx, double q, bool reverse, bool forwardPass) {
    Slot& seq = At(seqIdx);
    // The entry list cannot change here: sequences refuse edits once they have started.
    const size_t n = seq.entries.size();
    for (size_t k = 0; k < n; ++k) {
      SeqEntry& e = seq.entries[reverse ? n - 1 - k : k];
      if (e.kind == SeqEntry::Kind::Callback) {
        if (!forwardPass || e.start > q || e.firedLoop == seq.loop) continue;
        e.firedLoop = seq.loop;
        if (e.callback) e.callback();
        if (!Alive(seqIdx)) return false;
        continue;
      }
      Slot* child = Resolve(e.index, e.generation);
      if (!child) continue;
      if (LinkExpired(*child)) {
        MarkDead(e.index);
        continue;
      }
      if (!e.entered && q < e.start) continue;
      double local = std::clamp(q - e.start, 0.0, e.length);
      if (!e.entered || local != e.lastLocal) {
        e.entered = true;
        e.lastLocal = local;
        RenderChild(e.index, local);
        if (!Alive(seqIdx)) return false;
      }
      if (forwardPass && local >= e.length && e.firedLoop != seq.loop && Resolve(e.index, e.generation)) {
        e.firedLoop = seq.loop;
        Slot& c = At(e.index);
        if (c.action) c.action();
        if (!Alive(seqIdx)) return false;
        if (Resolve(e.index, e.generation)) Invoke(e.index, kOnComplete);
        if (!Alive(seqIdx)) return false;
      }
    }
    return true;
  }

  // Puts a tween inside a sequence at its own time `local` (delay included).
  void RenderChild(uint32_t idx, double local) {
    Slot& c = At(idx);
    c.touched = true;
    double t = local - c.delay;
    if (t < 0) {
      if (!c.started) return;
      c.loop = 0;
      c.pos = 0;
    } else {
      if (!c.started) {
        Start(idx);
        if (!Alive(idx)) return;
      }
      const double d = c.duration;
      if (d <= 0 || t >= d * c.loops) {
        c.loop = c.loops - 1;
        c.pos = d;
      } else {
        double turns = std::floor(t / d);
        c.loop = static_cast<int64_t>(turns);
        c.pos = t - turns * d;
      }
    }
    Render(idx);
  }

  std::vector<std::unique_ptr<Slot[]>> _blocks;
  uint32_t _slotCount = 0;
  std::vector<uint32_t> _free;
  std::vector<uint32_t> _dead;
  std::vector<uint32_t> _releasing;
  std::vector<uint32_t> _order;  // live slots in creation order: the order in which they write
  std::vector<SeqEntry> _scratchEntries;
  int _busy = 0;  // > 0 while user code may be running: releases wait, Tick is refused
  int _alive = 0;

  friend class eng::TweenHandle;
};

}  // namespace eng::detail

namespace eng {

using detail::TweenCore;

// --- TweenHandle ---

namespace {
template <typename F>
void WithSlot(const std::weak_ptr<TweenCore>& weak, uint32_t idx, uint32_t gen, F&& f) {
  if (auto core = weak.lock()) {
    if (detail::Slot* s = core->Resolve(idx, gen)) f(*core, *s);
  }
}
}  // namespace

bool TweenHandle::IsActive() const {
  auto core = _core.lock();
  return core && core->Resolve(_index, _generation) != nullptr;
}

void TweenHandle::Kill(bool complete) const {
  if (auto core = _core.lock()) core->Kill(_index, _generation, complete);
}

void TweenHandle::Complete() const { Kill(true); }

TweenHandle TweenHandle::SetEase(Ease ease) const {
  WithSlot(_core, _index, _generation, [&](TweenCore&, detail::Slot& s) { s.ease = ease; });
  return *this;
}

TweenHandle TweenHandle::SetDelay(float seconds) const {
  WithSlot(_core, _index, _generation, [&](TweenCore&, detail::Slot& s) {
    if (s.started || s.parent != detail::kNoParent) return;
    s.delay = detail::SafeSeconds(seconds, "a delay");
  });
  return *this;
}

TweenHandle TweenHandle::SetLoops(int count, LoopType type) const {
  WithSlot(_core, _index, _generation, [&](TweenCore&, detail::Slot& s) {
    if (s.parent != detail::kNoParent) {
      Log::warn("Tween: loops of a tween inside a sequence cannot change; ignored");
      return;
    }
    s.loops = count < 0 ? -1 : std::max(count, 1);
    s.loopType = type;
  });
  return *this;
}

TweenHandle TweenHandle::SetUnscaled(bool unscaled) const {
  WithSlot(_core, _index, _generation, [&](TweenCore&, detail::Slot& s) { s.unscaled = unscaled; });
  return *this;
}

TweenHandle TweenHandle::OnComplete(std::function<void()> fn) const {
  WithSlot(_core, _index, _generation,
           [&](TweenCore& core, detail::Slot& s) { core.SetCallback(s, detail::kOnComplete, std::move(fn)); });
  return *this;
}

TweenHandle TweenHandle::OnUpdate(std::function<void()> fn) const {
  WithSlot(_core, _index, _generation,
           [&](TweenCore& core, detail::Slot& s) { core.SetCallback(s, detail::kOnUpdate, std::move(fn)); });
  return *this;
}

TweenHandle TweenHandle::SetLink(std::weak_ptr<void> token) const {
  WithSlot(_core, _index, _generation, [&](TweenCore&, detail::Slot& s) {
    s.link = std::move(token);
    s.hasLink = true;
  });
  return *this;
}

float TweenHandle::elapsed() const {
  float result = 0.0f;
  WithSlot(_core, _index, _generation, [&](TweenCore&, detail::Slot& s) {
    if (s.started) result = static_cast<float>(static_cast<double>(s.loop) * s.duration + s.pos);
  });
  return result;
}

float TweenHandle::duration() const {
  float result = 0.0f;
  WithSlot(_core, _index, _generation,
           [&](TweenCore&, detail::Slot& s) { result = static_cast<float>(s.duration); });
  return result;
}

// --- SequenceHandle ---

SequenceHandle SequenceHandle::Append(const TweenHandle& tween) const {
  if (auto core = _core.lock()) core->Add(_index, _generation, tween, false);
  return *this;
}

SequenceHandle SequenceHandle::Join(const TweenHandle& tween) const {
  if (auto core = _core.lock()) core->Add(_index, _generation, tween, true);
  return *this;
}

SequenceHandle SequenceHandle::AppendInterval(float seconds) const {
  if (auto core = _core.lock()) core->AddInterval(_index, _generation, seconds);
  return *this;
}

SequenceHandle SequenceHandle::AppendCallback(std::function<void()> fn) const {
  if (auto core = _core.lock()) core->AddCallback(_index, _generation, std::move(fn));
  return *this;
}

SequenceHandle SequenceHandle::SetEase(Ease ease) const { return SequenceHandle(TweenHandle::SetEase(ease)); }
SequenceHandle SequenceHandle::SetDelay(float seconds) const {
  return SequenceHandle(TweenHandle::SetDelay(seconds));
}
SequenceHandle SequenceHandle::SetLoops(int count, LoopType type) const {
  return SequenceHandle(TweenHandle::SetLoops(count, type));
}
SequenceHandle SequenceHandle::SetUnscaled(bool unscaled) const {
  return SequenceHandle(TweenHandle::SetUnscaled(unscaled));
}
SequenceHandle SequenceHandle::OnComplete(std::function<void()> fn) const {
  return SequenceHandle(TweenHandle::OnComplete(std::move(fn)));
}
SequenceHandle SequenceHandle::OnUpdate(std::function<void()> fn) const {
  return SequenceHandle(TweenHandle::OnUpdate(std::move(fn)));
}
SequenceHandle SequenceHandle::SetLink(std::weak_ptr<void> token) const {
  return SequenceHandle(TweenHandle::SetLink(std::move(token)));
}

// --- TweenRunner ---

TweenRunner::TweenRunner() : _core(std::make_shared<TweenCore>()) {}

TweenRunner::~TweenRunner() = default;

void TweenRunner::Tick(float scaledDt, float unscaledDt) {
  // A callback may destroy the runner; the core stays alive until the Tick returns.
  std::shared_ptr<TweenCore> keep = _core;
  keep->Tick(scaledDt, unscaledDt);
}

TweenHandle TweenRunner::To(std::function<float()> getter, std::function<void(float)> setter, float end,
                            float duration) {
  return _core->MakeTween<float>(std::move(getter), std::move(setter), end, duration);
}

TweenHandle TweenRunner::To(std::function<Vec2()> getter, std::function<void(Vec2)> setter, Vec2 end,
                            float duration) {
  return _core->MakeTween<Vec2>(std::move(getter), std::move(setter), end, duration);
}

TweenHandle TweenRunner::To(std::function<Vec3()> getter, std::function<void(Vec3)> setter, Vec3 end,
                            float duration) {
  return _core->MakeTween<Vec3>(std::move(getter), std::move(setter), end, duration);
}

TweenHandle TweenRunner::To(std::function<Color()> getter, std::function<void(Color)> setter, Color end,
                            float duration) {
  return _core->MakeTween<Color>(std::move(getter), std::move(setter), end, duration);
}

TweenHandle TweenRunner::DelayedCall(float seconds, std::function<void()> fn, bool unscaled) {
  return _core->MakeDelayedCall(seconds, std::move(fn), unscaled);
}

SequenceHandle TweenRunner::Sequence() { return _core->MakeSequence(); }

void TweenRunner::KillAll() { _core->KillAll(); }

int TweenRunner::activeCount() const { return _core->activeCount(); }

TweenRunner& Tweens(Scene& scene) {
  if (auto* r = scene.service<TweenRunner>()) return *r;
  auto& runner = scene.AddService<TweenRunner>();
  scene.AddFrameListener([&runner](float dt, float unscaled) { runner.Tick(dt, unscaled); });
  return runner;
}

}  // namespace eng
