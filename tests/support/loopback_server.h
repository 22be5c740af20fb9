#pragma once
// A test peer for eng::HttpClient: the service's own HTTP layer on an ephemeral loopback port, with a
// handler the test writes, and the client settings that suit it.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "engine/http.h"
#include "server/http_server.h"
#include "tests/support/wait.h"

class LoopbackServer {
 public:
  using Handler = std::function<srv::Response(const srv::Request&)>;

  explicit LoopbackServer(Handler handler) : _server(Options(), std::move(handler)) {
    std::string error;
    if (_server.Start(&error)) port = _server.port();
  }
  ~LoopbackServer() { _server.Stop(std::chrono::milliseconds(1000)); }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }

  int port = -1;

 private:
  static srv::HttpServerOptions Options() {
    srv::HttpServerOptions o;
    o.port = 0;
    o.ioThreads = 1;
    o.workerThreads = 4;
    o.idleTimeout = std::chrono::milliseconds(1000);
    o.maxConnectionsPerAddress = 0;
    o.logRequests = false;
    return o;
  }
  srv::HttpServer _server;
};

// An answer with a body of the given type.
inline srv::Response TextResponse(int status, std::string body, std::string contentType = "text/plain") {
  srv::Response r;
  r.status = status;
  r.body = std::move(body);
  r.contentType = std::move(contentType);
  return r;
}

// The value of `name` in a query text ("a=1&v=2"), as sent; "" when it is not there.
inline std::string QueryValue(std::string_view query, std::string_view name) {
  std::size_t start = 0;
  while (start <= query.size()) {
    std::size_t amp = query.find('&', start);
    if (amp == std::string_view::npos) amp = query.size();
    std::string_view pair = query.substr(start, amp - start);
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
      return std::string(pair.substr(name.size() + 1));
    start = amp + 1;
  }
  return "";
}

// Client settings for loopback: no proxies from the environment, short time-outs.
inline eng::HttpSettings LoopbackHttpSettings() {
  eng::HttpSettings s;
  s.useEnvironmentProxy = false;
  s.connectTimeoutMs = 3000;
  s.totalTimeoutMs = 5000;
  return s;
}
