#pragma once
// Timed input read from a text script, for tests and demos. One event per line:
//
//   0.50 down 0 270 480     # time in seconds, finger id, screen x, y (pixels)
//   0.80 move 0 300 560
//   1.00 up 0               # optional x y; without them the finger lifts where it is
//   1.20 down mouse 100 200 # "mouse" instead of a finger id: mouse button 0
//   2.00 key escape         # a key press (down and up): escape/back, return, backspace, left, ...
//   2.10 text hello world   # typed text: the rest of the line, or "quoted" (\" and \\ escape)
//   2.20 scroll 0 -3        # wheel movement x y
//   3.00 focus lost         # the application goes to the background ("gained": back in front)
//
// '#' starts a comment outside quotes; blank lines are skipped. Times must not go backwards.
#include <string>
#include <string_view>
#include <vector>

#include "engine/input.h"

namespace eng {

struct ScriptEvent {
  enum class Kind : uint8_t { Down, Move, Up, Key, Text, Scroll, Focus };
  double time = 0.0;
  Kind kind = Kind::Down;
  bool mouse = false;  // Down/Move/Up: the mouse instead of a finger
  int pointer = 0;     // finger id
  bool hasPosition = false;
  Vec2 position;       // pixels, or the scroll amount
  Key key = Key::Escape;
  std::string text;
  bool focused = true;  // Focus: gained (true) or lost
  int line = 0;        // 1-based line of the script
};

class ScriptedInput {
 public:
  // Parses a whole script. Returns false when any line is bad; every bad line is reported in
  // errors() as "line N: ..." and skipped, the good lines are kept. Replaces any earlier script.
  bool Parse(std::string_view script);
  // Reads and parses a file; a missing or oversized file is an error too.
  bool LoadFile(const std::string& path);

  const std::vector<std::string>& errors() const { return _errors; }
  const std::vector<ScriptEvent>& events() const { return _events; }

  // Feeds every event due by `now` (unscaled seconds since the script started) that has not been
  // fed yet, in order. Call after Input::BeginFrame.
  void Feed(Input& input, double now);
  bool finished() const { return _next >= _events.size(); }
  size_t pendingCount() const { return _events.size() - _next; }
  // Time of the last event (0 for an empty script).
  double duration() const { return _events.empty() ? 0.0 : _events.back().time; }
  void Rewind() { _next = 0; }

 private:
  std::vector<ScriptEvent> _events;
  std::vector<std::string> _errors;
  size_t _next = 0;
};

}  // namespace eng
