/*
 * A blocking HTTP/1.1 client for tests over one TCP connection that is kept between requests. The
 * public request methods all go through Send, which connects if nothing is open, writes the
 * request, reads the whole answer and keeps the connection when the answer allows it. Network
 * steps are asynchronous underneath, so that the stream's timeout applies to them, but each is run
 * to its end before the next starts. Network errors come back as a failed Result naming the stage.
 */
#include "tests/support/http_test_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cctype>

namespace testhttp {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {
bool EqualsNoCase(std::string_view a, std::string_view b) {
  // The size check comes first because this form of std::equal reads b for the whole length of a.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

// The first match wins when a header is repeated, and a missing one reads as empty; hasHeader
// tells a missing header from an empty one.
std::string Response::header(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (EqualsNoCase(n, name)) return v;
  return "";
}

bool Response::hasHeader(std::string_view name) const {
  for (const auto& [n, v] : headers)
    if (EqualsNoCase(n, name)) return true;
  return false;
}

struct Client::Connection {
  net::io_context ioc;
  beast::tcp_stream stream{ioc};
  beast::flat_buffer buffer;
  bool open = false;

  // Runs one asynchronous step to its end.
  template <typename Start>
  beast::error_code Step(Start&& start) {
    beast::error_code result = net::error::would_block;
    // A run that has used up its work leaves the context stopped, and without a restart the next
    // run would return at once with the handler not called.
    ioc.restart();
    start([&result](beast::error_code ec, auto&&...) { result = ec; });
    ioc.run();
    return result;
  }

  void Close() {
    beast::error_code ec;
    stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream.close();
    // Bytes left from the old connection would otherwise be parsed as the start of the next one's
    // answer.
    buffer.clear();
    open = false;
  }
};

Client::Client(std::string host, int port) : _host(std::move(host)), _port(port), _connection(std::make_unique<Connection>()) {}

Client::~Client() {
  if (_connection->open) _connection->Close();
}

Result Client::Get(const std::string& path, const Headers& headers) { return Send("GET", path, headers, nullptr, ""); }

Result Client::Post(const std::string& path, const std::string& body, const std::string& contentType) {
  return Send("POST", path, {}, &body, contentType);
}

Result Client::Post(const std::string& path, const Headers& headers, const std::string& body,
                    const std::string& contentType) {
  return Send("POST", path, headers, &body, contentType);
}

Result Client::Delete(const std::string& path, const Headers& headers) {
  return Send("DELETE", path, headers, nullptr, "");
}

Result Client::Send(const std::string& method, const std::string& path, const Headers& headers,
                    const std::string* body, const std::string& contentType) {
  Connection& c = *_connection;
  http::request<http::string_body> request;
  request.version(11);
  request.method_string(method);
  request.target(path);
  request.set(http::field::host, _host + ":" + std::to_string(_port));
  // Insert keeps repeated names as separate fields, while the set below replaces a Content-Type
  // given here.
  for (const auto& [name, value] : headers) request.insert(name, value);
  if (body) {
    if (!contentType.empty()) request.set(http::field::content_type, contentType);
    request.body() = *body;
    request.prepare_payload();
  }
  // A kept connection may have been closed by the server meanwhile; then one fresh try.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Noted before connecting, which sets open: only a failure on a kept connection earns the
    // second attempt.
    const bool reused = c.open;
    if (!c.open) {
      // make_address parses numeric addresses only and looks up no names, hence the mapping of
      // localhost.
      tcp::endpoint endpoint(net::ip::make_address(_host == "localhost" ? "127.0.0.1" : _host),
                             static_cast<unsigned short>(_port));
      // The limit is renewed for each step, so a request on a fresh connection may take up to
      // three timeouts.
      c.stream.expires_after(_timeout);
      auto ec = c.Step([&](auto handler) { c.stream.async_connect(endpoint, handler); });
      if (ec) {
        c.Close();
        return Result::Failure("connect: " + ec.message());
      }
      c.open = true;
    }
    c.stream.expires_after(_timeout);
    auto ec = c.Step([&](auto handler) { http::async_write(c.stream, request, handler); });
    if (ec) {
      c.Close();
      if (reused) continue;
      return Result::Failure("write: " + ec.message());
    }
    http::response_parser<http::string_body> parser;
    parser.body_limit(256u * 1024 * 1024);
    // An answer to HEAD may state a Content-Length but carries no body; the parser would wait for
    // those bytes.
    if (method == "HEAD") parser.skip(true);
    c.stream.expires_after(_timeout);
    ec = c.Step([&](auto handler) { http::async_read(c.stream, c.buffer, parser, handler); });
    if (ec) {
      c.Close();
      // A timeout is not retried, as the server may still be working on the request.
      if (reused && (ec == http::error::end_of_stream || ec == net::error::connection_reset)) continue;
      return Result::Failure("read: " + ec.message());
    }
    auto message = parser.release();
    Response response;
    response.status = static_cast<int>(message.result_int());
    response.body = std::move(message.body());
    for (const auto& field : message)
      response.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    if (!message.keep_alive()) c.Close();
    return Result(std::move(response));
  }
  return Result::Failure("the connection was closed twice before an answer");
}

}  // namespace testhttp
