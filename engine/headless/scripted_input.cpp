/*
 * Turns a text script into a list of events in time order and replays it into an Input. Parse
 * takes each line through the same steps: cut the comment, read the time, read the verb, check its
 * arguments. A bad line adds one error and is skipped, so a single pass reports the bad lines
 * together. LoadFile reads a file and hands its text to Parse. Feed then moves _next over the
 * events that have come due, so each is delivered once.
 */
#include "engine/headless/scripted_input.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/log.h"
#include "engine/number_text.h"

namespace eng {

namespace {

// 4 MiB, checked by LoadFile before it reads; Parse itself takes text of any length.
constexpr size_t kMaxScriptBytes = 4u << 20;
constexpr int kMaxFingerId = 31;
// Limits positions and scroll amounts alike, in both directions.
constexpr float kMaxCoordinate = 100000.0f;
constexpr double kMaxTime = 1e6;

// '\r' counts as space so that files with Windows line ends read the same; '\n' is absent because
// Parse has already split on it.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Cuts a trailing comment, leaving '#' inside double quotes alone.
std::string_view StripComment(std::string_view s) {
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    // Skips the escaped character, so that an escaped quote does not end the quoted part: in
    // "a\"#b" the '#' is kept.
    if (quoted && s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      quoted = !quoted;
    } else if (s[i] == '#' && !quoted) {
      return s.substr(0, i);
    }
  }
  return s;
}

std::string_view NextToken(std::string_view& rest) {
  rest = Trim(rest);
  // Stays 0 when nothing is left, and the empty token tells the caller that the line has run out.
  // The space after a token remains in rest, which is why callers trim it before looking for
  // leftovers.
  size_t end = 0;
  while (end < rest.size() && !IsSpace(rest[end])) ++end;
  std::string_view token = rest.substr(0, end);
  rest.remove_prefix(end);
  return token;
}

bool ParseDouble(std::string_view s, double& out) {
  // The qualifier is needed: a plain ParseDouble would find this two-argument helper first.
  const std::optional<double> value = eng::ParseDouble(s);
  // Infinity and NaN are refused too, since a NaN time would slip past the range comparisons in
  // Parse.
  if (!value || !std::isfinite(*value)) return false;
  out = *value;
  return true;
}

bool ParseCoordinate(std::string_view s, float& out) {
  double d = 0;
  if (!ParseDouble(s, d) || std::fabs(d) > kMaxCoordinate) return false;
  out = static_cast<float>(d);
  return true;
}

bool ParseQuoted(std::string_view s, std::string& out, std::string& error) {
  out.clear();
  // Starts at 1 because the caller has checked that s opens with a quote.
  for (size_t i = 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\' && i + 1 < s.size()) {
      // The character after a backslash is taken as it stands, so \" gives a quote and \n gives
      // the letter n, not a line break.
      out.push_back(s[++i]);
    } else if (c == '"') {
      if (!Trim(s.substr(i + 1)).empty()) {
        error = "unexpected text after the closing quote";
        return false;
      }
      return true;
    } else {
      out.push_back(c);
    }
  }
  error = "missing closing quote";
  return false;
}

}  // namespace

