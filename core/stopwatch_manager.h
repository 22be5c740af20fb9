#pragma once
// Wall-clock durations under text tags, for analytics.
#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "core/behavior.h"

class StopwatchManager : public Singleton<StopwatchManager> {
 public:
  void StartTag(const std::string& tag);
  // Elapsed whole milliseconds since the tag's start, or -1 (with an error logged) for an unknown tag.
  int EndTag(const std::string& tag);

  // The wall clock, replaceable so that tests can drive it.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  void setClock(Clock clock) { _clock = std::move(clock); }

 private:
  void Initalize();
  std::chrono::steady_clock::time_point Now() const { return _clock ? _clock() : std::chrono::steady_clock::now(); }
  std::unique_ptr<std::map<std::string, std::chrono::steady_clock::time_point>> _stopwatches;
  Clock _clock;
};
