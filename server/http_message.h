#pragma once
// The request and the answer as handlers of the HTTP layer see them: plain values, no library types.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace srv {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;   // as sent, e.g. "GET"
  std::string target;   // the request target as sent
  std::string path;     // the target's path, percent-decoded (valid UTF-8), starting with "/"
  std::string query;    // after "?", as sent
  HeaderList headers;   // in the order sent
  std::string body;
  std::string remoteAddress;  // the peer's IP address
  int version = 11;           // 10 for HTTP/1.0, 11 for HTTP/1.1
  bool keepAlive = true;      // what the client asked for

  // The first header of that name (case-insensitive), or null.
  const std::string* header(std::string_view name) const;
  // The header's value, or "" when there is none.
  std::string headerValue(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::string contentType;  // "" sends no Content-Type
  HeaderList headers;       // besides Content-Type, Content-Length, Connection and Date
  std::string body;
  // When set, sent instead of `body`: an answer shared by many requests (a cached list, a file).
  std::shared_ptr<const std::string> sharedBody;
  bool close = false;       // close the connection after this answer
  // Sends the body in chunked transfer coding, without a Content-Length (only to HTTP/1.1 clients).
  bool chunked = false;

  void SetHeader(std::string name, std::string value);
  const std::string& bodyText() const { return sharedBody ? *sharedBody : body; }
};

// An answer in the service's error form: {"error": code, "message": text}.
Response ErrorResponse(int status, std::string_view code, std::string_view message);

}  // namespace srv
