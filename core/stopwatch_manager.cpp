/*
 * Times stretches of work by text tag: StartTag stores the current time under the tag, and EndTag
 * removes that entry and returns the difference.
 */
#include "core/stopwatch_manager.h"

void StopwatchManager::Initalize() {
  _stopwatches = std::make_unique<std::map<std::string, std::chrono::steady_clock::time_point>>();
}

void StopwatchManager::StartTag(const std::string& tag) {
  // The map is made on first use. Starting a tag that is already running overwrites its start
  // time.
  if (!_stopwatches) Initalize();
  (*_stopwatches)[tag] = Now();
}

int StopwatchManager::EndTag(const std::string& tag) {
  if (!_stopwatches) {
    eng::Log::error("StopwatchManager: EndTag threw exception: no stopwatch was ever started (tag \"{0}\")", tag);
    return -1;
  }
  auto it = _stopwatches->find(tag);
  if (it == _stopwatches->end()) {
    eng::Log::error("StopwatchManager: EndTag threw exception: no stopwatch is running under the tag \"{0}\"", tag);
    return -1;
  }
  auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Now() - it->second).count();
  _stopwatches->erase(it);
  return static_cast<int>(elapsed / 1000);  // whole milliseconds, cut toward zero
}