bool ScriptedInput::Parse(std::string_view script) {
  _events.clear();
  _errors.clear();
  _next = 0;

  // Which pointers are down after the lines accepted so far, so that a second press or a release
  // without a press is caught here and not during the replay.
  std::set<int> fingersDown;
  bool mouseDown = false;
  double lastTime = 0.0;
  int lineNo = 0;
  size_t pos = 0;
  // The <= lets a last line without a newline through, and size + 1 ends the loop. For "a\nb" pos
  // goes 0, 2, 4.
  while (pos <= script.size()) {
    size_t nl = script.find('\n', pos);
    std::string_view raw = script.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? script.size() + 1 : nl + 1;
    // Counted before blank lines are skipped, so that errors give the line as an editor shows it.
    ++lineNo;

    std::string_view rest = Trim(StripComment(raw));
    if (rest.empty()) continue;
    auto fail = [&](const std::string& what) { _errors.push_back(Format("line {0}: {1}", lineNo, what)); };

    ScriptEvent e;
    e.line = lineNo;
    std::string_view timeText = NextToken(rest);
    if (!ParseDouble(timeText, e.time) || e.time < 0.0 || e.time > kMaxTime) {
      fail(Format("\"{0}\" is not a time in seconds", timeText));
      continue;
    }
    // Feed stops at the first event that is not yet due, so an earlier time behind a later one
    // would arrive late. Equal times are fine and keep their order in the script.
    if (e.time < lastTime) {
      fail(Format("time {0} is before the previous event's {1}", e.time, lastTime));
      continue;
    }
    std::string_view verb = NextToken(rest);
    if (verb.empty()) {
      fail("an event is missing after the time");
      continue;
    }

    if (verb == "down" || verb == "move" || verb == "up") {
      e.kind = verb == "down" ? ScriptEvent::Kind::Down : verb == "move" ? ScriptEvent::Kind::Move : ScriptEvent::Kind::Up;
      std::string_view who = NextToken(rest);
      if (who == "mouse") {
        e.mouse = true;
      } else {
        auto [ptr, ec] = std::from_chars(who.data(), who.data() + who.size(), e.pointer);
        // from_chars stops at the first character that is not a digit, so the ptr test is what
        // refuses "3x".
        if (who.empty() || ec != std::errc() || ptr != who.data() + who.size() || e.pointer < 0 ||
            e.pointer > kMaxFingerId) {
          fail(Format("\"{0}\" is not a finger id (0 to {1}) or \"mouse\"", who, kMaxFingerId));
          continue;
        }
      }
      std::string_view xs = NextToken(rest);
      std::string_view ys = NextToken(rest);
      if (!Trim(rest).empty()) {
        fail(Format("unexpected \"{0}\" after the position", Trim(rest)));
        continue;
      }
      // Only an up may leave out its position; Feed then calls the release without coordinates.
      if (!xs.empty() || e.kind != ScriptEvent::Kind::Up) {
        if (!ParseCoordinate(xs, e.position.x) || !ParseCoordinate(ys, e.position.y)) {
          fail(Format("{0} needs a position x y in pixels", verb));
          continue;
        }
        e.hasPosition = true;
      }
      std::string name = e.mouse ? std::string("the mouse") : Format("finger {0}", e.pointer);
      bool isDown = e.mouse ? mouseDown : fingersDown.count(e.pointer) > 0;
      if (e.kind == ScriptEvent::Kind::Down && isDown) {
        fail(Format("{0} is already down", name));
        continue;
      }
      // The mouse may move with no button down, while a finger exists for the script only between
      // its down and up.
      if (e.kind != ScriptEvent::Kind::Down && !isDown && !(e.mouse && e.kind == ScriptEvent::Kind::Move)) {
        fail(Format("{0} is not down", name));
        continue;
      }
      // Changed only once the line has passed its checks, so a rejected down does not make a later
      // up valid.
      if (e.kind != ScriptEvent::Kind::Move) {
        bool nowDown = e.kind == ScriptEvent::Kind::Down;
        if (e.mouse) {
          mouseDown = nowDown;
        } else if (nowDown) {
          fingersDown.insert(e.pointer);
        } else {
          fingersDown.erase(e.pointer);
        }
      }
    } else if (verb == "key") {
      e.kind = ScriptEvent::Kind::Key;
      std::string_view name = NextToken(rest);
      if (!ParseKeyName(name, e.key)) {
        fail(Format("\"{0}\" is not a key name", name));
        continue;
      }
      if (!Trim(rest).empty()) {
        fail(Format("unexpected \"{0}\" after the key", Trim(rest)));
        continue;
      }
    } else if (verb == "text") {
      e.kind = ScriptEvent::Kind::Text;
      // Unquoted text loses its outer spaces and ends at a '#'; quotes keep both.
      std::string_view body = Trim(rest);
      if (!body.empty() && body.front() == '"') {
        std::string error;
        if (!ParseQuoted(body, e.text, error)) {
          fail(error);
          continue;
        }
      } else {
        e.text.assign(body);
      }
      // Catches an empty pair of quotes as well as a bare verb.
      if (e.text.empty()) {
        fail("text needs something to type");
        continue;
      }
    } else if (verb == "scroll") {
      e.kind = ScriptEvent::Kind::Scroll;
      std::string_view xs = NextToken(rest);
      std::string_view ys = NextToken(rest);
      if (!ParseCoordinate(xs, e.position.x) || !ParseCoordinate(ys, e.position.y) || !Trim(rest).empty()) {
        fail("scroll needs two amounts x y");
        continue;
      }
    } else if (verb == "focus") {
      e.kind = ScriptEvent::Kind::Focus;
      std::string_view what = NextToken(rest);
      if ((what != "lost" && what != "gained") || !Trim(rest).empty()) {
        fail("focus needs \"lost\" or \"gained\"");
        continue;
      }
      e.focused = what == "gained";
    } else {
      fail(Format("unknown event \"{0}\" (expected down, move, up, key, text, scroll or focus)", verb));
      continue;
    }
    // A rejected line does not reach this point, so its time cannot make the lines after it fail.
    lastTime = e.time;
    _events.push_back(std::move(e));
  }

  for (const auto& err : _errors) Log::error("Input script: {0}", err);
  // The events that did parse stay in the list even on failure; GameLoop then drops the whole
  // object.
  return _errors.empty();
}

