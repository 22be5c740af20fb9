#pragma once
// A small blocking HTTP/1.1 client for tests: one keep-alive connection to a loopback peer, with a
// time-out on every step, so that a test can speak to a server the way a plain client would.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testhttp {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Response {
  int status = 0;
  std::string body;
  Headers headers;
  // The first header of that name (case-insensitive); "" when there is none.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
};

// An answer, or why there was none.
class Result {
 public:
  Result() = default;
  explicit Result(Response response) : _response(std::move(response)) {}
  static Result Failure(std::string why) {
    Result r;
    r._error = std::move(why);
    return r;
  }
  explicit operator bool() const { return _response.has_value(); }
  const Response* operator->() const { return &*_response; }
  const Response& operator*() const { return *_response; }
  const std::string& error() const { return _error; }

 private:
  std::optional<Response> _response;
  std::string _error = "no request was made";
};

class Client {
 public:
  Client(std::string host, int port);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void setTimeout(std::chrono::milliseconds timeout) { _timeout = timeout; }

  Result Get(const std::string& path, const Headers& headers = {});
  Result Post(const std::string& path, const std::string& body, const std::string& contentType);
  Result Post(const std::string& path, const Headers& headers, const std::string& body, const std::string& contentType);
  Result Delete(const std::string& path, const Headers& headers = {});
  // Any method; `body` null sends none (and no Content-Length).
  Result Send(const std::string& method, const std::string& path, const Headers& headers, const std::string* body,
              const std::string& contentType);

 private:
  struct Connection;
  std::string _host;
  int _port;
  std::chrono::milliseconds _timeout{10000};
  std::unique_ptr<Connection> _connection;
};

}  // namespace testhttp
