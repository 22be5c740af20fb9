#pragma once
// Token buckets by key ("upload|id:..." or "upload|addr:..."), held in this process only: with several
// instances each keeps its own count (see docs/scaling.md).
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/config.h"

namespace srv {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes one event from the key's allowance. False when none is left; `retryAfterSeconds` then says
  // when the next one will be.
  bool Allow(const std::string& key, const RateLimit& limit, int* retryAfterSeconds = nullptr);
  bool Allow(const std::string& key, const RateLimit& limit, Clock::time_point now, int* retryAfterSeconds);

 private:
  struct Bucket {
    double tokens = 0;
    Clock::time_point updated;
    double capacity = 0;
    double perSecond = 0;
  };
  void PruneLocked(Clock::time_point now);

  std::mutex _mutex;
  std::unordered_map<std::string, Bucket> _buckets;
  std::size_t _sincePrune = 0;
};

}  // namespace srv
