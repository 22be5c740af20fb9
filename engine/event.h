#pragma once
// A synchronous event: handlers keyed by their owner, so that an owner can unsubscribe itself.
// Handlers may subscribe or unsubscribe while it is raised, and a handler may destroy the event
// (its owner going away): a handler added during a raise is first called once that raise (with
// any raised inside it) is over, one removed is not called again, and a raise stops once its
// event is gone. Raising allocates nothing (events are raised in frames). An event is raised on
// one thread at a time: its scene's.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace eng {

template <typename... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  Event() = default;
  // A copy has the handlers, none of the raise in progress.
  Event(const Event& other) { CopyFrom(other); }
  Event& operator=(const Event& other) {
    if (this != &other) {
      Clear();
      CopyFrom(other);
    }
    return *this;
  }
  ~Event() {
    for (Raise* r = _raising; r != nullptr; r = r->outer) r->alive = false;
  }

  void Add(const void* owner, Handler handler) {
    if (_raising != nullptr) _added.push_back({owner, std::move(handler), true});
    else _handlers.push_back({owner, std::move(handler), true});
  }
  void Remove(const void* owner) {
    auto mine = [owner](const Entry& e) { return e.owner == owner; };
    std::erase_if(_added, mine);
    if (_raising == nullptr) {
      std::erase_if(_handlers, mine);
      return;
    }
    // Marked only: the handler running now may be this one.
    for (Entry& e : _handlers)
      if (e.owner == owner && e.live) {
        e.live = false;
        _dead = true;
      }
  }
  bool Has(const void* owner) const {
    auto mine = [owner](const Entry& e) { return e.live && e.owner == owner; };
    return std::any_of(_handlers.begin(), _handlers.end(), mine) || std::any_of(_added.begin(), _added.end(), mine);
  }
  size_t size() const {
    return static_cast<size_t>(std::count_if(_handlers.begin(), _handlers.end(), [](const Entry& e) { return e.live; })) +
           _added.size();
  }
  void Clear() {
    _added.clear();
    if (_raising == nullptr) {
      _handlers.clear();
      return;
    }
    for (Entry& e : _handlers) e.live = false;
    _dead = true;
  }

  void Invoke(Args... args) const {
    if (_handlers.empty()) return;
    Raise raise{true, _raising, this};
    _raising = &raise;
    // Handlers added meanwhile wait in _added, so this list neither grows nor moves under a
    // handler that is running.
    const size_t count = _handlers.size();
    for (size_t i = 0; i < count; ++i) {
      if (!_handlers[i].live) continue;
      _handlers[i].handler(args...);
      if (!raise.alive) return;  // the event itself went
    }
  }

 private:
  struct Entry {
    const void* owner;
    Handler handler;
    bool live;
  };
  // One raise in progress, innermost first; the destructor tells each that the event is gone.
  struct Raise {
    bool alive;
    Raise* outer;
    const Event* event;
    // However the raise ends (a handler may even throw), an event still there is left as it was.
    ~Raise() {
      if (!alive) return;
      event->_raising = outer;
      if (outer == nullptr) event->Settle();
    }
  };

  // Into the waiting list while this event is being raised, as Add does.
  void CopyFrom(const Event& other) {
    std::vector<Entry>& into = _raising != nullptr ? _added : _handlers;
    for (const Entry& e : other._handlers)
      if (e.live) into.push_back(e);
    for (const Entry& e : other._added) into.push_back(e);
  }
  // After the outermost raise: removed handlers go, added ones join, in the order they came.
  void Settle() const {
    if (_dead) std::erase_if(_handlers, [](const Entry& e) { return !e.live; });
    _dead = false;
    for (Entry& e : _added) _handlers.push_back(std::move(e));
    _added.clear();
  }

  mutable std::vector<Entry> _handlers;
  mutable std::vector<Entry> _added;
  mutable Raise* _raising = nullptr;
  mutable bool _dead = false;
};

}  // namespace eng
