/*
 * Turns the bytes of one connection into Request values by driving Beast's parser and adding
 * checks before and after it. Feed moves the phase from Idle through Header and Body to Complete,
 * with a new parser for each request. The raw header text is checked before Beast sees it;
 * CheckHeader then judges the parsed fields and copies them into _request, and the body joins them
 * once the parser is done. After Complete, Feed takes nothing until TakeRequest is called, and
 * after Failed it takes nothing more. The fuzz run at the end makes the same calls over input cut
 * into pieces.
 */
#include "server/http_request_reader.h"

#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <algorithm>
#include <cctype>
#include <optional>

#include "engine/utf8.h"
#include "server/http_text.h"

namespace srv {

namespace http = boost::beast::http;

struct RequestReader::Parser {
  http::request_parser<http::string_body> parser;
};

namespace {

// Where the header ends ("\r\n\r\n" included) within the first `limit` bytes, or npos.
std::size_t HeaderEnd(std::string_view data, std::size_t limit) {
  // For "GET / HTTP/1.1\r\nHost: a\r\n\r\n" the match is at 23 and the result is 27, the first
  // byte of the body.
  std::size_t end = data.substr(0, std::min(limit, data.size())).find("\r\n\r\n");
  return end == std::string_view::npos ? end : end + 4;
}

}  // namespace

RequestReader::RequestReader(RequestLimits limits) : _limits(limits) {}

// Defined here, where Parser is a complete type, because unique_ptr needs that to delete it.
RequestReader::~RequestReader() = default;

void RequestReader::Fail(int status, std::string code, std::string message) {
  _phase = Phase::Failed;
  _errorStatus = status;
  _errorCode = std::move(code);
  _errorMessage = std::move(message);
  // The parsed message goes with the parser, so callers return at once and use no view into it
  // afterwards.
  _parser.reset();
}

bool RequestReader::TakeContinue() {
  bool c = _continue;
  _continue = false;
  return c;
}

Request RequestReader::TakeRequest() {
  Request r = std::move(_request);
  _request = Request{};
  // Otherwise a refusal of the next request before its header is read would be logged with this
  // one's target.
  _target.clear();
  _phase = Phase::Idle;
  return r;
}

std::size_t RequestReader::Feed(std::string_view data) {
  if (_phase == Phase::Complete || _phase == Phase::Failed) return 0;
  std::size_t used = 0;
  if (_phase == Phase::Idle) {
    // Empty lines before a request are allowed (some clients send one after a body).
    while (used < data.size() && (data[used] == '\r' || data[used] == '\n')) ++used;
    if (used == data.size()) return used;
    _phase = Phase::Header;
    _parser = std::make_unique<Parser>();
    // The parser takes a 32-bit limit, so a larger setting is clamped instead of wrapping round to
    // a small one.
    _parser->parser.header_limit(static_cast<std::uint32_t>(std::min<std::size_t>(_limits.maxHeaderBytes, UINT32_MAX)));
    _parser->parser.body_limit(_limits.maxBodyBytes);
    // Without this, put() would stop after each part of the message; with it, one call can read
    // the header and the whole body.
    _parser->parser.eager(true);
  }
  while (used < data.size()) {
    std::string_view rest = data.substr(used);
    if (_phase == Phase::Header) {
      // A folded header line reads as one field here and as two, or as garbage, elsewhere.
      std::size_t end = HeaderEnd(rest, _limits.maxHeaderBytes);
      if (end != std::string_view::npos) {
        std::string_view header = rest.substr(0, end - 2);
        if (header.find("\r\n ") != std::string_view::npos || header.find("\r\n\t") != std::string_view::npos) {
          Fail(400, "bad_request", "folded header lines are not accepted");
          return used;
        }
        // A well-formed version this service does not speak is told so, not called garbage.
        std::string_view line = header.substr(0, header.find("\r\n"));
        // The request line has to end in nine characters such as " HTTP/2.0", which gives 505. An
        // ending like " HTTP/1" does not fit the pattern and is left to the parser's own error.
        if (line.size() >= 9) {
          std::string_view v = line.substr(line.size() - 9);
          bool wellFormed = v.substr(0, 6) == " HTTP/" && std::isdigit(static_cast<unsigned char>(v[6])) &&
                            v[7] == '.' && std::isdigit(static_cast<unsigned char>(v[8]));
          if (wellFormed && v != " HTTP/1.0" && v != " HTTP/1.1") {
            Fail(505, "http_version_not_supported", "only HTTP/1.0 and HTTP/1.1 are spoken here");
            return used;
          }
        }
      }
    }
    boost::beast::error_code ec;
    std::size_t n = _parser->parser.put(boost::asio::buffer(rest.data(), rest.size()), ec);
    used += n;
    if (ec == http::error::need_more) {
      // The header has no end within the limit, so waiting for more bytes cannot help. Below the
      // limit the unused bytes stay with the caller, who passes them in again.
      if (_phase == Phase::Header && rest.size() >= _limits.maxHeaderBytes) {
        Fail(431, "headers_too_large", "the request header is larger than " + std::to_string(_limits.maxHeaderBytes) + " bytes");
      }
      return used;
    }
    if (ec) {
      if (ec == http::error::body_limit) {
        Fail(413, "payload_too_large", "the body is larger than the " + std::to_string(_limits.maxBodyBytes) +
                                           " bytes this service accepts");
      } else if (ec == http::error::header_limit) {
        Fail(431, "headers_too_large", "the request header is larger than " + std::to_string(_limits.maxHeaderBytes) + " bytes");
      } else if (ec == http::error::bad_content_length) {
        Fail(400, "bad_request", "Content-Length must be one number, and not beside Transfer-Encoding");
      } else if (ec == http::error::bad_transfer_encoding) {
        Fail(400, "bad_request", "Transfer-Encoding may be sent once and not beside Content-Length");
      } else {
        Fail(400, "bad_request", "the request is not valid HTTP/1.1 (" + ec.message() + ")");
      }
      return used;
    }
    if (_phase == Phase::Header && _parser->parser.is_header_done()) {
      if (!CheckHeader()) return used;
      _phase = Phase::Body;
    }
    // A request without a body is done as soon as its header is. CheckHeader has already copied
    // the fields, so only the body is still needed from the parser.
    if (_parser->parser.is_done()) {
      auto message = _parser->parser.release();
      _request.body = std::move(message.body());
      _parser.reset();
      _phase = Phase::Complete;
      return used;
    }
    // No progress and no error: looping again with the same bytes would never end.
    if (n == 0) return used;
  }
  return used;
}

bool RequestReader::CheckHeader() {
  const auto& message = _parser->parser.get();
  // Stored ahead of the checks, so that a refusal by one of them can still be logged with its
  // target.
  _target = std::string(message.target());
  const unsigned version = message.version();  // 10 or 11: the parser takes no other
  std::size_t fields = 0, hosts = 0, transferEncodings = 0;
  for (const auto& field : message) {
    ++fields;
    if (field.name() == http::field::host) ++hosts;
    if (field.name() == http::field::transfer_encoding) ++transferEncodings;
  }
  if (fields > _limits.maxHeaderFields) {
    Fail(431, "headers_too_large", "the request has more than " + std::to_string(_limits.maxHeaderFields) + " header fields");
    return false;
  }
  // HTTP/1.0 may leave Host out, but neither version may repeat it.
  if (hosts > 1 || (version == 11 && hosts == 0)) {
    Fail(400, "bad_request", "an HTTP/1.1 request has exactly one Host header");
    return false;
  }
  if (transferEncodings > 0) {
    // Only the plain chunked coding: anything else leaves the body's end to be guessed.
    bool plainChunked = transferEncodings == 1 && version == 11 && _parser->parser.chunked() &&
                        EqualsNoCase(TrimSpaces(message[http::field::transfer_encoding]), "chunked");
    if (!plainChunked) {
      Fail(400, "bad_request", "Transfer-Encoding must be exactly \"chunked\" in an HTTP/1.1 request");
      return false;
    }
  }

  std::string_view target = message.target();
  if (target.empty() || target.front() != '/') {
    Fail(400, "bad_request", "the request target must be a path starting with /");
    return false;
  }
  // The split comes before decoding, so an encoded question mark stays in the path: "/a%3Fb?c=1"
  // gives the path "/a?b" and the query "c=1".
  std::string_view rawPath = target.substr(0, target.find('?'));
  auto path = PercentDecode(rawPath);
  if (!path) {
    Fail(400, "bad_request", "the path holds a % that is not followed by two hexadecimal digits");
    return false;
  }
  // Checked on the decoded text, since "%00" and "%FF" look harmless until then.
  if (!eng::IsValidUtf8(*path) || path->find('\0') != std::string::npos) {
    Fail(400, "bad_request", "the path is not valid UTF-8 text");
    return false;
  }

  // Everything is copied, because the views point into a message that is freed with the parser. No
  // check follows, so a refused header never leaves a partly filled _request.
  _request.method = std::string(message.method_string());
  _request.target = std::string(target);
  _request.path = std::move(*path);
  if (auto q = target.find('?'); q != std::string_view::npos) _request.query = std::string(target.substr(q + 1));
  _request.headers.reserve(fields);
  for (const auto& field : message) _request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  _request.keepAlive = message.keep_alive();
  _request.version = static_cast<int>(version);

  // The client is told to go on only while its body is still outstanding; if the body came along
  // with the header, the parser is already done and no interim answer is due.
  auto expect = message.find(http::field::expect);
  if (expect != message.end() && version == 11 && EqualsNoCase(TrimSpaces(expect->value()), "100-continue") &&
      !_parser->parser.is_done())
    _continue = true;
  return true;
}

bool FuzzRequestReaderOnce(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return true;
  // The first byte picks how the rest arrives: in pieces of 1 to 256 bytes.
  const std::size_t piece = 1 + data[0];
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  RequestLimits limits;
  limits.maxBodyBytes = 4096;
  limits.maxHeaderBytes = 2048;
  limits.maxHeaderFields = 20;
  RequestReader reader(limits);
  std::string pending;
  std::size_t offset = 0;
  while (offset < bytes.size() || !pending.empty()) {
    // Once all input has been delivered this is 0, and further rounds feed only what is left in
    // `pending`, as with pipelined requests.
    std::size_t take = std::min(piece, bytes.size() - offset);
    pending.append(bytes.substr(offset, take));
    offset += take;
    std::size_t used = reader.Feed(pending);
    // Must come before erase(), which would quietly cut a count that is too large down to the
    // string's length.
    if (used > pending.size()) return false;
    pending.erase(0, used);
    switch (reader.phase()) {
      case RequestReader::Phase::Complete: {
        Request r = reader.TakeRequest();
        if (r.path.empty() || r.path.front() != '/' || !eng::IsValidUtf8(r.path)) return false;
        if (r.body.size() > limits.maxBodyBytes) return false;
        if (r.method.empty() || (r.version != 10 && r.version != 11)) return false;
        // Continues the outer loop, so a request already waiting in `pending` is read next.
        continue;
      }
      case RequestReader::Phase::Failed:
        // A refusal is a valid end of the run, provided it carries a 4xx or 5xx status and a
        // message.
        return reader.errorStatus() >= 400 && reader.errorStatus() < 600 && !reader.errorMessage().empty();
      default:
        // Waiting for more: only possible while more bytes are to come, or when the rest cannot
        // make a request by itself.
        if (offset >= bytes.size()) return true;
        // A header that never ends is refused once it passes the limit.
        if (reader.phase() == RequestReader::Phase::Header && pending.size() > limits.maxHeaderBytes) return false;
    }
  }
  return true;
}

}  // namespace srv
