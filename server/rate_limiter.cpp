/*
 * Decides whether a request under a given key may go on. RateLimiter keeps token buckets in memory
 * behind a mutex, while SharedRateLimiter leaves the state to the Store and lets the request pass
 * when the store fails. In both, a limit that is not enabled admits everything, and a refusal
 * reports a wait of at least one second.
 */
#include "server/rate_limiter.h"

#include <cmath>

#include "engine/log.h"
#include "server/store.h"

namespace srv {

bool RateLimiter::Allow(const std::string& key, const RateLimit& limit, int* retryAfterSeconds) {
  return Allow(key, limit, Clock::now(), retryAfterSeconds);
}

bool RateLimiter::Allow(const std::string& key, const RateLimit& limit, Clock::time_point now, int* retryAfterSeconds) {
  if (!limit.enabled()) return true;
  std::lock_guard lock(_mutex);
  if (++_sincePrune >= 4096) PruneLocked(now);
  double capacity = limit.count;
  double perSecond = static_cast<double>(limit.count) / limit.seconds;
  auto [it, inserted] = _buckets.try_emplace(key);
  Bucket& b = it->second;
  if (inserted) {
    b.tokens = capacity;
  } else {
    double elapsed = std::chrono::duration<double>(now - b.updated).count();
    // now is read before the lock is taken, so another thread may have stored a later time; a
    // negative span counts as zero.
    b.tokens = std::min(capacity, b.tokens + std::max(0.0, elapsed) * perSecond);
  }
  b.updated = now;
  // Kept in the bucket because PruneLocked has no limit at hand to work out the refill.
  b.capacity = capacity;
  b.perSecond = perSecond;
  if (b.tokens >= 1.0) {
    b.tokens -= 1.0;
    return true;
  }
  // With 10 per 60 seconds and 0.4 tokens left, 0.6 / (1/6) is 3.6, so the caller is told 4
  // seconds.
  if (retryAfterSeconds) *retryAfterSeconds = std::max(1, static_cast<int>(std::ceil((1.0 - b.tokens) / perSecond)));
  return false;
}

// A bucket that has refilled completely holds no information; dropping it keeps memory bounded by the
// keys active within one window.
void RateLimiter::PruneLocked(Clock::time_point now) {
  _sincePrune = 0;
  for (auto it = _buckets.begin(); it != _buckets.end();) {
    const Bucket& b = it->second;
    double elapsed = std::chrono::duration<double>(now - b.updated).count();
    if (b.tokens + elapsed * b.perSecond >= b.capacity) it = _buckets.erase(it);
    else ++it;
  }
}

bool SharedRateLimiter::Allow(const std::string& key, const RateLimit& limit, int* retryAfterSeconds) {
  if (!limit.enabled()) return true;
  const long long span = static_cast<long long>(limit.seconds) * 1000000LL;
  // The spacing of events in microseconds: 10 per 60 seconds gives 6000000. The lower bound keeps
  // it from becoming 0.
  const long long interval = std::max(1LL, span / limit.count);
  const long long now = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
  if (_sincePrune.fetch_add(1, std::memory_order_relaxed) % 4096 == 4095) _store.PruneRateEvents(now);
  long long retryMicros = 0;
  StoreStatus status = _store.TakeRateEvent(key, now, interval, span, &retryMicros);
  if (status == StoreStatus::Ok) return true;
  if (status == StoreStatus::Forbidden) {
    // Rounds up to whole seconds: 2500000 microseconds become 3.
    if (retryAfterSeconds) *retryAfterSeconds = std::max(1, static_cast<int>((retryMicros + 999999) / 1000000));
    return false;
  }
  static std::atomic<long long> lastLogged{0};
  long long seconds = now / 1000000;
  if (seconds - lastLogged.exchange(seconds) >= 10)
    eng::Log::warn("Rate limit {0} could not be read from the database ({1}); the request goes on", key,
                   StoreStatusName(status));
  return true;
}

}  // namespace srv
