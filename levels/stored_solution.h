#pragma once
// A built-in level's stored solution: the launches the level solver found and replayed, kept as the
// touch script it wrote ("Text/Solutions/<level id>.txt"). Its launch count is the level's par, and
// its first launch is the hint a stuck player is shown.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/camera.h"
#include "engine/math.h"

class StoredSolution {
 public:
  // One fling as the script plays it, in pixels of the solver's screen (origin top left, y down).
  struct Launch {
    double downTime = 0.0;
    double upTime = 0.0;
    eng::Vec2 start;
    eng::Vec2 finger;
  };
  // A launch on the screen being played: where the finger goes down and where it lets go.
  struct Pull {
    eng::Vec2 start;
    eng::Vec2 finger;
  };

  // Longest script read and most launches kept: a stored solution is a few lines.
  static constexpr size_t kMaxTextBytes = 64 * 1024;
  static constexpr size_t kMaxLaunches = 64;

  // Reads a script of the form the solver writes ("T down 0 X Y", "T move 0 X Y", "T up 0", '#'
  // comments; the header says the screen it was made on, "on a 540x960 ... screen"). Nothing, with
  // `*error` set, for any other line, a launch without its "up", times that go backwards or points
  // that are not finite.
  static std::optional<StoredSolution> Parse(std::string_view text, std::string* error = nullptr);
  // The shipped solution of the built-in level `levelId`; nothing (logged) when there is none or it
  // does not read. Only plain ids (letters, digits, '-', '_') name a file.
  static std::optional<StoredSolution> ForLevel(const std::string& levelId);

  const std::vector<Launch>& launches() const { return _launches; }
  // The fewest launches the solver won the level with.
  int par() const { return static_cast<int>(_launches.size()); }
  int screenWidth() const { return _width; }
  int screenHeight() const { return _height; }

  // Launch `index` on a screen seen through `live` (`livePortrait`: whether that screen is portrait;
  // the universe's records exchange x and y on portrait screens, so a solution made in one
  // orientation is played mirrored in the other). The solver's view is the live camera's view on
  // the solver's screen.
  Pull PullOn(int index, const eng::Camera2D& live, bool livePortrait) const;

 private:
  std::vector<Launch> _launches;
  int _width = 540;
  int _height = 960;
};
