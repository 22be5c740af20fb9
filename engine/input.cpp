/*
 * Turns finger, mouse, key and text events into a state that game code can query during a frame.
 * Finger and button events go through Apply, which changes the state at once unless that would
 * hide something the frame has yet to show; such events wait in _deferred and BeginFrame replays
 * them. BeginFrame has to run before a frame's new events, because it clears what lasts one frame,
 * such as deltas and down/up flags. GetPointer offers touches and the mouse in one form, with
 * touches taking precedence.
 */
#include "engine/input.h"

#include <algorithm>
#include <cctype>

#include "engine/log.h"

namespace eng {

namespace {

// Indexed by the TouchPhase value, so the order must follow the enum.
const char* const kPhaseNames[] = {"Began", "Moved", "Stationary", "Ended", "Canceled"};
// Must follow the order of Key, since ParseKeyName also turns an index back into a Key. The
// assertion below checks the count but not the order.
const char* const kKeyNames[] = {"Escape", "Return", "Backspace", "Delete", "Tab",    "Space",
                                 "Left",   "Right",  "Up",        "Down",   "Home",   "End",
                                 "PageUp", "PageDown", "Copy",    "Cut",    "Paste",  "SelectAll"};
static_assert(std::size(kKeyNames) == static_cast<size_t>(Key::Count));

// Events for fingers the game never saw happen (a finger down before the window had focus);
// a few reports show the pattern without flooding the log.
constexpr int kMaxReports = 16;
// One counter for all messages: after 16 reports of whatever kind, the rest are silent.
int g_reports = 0;

template <typename... Args>
void Report(std::string_view pattern, const Args&... args) {
  if (g_reports++ < kMaxReports) Log::warn(pattern, args...);
}

// A lifted touch stays in the list until the next BeginFrame, so that the game can see how it
// ended.
bool Lifted(TouchPhase p) { return p == TouchPhase::Ended || p == TouchPhase::Canceled; }

// Editing and navigation keys, for which KeyDown accepts auto-repeat; holding another key, such as
// Escape, counts as a single press.
bool Repeats(Key key) {
  switch (key) {
    case Key::Backspace:
    case Key::Delete:
    case Key::Left:
    case Key::Right:
    case Key::Up:
    case Key::Down:
    case Key::Home:
    case Key::End:
    case Key::PageUp:
    case Key::PageDown:
      return true;
    default:
      return false;
  }
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values, so the characters are made unsigned first.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

}  // namespace

const char* TouchPhaseName(TouchPhase phase) {
  auto i = static_cast<size_t>(phase);
  return i < std::size(kPhaseNames) ? kPhaseNames[i] : "Unknown";
}

const char* KeyName(Key key) {
  auto i = static_cast<size_t>(key);
  return i < std::size(kKeyNames) ? kKeyNames[i] : "Unknown";
}

// Ignores case and also takes the aliases "back" and "enter"; `key` is left untouched when the
// name is unknown.
bool ParseKeyName(std::string_view name, Key& key) {
  for (size_t i = 0; i < std::size(kKeyNames); ++i) {
    if (SameName(name, kKeyNames[i])) {
      key = static_cast<Key>(i);
      return true;
    }
  }
  if (SameName(name, "back")) {
    key = Key::Escape;
    return true;
  }
  if (SameName(name, "enter")) {
    key = Key::Return;
    return true;
  }
  return false;
}

void Input::BeginFrame() {
  // Done before the replay below, so that a waiting down finds its finger id free again.
  _touches.erase(std::remove_if(_touches.begin(), _touches.end(),
                                [](const TouchState& t) { return Lifted(t.touch.phase); }),
                 _touches.end());
  for (auto& t : _touches) {
    t.touch.phase = TouchPhase::Stationary;
    t.touch.deltaPosition = Vec2{};
  }
  _mouseDown.reset();
  _mouseUp.reset();
  _mouseDelta = Vec2{};
  _scroll = Vec2{};
  _keyDown.reset();
  _focusChanged = false;
  _keyUp.reset();
  _text.clear();

  // Events held back from the last frame happen now, in their order; some may wait again.
  _replay.swap(_deferred);
  _deferred.clear();
  // Down, up, down, up of one finger within a single frame spreads over four: Began in the first,
  // Ended in the second, where the next down must wait again, then Began and Ended once more.
  for (const auto& e : _replay) Apply(e.kind, e.id, e.position);
  _replay.clear();
}

void Input::SetFocus(bool focused) {
  if (focused == _focused) return;
  _focused = focused;
  _focusChanged = true;
  // Lifts and releases may not arrive while another application is in front, so nothing may stay
  // held.
  if (!focused) CancelAll();
}

// Ends all touches, buttons and keys as if released now. Waiting events are dropped as well, or a
// deferred down would start a new touch in the next frame.
void Input::CancelAll() {
  for (auto& t : _touches) {
    if (!Lifted(t.touch.phase)) t.touch.phase = TouchPhase::Canceled;
  }
  _deferred.clear();
  // The up flags are taken from the held state, so this must come before the reset.
  _mouseUp |= _mouseHeld;
  _mouseHeld.reset();
  _keyUp |= _keyHeld;
  _keyHeld.reset();
}

Input::TouchState* Input::FindTouch(int fingerId) {
  for (auto& t : _touches) {
    if (t.touch.fingerId == fingerId) return &t;
  }
  return nullptr;
}

// Finger ids and button numbers overlap, so finger 0 and button 0 are told apart by the kind of
// event.
bool Input::IsDeferred(EventKind kind, int id) const {
  bool finger = kind == EventKind::FingerDown || kind == EventKind::FingerMove || kind == EventKind::FingerUp ||
                kind == EventKind::FingerCancel;
  for (const auto& e : _deferred) {
    bool eFinger = e.kind == EventKind::FingerDown || e.kind == EventKind::FingerMove || e.kind == EventKind::FingerUp ||
                   e.kind == EventKind::FingerCancel;
    if (e.id == id && eFinger == finger) return true;
  }
  return false;
}

void Input::Defer(EventKind kind, int id, Vec2 position) { _deferred.push_back(Deferred{kind, id, position}); }

void Input::Apply(EventKind kind, int id, Vec2 p) {
  // Once one event of a finger or button waits for the next frame, the later ones wait behind it.
  if (IsDeferred(kind, id)) {
    Defer(kind, id, p);
    return;
  }
  switch (kind) {
    case EventKind::FingerDown: {
      TouchState* t = FindTouch(id);
      // The old touch with this id still has to show its end in this frame; the new one starts
      // after BeginFrame has removed it.
      if (t != nullptr && Lifted(t->touch.phase)) {
        Defer(kind, id, p);
      } else if (t != nullptr) {
        Report("Input: finger {0} went down twice; taken as a move", id);
        Apply(EventKind::FingerMove, id, p);
      } else {
        TouchState s;
        s.touch.fingerId = id;
        s.touch.position = p;
        s.touch.phase = TouchPhase::Began;
        _touches.push_back(s);
      }
      break;
    }
    case EventKind::FingerMove: {
      TouchState* t = FindTouch(id);
      if (t == nullptr || Lifted(t->touch.phase)) {
        Report("Input: move of finger {0}, which is not down; ignored", id);
        break;
      }
      // Adds up over the frame: moves from x 10 to 14 and then 19 leave a delta of 9.
      t->touch.deltaPosition += p - t->touch.position;
      t->touch.position = p;
      // Began is kept, or a finger that lands and moves within one frame would never show its
      // start.
      if (t->touch.phase != TouchPhase::Began) t->touch.phase = TouchPhase::Moved;
      break;
    }
    case EventKind::FingerUp:
    case EventKind::FingerCancel: {
      TouchState* t = FindTouch(id);
      if (t == nullptr || Lifted(t->touch.phase)) {
        Report("Input: finger {0} lifted, but it is not down; ignored", id);
        break;
      }
      // Ending the touch now would overwrite Began before the game has seen it, so a quick tap
      // ends one frame later.
      if (t->touch.phase == TouchPhase::Began) {
        Defer(kind, id, p);
        break;
      }
      // The finger may lift away from its last reported place; that last stretch counts as
      // movement too.
      t->touch.deltaPosition += p - t->touch.position;
      t->touch.position = p;
      t->touch.phase = kind == EventKind::FingerUp ? TouchPhase::Ended : TouchPhase::Canceled;
      break;
    }
    case EventKind::MouseDown: {
      // ValidButton has checked the number in the public methods, so it is used as an index
      // without another test.
      auto b = static_cast<size_t>(id);
      // A release is already on show in this frame; the new press waits so that the two stay in
      // order.
      if (_mouseUp[b]) {
        Defer(kind, id, p);
        break;
      }
      if (_mouseHeld[b]) break;
      // Brings position and delta up to the place of the click, even when no separate move was
      // sent.
      MouseMove(p.x, p.y);
      _mouseHeld[b] = true;
      _mouseDown[b] = true;
      break;
    }
    case EventKind::MouseUp: {
      auto b = static_cast<size_t>(id);
      // Mirrors the finger case: a press and release within one frame show up in two successive
      // frames.
      if (_mouseDown[b]) {
        Defer(kind, id, p);
        break;
      }
      if (!_mouseHeld[b]) break;
      MouseMove(p.x, p.y);
      _mouseHeld[b] = false;
      _mouseUp[b] = true;
      break;
    }
  }
}

void Input::FingerDown(int fingerId, float x, float y) { Apply(EventKind::FingerDown, fingerId, {x, y}); }
void Input::FingerMove(int fingerId, float x, float y) { Apply(EventKind::FingerMove, fingerId, {x, y}); }
void Input::FingerUp(int fingerId, float x, float y) { Apply(EventKind::FingerUp, fingerId, {x, y}); }

void Input::FingerUp(int fingerId) {
  // An up that waits behind a deferred down takes the position that down will have had.
  Vec2 p;
  bool found = false;
  // Searches from the newest event back, since the last one waiting tells where the finger will be
  // by then.
  for (auto it = _deferred.rbegin(); it != _deferred.rend(); ++it) {
    if (it->id == fingerId && it->kind != EventKind::MouseDown && it->kind != EventKind::MouseUp) {
      p = it->position;
      found = true;
      break;
    }
  }
  if (!found) {
    // For an unknown finger the position stays at its default; Apply ignores the event anyway.
    if (const TouchState* t = FindTouch(fingerId)) p = t->touch.position;
  }
  Apply(EventKind::FingerUp, fingerId, p);
}

void Input::FingerCancel(int fingerId) {
  const TouchState* t = FindTouch(fingerId);
  Apply(EventKind::FingerCancel, fingerId, t != nullptr ? t->touch.position : Vec2{});
}

bool Input::ValidButton(int button) const {
  if (button >= 0 && button < kMouseButtons) return true;
  Report("Input: mouse button {0} is not tracked", button);
  return false;
}

void Input::MouseDown(int button, float x, float y) {
  if (ValidButton(button)) Apply(EventKind::MouseDown, button, {x, y});
}

void Input::MouseUp(int button, float x, float y) {
  if (ValidButton(button)) Apply(EventKind::MouseUp, button, {x, y});
}

void Input::MouseUp(int button) { MouseUp(button, _mousePosition.x, _mousePosition.y); }

void Input::MouseMove(float x, float y) {
  Vec2 p{x, y};
  // The first position has nothing to be measured from; a delta from the origin would look like a
  // sudden jump.
  if (_mouseSeen) _mouseDelta += p - _mousePosition;
  _mousePosition = p;
  _mouseSeen = true;
}

void Input::MouseWheel(float dx, float dy) { _scroll += Vec2{dx, dy}; }

// A repeat sets just the one-frame flag, and just for the keys in Repeats, so a held Backspace
// goes on deleting while a held Escape acts once.
void Input::KeyDown(Key key, bool repeat) {
  auto k = static_cast<size_t>(key);
  if (k >= _keyHeld.size()) return;
  if (repeat) {
    if (Repeats(key)) _keyDown[k] = true;
    return;
  }
  _keyHeld[k] = true;
  _keyDown[k] = true;
}

void Input::KeyUp(Key key) {
  auto k = static_cast<size_t>(key);
  if (k >= _keyHeld.size()) return;
  _keyHeld[k] = false;
  // Keys are not deferred: a press and release within one frame set both flags, and GetKey is
  // already false.
  _keyUp[k] = true;
}

void Input::TextInput(std::string_view utf8) {
  // A runaway source (a stuck key, a huge paste event) must not grow the frame's text without end.
  constexpr size_t kMaxTextPerFrame = 4096;
  // A piece that does not fit is dropped whole, which avoids cutting a UTF-8 character in two.
  // With 4090 bytes stored, a piece of 10 is refused, yet a later one of 6 still fits.
  if (_text.size() + utf8.size() > kMaxTextPerFrame) {
    Report("Input: more than {0} bytes of text in one frame; the rest is dropped", kMaxTextPerFrame);
    return;
  }
  _text.append(utf8);
}

Touch Input::GetTouch(int index) const {
  if (index < 0 || index >= touchCount()) {
    Report("Input: touch index {0} is out of range (touch count {1})", index, touchCount());
    return Touch{};
  }
  return _touches[static_cast<size_t>(index)].touch;
}

bool Input::GetMouseButton(int button) const {
  return button >= 0 && button < kMouseButtons && _mouseHeld[static_cast<size_t>(button)];
}
bool Input::GetMouseButtonDown(int button) const {
  return button >= 0 && button < kMouseButtons && _mouseDown[static_cast<size_t>(button)];
}
bool Input::GetMouseButtonUp(int button) const {
  return button >= 0 && button < kMouseButtons && _mouseUp[static_cast<size_t>(button)];
}

// The mouse counts as one pointer while button 0 is held and also in the frame of its release, so
// that Ended can be read. A mouse that merely hovers gives 0.
int Input::pointerCount() const {
  if (!_touches.empty()) return touchCount();
  return (_mouseHeld[0] || _mouseUp[0]) ? 1 : 0;
}

Pointer Input::GetPointer(int index) const {
  Pointer p;
  if (!_touches.empty()) {
    Touch t = GetTouch(index);
    p.id = t.fingerId;
    p.position = t.position;
    p.deltaPosition = t.deltaPosition;
    p.phase = t.phase;
    return p;
  }
  // Without touches the mouse is the sole pointer, so index 0 alone is valid, and just while
  // pointerCount is 1.
  if (index != 0 || pointerCount() == 0) {
    Report("Input: pointer index {0} is out of range (pointer count {1})", index, pointerCount());
    return p;
  }
  p.id = kMousePointerId;
  p.position = _mousePosition;
  p.deltaPosition = _mouseDelta;
  if (_mouseDown[0]) {
    p.phase = TouchPhase::Began;
  } else if (_mouseUp[0]) {
    p.phase = TouchPhase::Ended;
  } else {
    // The button is held without a change in this frame, so movement alone decides the phase.
    p.phase = _mouseDelta == Vec2{} ? TouchPhase::Stationary : TouchPhase::Moved;
  }
  return p;
}

bool Input::GetKey(Key key) const {
  auto k = static_cast<size_t>(key);
  return k < _keyHeld.size() && _keyHeld[k];
}
bool Input::GetKeyDown(Key key) const {
  auto k = static_cast<size_t>(key);
  return k < _keyDown.size() && _keyDown[k];
}
bool Input::GetKeyUp(Key key) const {
  auto k = static_cast<size_t>(key);
  return k < _keyUp.size() && _keyUp[k];
}

}  // namespace eng
