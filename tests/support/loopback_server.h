#pragma once
// An httplib server on an ephemeral loopback port in its own thread, and a polling helper, for tests
// that need a real peer for eng::HttpClient.
#include <httplib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "engine/http.h"

class LoopbackServer {
 public:
  explicit LoopbackServer(httplib::Server& server) : _server(server) {
    _server.set_keep_alive_timeout(1);
    port = _server.bind_to_any_port("127.0.0.1");
    _thread = std::thread([this] { _server.listen_after_bind(); });
    // stop() is ignored until the server loop runs, so do not hand out the port before that.
    while (!_server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LoopbackServer() {
    _server.stop();
    _thread.join();
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }

  int port = -1;

 private:
  httplib::Server& _server;
  std::thread _thread;
};

// Client settings for loopback: no proxies from the environment, short time-outs.
inline eng::HttpSettings LoopbackHttpSettings() {
  eng::HttpSettings s;
  s.useEnvironmentProxy = false;
  s.connectTimeoutMs = 3000;
  s.totalTimeoutMs = 5000;
  return s;
}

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
