#pragma once
// Pointer, key and text input as the game reads it each frame, fed by a back end (SDL events, a
// script, a test). Positions are window pixels, origin top left, y down.
//
// Frame protocol: BeginFrame() ages the previous frame (Began becomes Stationary, Ended touches are
// dropped, per-frame flags clear), then the back end feeds this frame's events, then the game reads.
// Nothing is lost when events come faster than frames: a finger that goes down and up within one
// frame is Began in that frame and Ended in the next; the same holds for mouse clicks.
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.h"

namespace eng {

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Canceled };
const char* TouchPhaseName(TouchPhase phase);

struct Touch {
  int fingerId = -1;
  Vec2 position;
  Vec2 deltaPosition;  // movement since the previous frame
  TouchPhase phase = TouchPhase::Canceled;
};

// Escape is the phone's back key. Copy, Cut, Paste and SelectAll are the editing shortcuts
// (Ctrl or Cmd with C, X, V, A on a desktop).
enum class Key : uint8_t {
  Escape, Return, Backspace, Delete, Tab, Space,
  Left, Right, Up, Down, Home, End, PageUp, PageDown,
  Copy, Cut, Paste, SelectAll,
  Count
};
const char* KeyName(Key key);
// Accepts the names KeyName gives, in any case, and "back" and "enter"; false for anything else.
bool ParseKeyName(std::string_view name, Key& key);

// The pointer id of the mouse in the pointer view and for IsPointerOverUI; fingers use their ids.
constexpr int kMousePointerId = -1;

struct Pointer {
  int id = kMousePointerId;
  Vec2 position;
  Vec2 deltaPosition;
  TouchPhase phase = TouchPhase::Canceled;
};

class Input {
 public:
  static constexpr int kMouseButtons = 3;  // 0 left, 1 right, 2 middle

  Input() = default;

  void BeginFrame();
  // Releases everything at once (focus lost, scene reset): touches become Canceled for one frame.
  void CancelAll();

  // Back-end events. Unknown fingers and buttons are ignored with a log line.
  void FingerDown(int fingerId, float x, float y);
  void FingerMove(int fingerId, float x, float y);
  void FingerUp(int fingerId, float x, float y);
  void FingerUp(int fingerId);  // at its last position
  void FingerCancel(int fingerId);
  void MouseDown(int button, float x, float y);
  void MouseMove(float x, float y);
  void MouseUp(int button, float x, float y);
  void MouseUp(int button);
  void MouseWheel(float dx, float dy);
  void KeyDown(Key key, bool repeat = false);
  void KeyUp(Key key);
  void TextInput(std::string_view utf8);

  // Touches in the order their fingers went down.
  int touchCount() const { return static_cast<int>(_touches.size()); }
  // An index outside 0..touchCount()-1 is reported and gives a Canceled touch with finger -1.
  Touch GetTouch(int index) const;

  bool GetMouseButton(int button) const;
  bool GetMouseButtonDown(int button) const;
  bool GetMouseButtonUp(int button) const;
  Vec2 mousePosition() const { return _mousePosition; }
  Vec2 mouseDelta() const { return _mouseDelta; }
  bool mousePresent() const { return _mouseSeen; }

  // Touches and the mouse as one list: the touches when there are any, else the mouse while
  // button 0 is held or was released this frame (id kMousePointerId).
  int pointerCount() const;
  Pointer GetPointer(int index) const;

  // Wheel movement this frame; positive y scrolls up (content moves down).
  Vec2 scrollDelta() const { return _scroll; }

  bool GetKey(Key key) const;
  bool GetKeyDown(Key key) const;  // includes auto-repeats of the editing keys
  bool GetKeyUp(Key key) const;

  // Typed text this frame, UTF-8.
  const std::string& inputText() const { return _text; }
  // Text fields ask for text input while focused; the back end shows a keyboard or enables IME.
  void setTextInputActive(bool active) { _textInputActive = active; }
  bool textInputActive() const { return _textInputActive; }

  // Whether the application has the input focus (in front, not in the background). The back end
  // reports each change; losing the focus releases every pointer and key.
  void SetFocus(bool focused);
  bool focused() const { return _focused; }
  // The focus changed during this frame.
  bool focusChanged() const { return _focusChanged; }

  // Set by the UI kit: whether a pointer (finger id or kMousePointerId) is over a UI element.
  std::function<bool(int pointerId)> pointerOverUI;
  bool IsPointerOverUI(int pointerId) const { return pointerOverUI ? pointerOverUI(pointerId) : false; }

 private:
  bool _focused = true;
  bool _focusChanged = false;
  struct TouchState {
    Touch touch;
  };
  enum class EventKind : uint8_t { FingerDown, FingerMove, FingerUp, FingerCancel, MouseDown, MouseUp };
  struct Deferred {
    EventKind kind;
    int id;
    Vec2 position;
  };

  TouchState* FindTouch(int fingerId);
  bool IsDeferred(EventKind kind, int id) const;
  void Defer(EventKind kind, int id, Vec2 position);
  void Apply(EventKind kind, int id, Vec2 position);
  bool ValidButton(int button) const;

  std::vector<TouchState> _touches;
  std::vector<Deferred> _deferred;
  std::vector<Deferred> _replay;

  std::bitset<kMouseButtons> _mouseHeld;
  std::bitset<kMouseButtons> _mouseDown;
  std::bitset<kMouseButtons> _mouseUp;
  Vec2 _mousePosition;
  Vec2 _mouseDelta;
  bool _mouseSeen = false;
  Vec2 _scroll;

  std::bitset<static_cast<size_t>(Key::Count)> _keyHeld;
  std::bitset<static_cast<size_t>(Key::Count)> _keyDown;
  std::bitset<static_cast<size_t>(Key::Count)> _keyUp;

  std::string _text;
  bool _textInputActive = false;
};

}  // namespace eng
