#pragma once
// An httplib server on an ephemeral loopback port in its own thread, and a polling helper, for tests
// that need a real peer for eng::HttpClient.
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/http.h"
#include "tests/support/wait.h"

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
