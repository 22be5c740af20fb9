#pragma once
// The flight of a launched planet against the preview drawn while it was aimed.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/math.h"

struct FlightMatch {
  bool followed = true;
  // Physics steps the planet went through on the preview's points.
  size_t steps = 0;
  std::string what;
};

// Runs `frames` frames (`frame` runs one) from the moment the planet starts to move and checks that
// after each one the planet (`where`, in screen pixels, as the preview's points are) stands exactly
// on the preview point of the step it is at: the one it stood on before or one of the next
// `stepsPerFrame` (a frame holds at most one fixed step at normal speed, more on a faster clock).
// Exactly means to the bit.
inline FlightMatch FollowFlight(const std::vector<eng::Vec2>& preview, const std::function<eng::Vec2()>& where,
                                const std::function<void()>& frame, int frames, size_t stepsPerFrame = 1) {
  FlightMatch m;
  for (int f = 0; f <= frames; ++f) {
    if (f > 0) frame();
    const eng::Vec2 now = where();
    size_t k = m.steps;
    while (k < preview.size() && k < m.steps + stepsPerFrame && preview[k] != now) ++k;
    if (k >= preview.size() || preview[k] != now) {
      m.followed = false;
      m.what = eng::Format("frame {0}: the planet is at ({1}, {2}), the preview's point {3} at ({4}, {5})", f, now.x,
                           now.y, m.steps + 1, k < preview.size() ? preview[k].x : 0.0f,
                           k < preview.size() ? preview[k].y : 0.0f);
      return m;
    }
    m.steps = k;
  }
  return m;
}
