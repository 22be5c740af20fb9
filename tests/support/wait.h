#pragma once
// Waiting on work that ends outside the frame loop (a loopback peer's answer, a worker thread): by
// the wall clock, since no number of frames says when a socket has answered.
#include <chrono>
#include <functional>
#include <thread>

// Runs `frame` until `done` holds or a generous deadline passes; returns whether it held.
inline bool RunUntil(const std::function<void()>& frame, const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
