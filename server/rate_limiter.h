#pragma once
// Rate limits by key ("upload|id:..." or "upload|addr:<address hash>"): token buckets held in this
// process (one instance on its own database), or counters in the shared database, so that every
// instance on it enforces one limit.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

#include "server/config.h"

namespace srv {

class Store;

class RequestLimiter {
 public:
  virtual ~RequestLimiter() = default;
  // Takes one event from the key's allowance. False when none is left; `retryAfterSeconds` then says
  // when the next one will be.
  virtual bool Allow(const std::string& key, const RateLimit& limit, int* retryAfterSeconds = nullptr) = 0;
};

class RateLimiter : public RequestLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  bool Allow(const std::string& key, const RateLimit& limit, int* retryAfterSeconds = nullptr) override;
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

// The same allowance kept in the database: each event moves the key's "theoretical arrival time" on by
// the limit's interval, and is allowed while that time is no more than the limit's span ahead of now
// (so COUNT events at once, then one per SECONDS/COUNT). One statement takes the event atomically on
// any instance. When the database cannot be asked the request is let through (it fails at the
// database anyway) and that is logged.
class SharedRateLimiter : public RequestLimiter {
 public:
  explicit SharedRateLimiter(Store& store) : _store(store) {}
  bool Allow(const std::string& key, const RateLimit& limit, int* retryAfterSeconds = nullptr) override;

 private:
  Store& _store;
  std::atomic<unsigned> _sincePrune{0};
};

}  // namespace srv
