#pragma once
// The base of the game's state machines: an enum of states, enter/update/exit handlers per state, and
// an optional analytics report of every change, sent to the scene's analytics sink.
//
// A subclass registers its handlers in BindStates() (called from the creation hook), requests its first
// state itself, and calls FSM<T>::Update() if it overrides the frame hook. A subclass that overrides
// ChangeState(T) adds `using FSM<T>::ChangeState;` to keep the numeric form visible.
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/analytics_sink.h"
#include "core/behavior.h"
#include "engine/enum_names.h"
#include "engine/log.h"

// Runs the handlers; knows nothing of analytics or of the requested-state field.
template <eng::NamedEnum T>
class StateMachine {
 public:
  using Handler = std::function<void()>;

  StateMachine() : _handlers(static_cast<size_t>(eng::EnumCount<T>())) {}

  void Bind(T state, Handler enter, Handler update, Handler exit) {
    Handlers& h = _handlers[static_cast<size_t>(state)];
    h.enter = std::move(enter);
    h.update = std::move(update);
    h.exit = std::move(exit);
  }

  std::optional<T> current() const { return _current; }

  void ChangeTo(T state) {
    if (_current == state) return;
    const unsigned request = ++_requests;
    if (_current) {
      T old = *_current;
      // While exiting no state is current, so a change asked for by the exit handler cannot run it again.
      _current.reset();
      Run(_handlers[static_cast<size_t>(old)].exit);
      // A change asked for during the exit has already completed and wins.
      if (_requests != request) return;
    }
    _current = state;
    Run(_handlers[static_cast<size_t>(state)].enter);
  }

  void Update() {
    if (_current) Run(_handlers[static_cast<size_t>(*_current)].update);
  }

 private:
  struct Handlers {
    Handler enter, update, exit;
  };
  static void Run(const Handler& h) {
    if (h) h();
  }

  std::vector<Handlers> _handlers;
  std::optional<T> _current;
  unsigned _requests = 0;
};

template <eng::NamedEnum T>
class FSM : public Behavior {
 public:
  T state() const { return _state; }
  void setState(T value) { ChangeState(value); }

  virtual bool shouldLogAnalytics() const { return false; }

  virtual void ChangeState(T state) {
    if (!eng::IsEnumMember(state)) {
      eng::Log::error("{0} on {1}: {2} is not a state.", "ChangeState", gameObject().name(),
                      static_cast<long long>(state));
      return;
    }
    if (shouldLogAnalytics()) {
      if (AnalyticsSink* analytics = AnalyticsSink::Of(scene()))
        analytics->CustomEvent(ChangeStateEventName(),
                               AnalyticsParams{{"from", eng::EnumName(_state)}, {"to", eng::EnumName(state)}});
    }
    _state = state;
    fsm.ChangeTo(state);
  }

  // The state at `position` in the enum's order.
  void ChangeState(int position) {
    if (position < 0 || position >= eng::EnumCount<T>()) {
      eng::Log::error("{0} on {1}: there is no state at position {2}.", "ChangeState", gameObject().name(), position);
      return;
    }
    ChangeState(static_cast<T>(position));
  }

  void Awake() override {
    Behavior::Awake();
    BindStates();
  }

  void Update() override { fsm.Update(); }

 protected:
  // Registers the handlers of each state; called once from the creation hook.
  virtual void BindStates() {}

  template <typename X>
  void RegisterState(T state, void (X::*enter)(), std::type_identity_t<void (X::*)()> update = nullptr,
                     std::type_identity_t<void (X::*)()> exit = nullptr) {
    X* self = static_cast<X*>(this);
    auto bind = [self](void (X::*m)()) -> std::function<void()> {
      if (m == nullptr) return {};
      return [self, m] { (self->*m)(); };
    };
    fsm.Bind(state, bind(enter), bind(update), bind(exit));
  }

  void RegisterState(T state, std::function<void()> enter, std::function<void()> update = {},
                     std::function<void()> exit = {}) {
    fsm.Bind(state, std::move(enter), std::move(update), std::move(exit));
  }

  T _state{};
  StateMachine<T> fsm;

 private:
  // "<object name>.change_state", made again only when the object's name has changed: a change of
  // state during play costs no allocation for it.
  const std::string& ChangeStateEventName() {
    if (_eventName.empty() || _eventObjectName != gameObject().name()) {
      _eventObjectName = gameObject().name();
      _eventName = _eventObjectName + ".change_state";
    }
    return _eventName;
  }
  std::string _eventObjectName;
  std::string _eventName;
};
