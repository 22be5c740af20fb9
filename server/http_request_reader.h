#pragma once
// Reads HTTP/1.1 requests from the bytes of one connection, strictly: what a proxy in front could
// read differently (two framings, repeated or conflicting lengths, codings other than chunked, folded
// header lines, a missing or repeated Host) is refused, and every limit holds while the bytes arrive,
// before anything more is kept. It knows no sockets, so the connection code and the fuzz target use
// the same reader.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "server/http_message.h"

namespace srv {

struct RequestLimits {
  std::size_t maxBodyBytes = 256 * 1024;
  std::size_t maxHeaderBytes = 16 * 1024;
  std::size_t maxHeaderFields = 100;
};

class RequestReader {
 public:
  enum class Phase {
    Idle,      // nothing of the next request yet
    Header,    // its first bytes have come, the header is not complete
    Body,      // the header is read and accepted, the body is not complete
    Complete,  // TakeRequest() hands it over
    Failed,    // refused: errorStatus(), errorCode() and errorMessage() say why; nothing follows
  };

  explicit RequestReader(RequestLimits limits);
  ~RequestReader();
  RequestReader(const RequestReader&) = delete;
  RequestReader& operator=(const RequestReader&) = delete;

  // Reads from the front of `data` and returns how many bytes it used. Bytes it did not use must
  // come again, followed by what arrives next, on the next call (a header is parsed once it is
  // whole). Stops at the end of a request, so bytes of a pipelined next one are left unused.
  std::size_t Feed(std::string_view data);
  Phase phase() const { return _phase; }

  // True once, as soon as the header is accepted, when the client waits for "100 Continue" before
  // it sends the body.
  bool TakeContinue();
  // The complete request; the reader then waits for the next one.
  Request TakeRequest();
  // The request target so far (for a log line about a refused request); "" before it is read.
  const std::string& target() const { return _target; }

  int errorStatus() const { return _errorStatus; }
  const std::string& errorCode() const { return _errorCode; }
  const std::string& errorMessage() const { return _errorMessage; }

 private:
  struct Parser;
  void Fail(int status, std::string code, std::string message);
  bool CheckHeader();

  RequestLimits _limits;
  std::unique_ptr<Parser> _parser;
  Phase _phase = Phase::Idle;
  bool _continue = false;
  Request _request;
  std::string _target;
  int _errorStatus = 0;
  std::string _errorCode;
  std::string _errorMessage;
};

// One fuzz run over the reader: `data` is cut into pieces as a connection might deliver it and read
// to the end. False when a promise of the reader is broken (a request it hands over with a path that
// is not valid UTF-8, a body over the limit, bytes used that were not given, a refusal without a
// status); a crash or sanitizer report is the other kind of finding.
bool FuzzRequestReaderOnce(const std::uint8_t* data, std::size_t size);

}  // namespace srv
