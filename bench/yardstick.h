#pragma once
// Figures beside their yardsticks. The machine is shared, so a benchmark's absolute time moves with
// the load; a ratio of two codes measured in alternating turns within one run moves much less when
// the fastest single call of each is kept: a call that another process interrupted is slower, never
// faster, so the fastest one is the code's own time.
#include <array>
#include <chrono>
#include <cstddef>

namespace bench {

// The fastest call of each callable, in seconds, over `rounds` rounds; in each round every callable
// in turn is called again and again for about `turnSeconds` (at least once).
template <typename... F>
std::array<double, sizeof...(F)> BestSecondsPerCall(int rounds, double turnSeconds, F&&... f) {
  using Clock = std::chrono::steady_clock;
  std::array<double, sizeof...(F)> best;
  best.fill(1e300);
  for (int round = 0; round < rounds; ++round) {
    std::size_t k = 0;
    auto turn = [&](auto& fn) {
      const auto start = Clock::now();
      auto last = start;
      do {
        fn();
        const auto now = Clock::now();
        const double call = std::chrono::duration<double>(now - last).count();
        if (call < best[k]) best[k] = call;
        last = now;
      } while (std::chrono::duration<double>(last - start).count() < turnSeconds);
      ++k;
    };
    (turn(f), ...);
  }
  return best;
}

}  // namespace bench
