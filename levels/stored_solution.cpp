/*
 * Reads a recorded touch script into a list of launches and maps a launch onto the player's
 * screen. ForLevel loads a level's text and gives it to Parse, which goes line by line and stops
 * at the first bad one; a comment line can set the size of the screen the touches were made on.
 * PullOn later uses that size to convert a launch's first and last finger points to the live
 * camera. Launches are kept in time order and do not overlap.
 */
#include "levels/stored_solution.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/log.h"
#include "engine/resources.h"

namespace {

// Returns false so that a caller can report and refuse in one statement; a null error drops the
// message.
bool Fail(std::string* error, int line, const std::string& why) {
  if (error) *error = eng::Format("line {0}: {1}", line, why);
  return false;
}

// The words of one line, at most `max`; false when there are more.
bool Words(std::string_view line, std::vector<std::string_view>& out, size_t max) {
  out.clear();
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i >= line.size()) break;
    size_t j = i;
    while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
    if (out.size() == max) return false;
    out.push_back(line.substr(i, j - i));
    i = j;
  }
  return true;
}

// The word is copied because strtod needs a terminated string and a string_view has no terminator;
// 32 characters plus the terminator fit the buffer. The whole word must be used up, so "12px"
// fails, as do infinities and NaN.
bool Number(std::string_view word, double& out) {
  if (word.empty() || word.size() > 32) return false;
  char buffer[40];
  word.copy(buffer, word.size());
  buffer[word.size()] = '\0';
  char* end = nullptr;
  out = std::strtod(buffer, &end);
  return end == buffer + word.size() && std::isfinite(out);
}

// "on a 540x960" in a header comment gives the solver's screen.
void ReadScreen(std::string_view comment, int& width, int& height) {
  const size_t at = comment.find("on a ");
  if (at == std::string_view::npos) return;
  int w = 0, h = 0;
  const std::string rest(comment.substr(at + 5, 24));
  // Both sides must lie between 64 and 16384; otherwise the size stays as it was.
  if (std::sscanf(rest.c_str(), "%dx%d", &w, &h) == 2 && w >= 64 && h >= 64 && w <= 16384 && h <= 16384) {
    width = w;
    height = h;
  }
}

// The id becomes part of a resource path, so dots and slashes are refused to keep the path inside
// the solutions folder.
bool PlainId(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

}  // namespace

// Each down, its moves and its up become one launch, added only at the up. For example, "0.5 down
// 0 100 200", "0.8 move 0 100 300", "0.9 up 0" gives downTime 0.5, start (100, 200), finger (100,
// 300) and upTime 0.9. Text with no touches gives a solution without launches.
std::optional<StoredSolution> StoredSolution::Parse(std::string_view text, std::string* error) {
  if (text.size() > kMaxTextBytes) {
    if (error) *error = eng::Format("the script is longer than {0} bytes", kMaxTextBytes);
    return std::nullopt;
  }
  StoredSolution s;
  std::vector<std::string_view> words;
  bool down = false;
  Launch current;
  double last = 0.0;
  int lineNo = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // Steps past the newline; after a last line without one, pos exceeds the size and the loop
    // ends.
    pos = end + 1;
    ++lineNo;
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) continue;
    if (line[first] == '#') {
      ReadScreen(line, s._width, s._height);
      continue;
    }
    if (!Words(line, words, 5) || words.size() < 3) {
      Fail(error, lineNo, "not a touch of the form \"TIME down|move|up 0 [X Y]\"");
      return std::nullopt;
    }
    double t = 0.0;
    // Equal times are allowed. Since last starts at 0, negative times are refused too.
    if (!Number(words[0], t) || t < last || t > 3600.0) {
      Fail(error, lineNo, "the time is not a number after the one before");
      return std::nullopt;
    }
    last = t;
    const std::string_view kind = words[1];
    if (words[2] != "0") {
      Fail(error, lineNo, "a stored solution plays with one finger, 0");
      return std::nullopt;
    }
    eng::Vec2 p;
    if (kind == "down" || kind == "move") {
      double x = 0.0, y = 0.0;
      if (words.size() != 5 || !Number(words[3], x) || !Number(words[4], y) || std::fabs(x) > 1e5 ||
          std::fabs(y) > 1e5) {
        Fail(error, lineNo, "a touch needs a point, X Y in pixels");
        return std::nullopt;
      }
      p = {static_cast<float>(x), static_cast<float>(y)};
    } else if (kind != "up" || words.size() != 3) {
      Fail(error, lineNo, "not a touch of the form \"TIME down|move|up 0 [X Y]\"");
      return std::nullopt;
    }
    if (kind == "down") {
      if (down) {
        Fail(error, lineNo, "a second finger down before the first one lifted");
        return std::nullopt;
      }
      if (s._launches.size() == kMaxLaunches) {
        Fail(error, lineNo, eng::Format("more than {0} launches", kMaxLaunches));
        return std::nullopt;
      }
      down = true;
      current = {};
      current.downTime = t;
      current.start = current.finger = p;
    } else if (kind == "move") {
      if (!down) {
        Fail(error, lineNo, "a move with no finger down");
        return std::nullopt;
      }
      // Only the latest point is kept, so the path the finger took is lost.
      current.finger = p;
    } else {
      if (!down) {
        Fail(error, lineNo, "an up with no finger down");
        return std::nullopt;
      }
      down = false;
      current.upTime = t;
      s._launches.push_back(current);
    }
  }
  if (down) {
    Fail(error, lineNo, "the last launch never lets go");
    return std::nullopt;
  }
  return s;
}

// An unsuitable id, an absent text and a text that does not parse all give nullopt, but only the
// last is logged.
std::optional<StoredSolution> StoredSolution::ForLevel(const std::string& levelId) {
  if (!PlainId(levelId)) return std::nullopt;
  const std::string path = "Text/Solutions/" + levelId + ".txt";
  std::optional<std::string> text = eng::Resources::ReadText(path, kMaxTextBytes);
  if (!text) return std::nullopt;
  std::string error;
  std::optional<StoredSolution> s = Parse(*text, &error);
  if (!s) eng::Log::warn("The stored solution {0} does not read: {1}", path, error);
  return s;
}

// An index outside the launches gives a default Pull.
StoredSolution::Pull StoredSolution::PullOn(int index, const eng::Camera2D& live, bool livePortrait) const {
  if (index < 0 || index >= par()) return {};
  const Launch& l = _launches[static_cast<size_t>(index)];
  // The solver's view of the level: the live one on the solver's screen. What the view keeps in
  // sight is in the live screen's coordinates, which are the solver's exchanged when the two
  // orientations differ.
  const bool solverPortrait = _width <= _height;
  // Starts as a copy of the live camera, so settings not overridden below stay the same.
  eng::Camera2D solver = live;
  if (solverPortrait != livePortrait) {
    const eng::Vec2 keep = live.keepInView();
    solver.setKeepInView({keep.y, keep.x}, live.keepInViewMargin());
    solver.setCenter({live.center().y, live.center().x});
  }
  solver.setScreenSize(static_cast<float>(_width), static_cast<float>(_height));
  // Goes from solver pixels to the world and on to live pixels. When the orientations differ the
  // world axes are exchanged between the two steps, so world point (3, -4) becomes (-4, 3),
  // matching the exchanged center and kept view above.
  auto toLive = [&](eng::Vec2 px) {
    eng::Vec2 w = solver.ScreenToWorld(px);
    if (solverPortrait != livePortrait) w = {w.y, w.x};
    return live.WorldToScreen(w);
  };
  return {toLive(l.start), toLive(l.finger)};
}