bool ScriptedInput::LoadFile(const std::string& path) {
  // Cleared before the file is looked at, so a failed load leaves no old events to feed.
  _events.clear();
  _errors.clear();
  _next = 0;
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  // Tested before the size, which is a huge value when file_size fails.
  if (ec) {
    _errors.push_back(Format("{0}: cannot read the input script", path));
  } else if (size > kMaxScriptBytes) {
    _errors.push_back(Format("{0}: the input script is larger than {1} bytes", path, kMaxScriptBytes));
  }
  std::ifstream in(path, std::ios::binary);
  if (_errors.empty() && !in) _errors.push_back(Format("{0}: cannot open the input script", path));
  if (!_errors.empty()) {
    Log::error("Input script: {0}", _errors.front());
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // The temporary text lives until Parse returns, which is enough because events hold their own
  // strings.
  bool ok = Parse(text.str());
  for (auto& err : _errors) err = path + ": " + err;
  return ok;
}

void ScriptedInput::Feed(Input& input, double now) {
  // A long frame catches up in order: with events at 0.1, 0.2 and 0.5, a now of 0.3 sends two and
  // leaves _next at 2.
  while (_next < _events.size() && _events[_next].time <= now) {
    const ScriptEvent& e = _events[_next++];
    switch (e.kind) {
      case ScriptEvent::Kind::Down:
        if (e.mouse) {
          input.MouseDown(0, e.position.x, e.position.y);
        } else {
          input.FingerDown(e.pointer, e.position.x, e.position.y);
        }
        break;
      case ScriptEvent::Kind::Move:
        if (e.mouse) {
          input.MouseMove(e.position.x, e.position.y);
        } else {
          input.FingerMove(e.pointer, e.position.x, e.position.y);
        }
        break;
      case ScriptEvent::Kind::Up:
        if (e.mouse) {
          if (e.hasPosition) {
            input.MouseUp(0, e.position.x, e.position.y);
          } else {
            input.MouseUp(0);
          }
        } else if (e.hasPosition) {
          input.FingerUp(e.pointer, e.position.x, e.position.y);
        } else {
          input.FingerUp(e.pointer);
        }
        break;
      case ScriptEvent::Kind::Key:
        input.KeyDown(e.key);
        // Press and release go in together, so a scripted key is not held from one frame to the
        // next.
        input.KeyUp(e.key);
        break;
      case ScriptEvent::Kind::Text:
        input.TextInput(e.text);
        break;
      case ScriptEvent::Kind::Scroll:
        // For a scroll, position holds the two amounts and not a place on the screen.
        input.MouseWheel(e.position.x, e.position.y);
        break;
      case ScriptEvent::Kind::Focus:
        input.SetFocus(e.focused);
        break;
    }
  }
}

}  // namespace eng
