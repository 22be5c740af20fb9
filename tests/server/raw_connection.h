#pragma once
// A plain TCP connection to a loopback server that sends exactly the bytes a test gives it and reads
// the answers as they come, for requests no well-behaved client would send.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace srvtest {

struct RawAnswer {
  int status = 0;
  std::string head;  // status line and header fields
  std::string body;
  // The value of the first header of that name ("" when there is none); names compared as sent.
  std::string header(const std::string& name) const {
    std::size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string::npos) {
      at += 2;
      std::size_t colon = head.find(':', at);
      std::size_t eol = head.find("\r\n", at);
      if (colon == std::string::npos || (eol != std::string::npos && colon > eol)) continue;
      std::string field = head.substr(at, colon - at);
      bool same = field.size() == name.size();
      for (std::size_t i = 0; same && i < field.size(); ++i)
        same = std::tolower(static_cast<unsigned char>(field[i])) == std::tolower(static_cast<unsigned char>(name[i]));
      if (!same) continue;
      std::size_t start = colon + 1;
      while (start < head.size() && head[start] == ' ') ++start;
      return head.substr(start, (eol == std::string::npos ? head.size() : eol) - start);
    }
    return "";
  }
};

class RawConnection {
 public:
  using Millis = std::chrono::milliseconds;

  // Connects from `source` (another loopback address stands for another client) to 127.0.0.1:port.
  explicit RawConnection(int port, const char* source = "127.0.0.1") {
    _fd = socket(AF_INET, SOCK_STREAM, 0);
    if (_fd < 0) return;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source, &from.sin_addr);
    if (bind(_fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      Fail();
      return;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (connect(_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      Fail();
      return;
    }
    fcntl(_fd, F_SETFL, fcntl(_fd, F_GETFL) | O_NONBLOCK);
  }
  ~RawConnection() {
    if (_fd >= 0) close(_fd);
  }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  RawConnection(RawConnection&& other) noexcept
      : _fd(other._fd), _pending(std::move(other._pending)), _headRequests(other._headRequests) {
    other._fd = -1;
  }
  RawConnection& operator=(RawConnection&& other) noexcept {
    if (this != &other) {
      if (_fd >= 0) close(_fd);
      _fd = other._fd;
      _pending = std::move(other._pending);
      _headRequests = other._headRequests;
      other._fd = -1;
    }
    return *this;
  }

  bool ok() const { return _fd >= 0; }

  // Sends all of `bytes`; false when the peer stopped taking them within `patience`.
  bool Send(std::string_view bytes, Millis patience = Millis(5000)) {
    auto deadline = std::chrono::steady_clock::now() + patience;
    while (!bytes.empty()) {
      ssize_t n = send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
      if (!Wait(POLLOUT, deadline)) return false;
    }
    return true;
  }

  // True when something can be read (an answer or the end) right now or within `patience`.
  bool Readable(Millis patience = Millis(0)) {
    if (!_pending.empty()) return true;
    return Wait(POLLIN, std::chrono::steady_clock::now() + patience);
  }

  // The next answer; empty when the peer closed, or time ran out, before a whole one came.
  std::optional<RawAnswer> ReadAnswer(Millis patience = Millis(5000)) {
    auto deadline = std::chrono::steady_clock::now() + patience;
    std::size_t end;
    while ((end = _pending.find("\r\n\r\n")) == std::string::npos)
      if (!Fill(deadline)) return std::nullopt;
    RawAnswer a;
    a.head = _pending.substr(0, end);
    _pending.erase(0, end + 4);
    if (a.head.rfind("HTTP/1.", 0) != 0 || a.head.size() < 12) return std::nullopt;
    a.status = std::atoi(a.head.c_str() + 9);
    if (a.status == 100) return ReadAnswer(patience);
    if (a.status == 204 || a.status == 304) return a;
    if (a.header("Transfer-Encoding") == "chunked") {
      for (;;) {
        std::size_t eol;
        while ((eol = _pending.find("\r\n")) == std::string::npos)
          if (!Fill(deadline)) return std::nullopt;
        std::size_t size = std::strtoul(_pending.substr(0, eol).c_str(), nullptr, 16);
        while (_pending.size() < eol + 2 + size + 2)
          if (!Fill(deadline)) return std::nullopt;
        a.body += _pending.substr(eol + 2, size);
        _pending.erase(0, eol + 2 + size + 2);
        if (size == 0) return a;
      }
    }
    std::string length = a.header("Content-Length");
    if (length.empty()) {
      while (Fill(deadline)) {
      }
      a.body = std::move(_pending);
      _pending.clear();
      return a;
    }
    std::size_t size = std::strtoul(length.c_str(), nullptr, 10);
    bool head = _headRequests > 0;
    if (head) --_headRequests;
    if (!head) {
      while (_pending.size() < size)
        if (!Fill(deadline)) return std::nullopt;
      a.body = _pending.substr(0, size);
      _pending.erase(0, size);
    }
    return a;
  }
  // The next answer belongs to a HEAD request: its Content-Length announces a body that never comes.
  void ExpectHeadAnswer() { ++_headRequests; }

  // True when the peer closes the connection within `patience`; what it sends first is dropped.
  bool ClosedWithin(Millis patience = Millis(5000)) {
    auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
      char buf[4096];
      ssize_t n = recv(_fd, buf, sizeof buf, 0);
      if (n == 0) return true;
      if (n < 0 && errno == ECONNRESET) return true;
      if (n > 0) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return true;
      if (!Wait(POLLIN, deadline)) return false;
    }
  }

 private:
  void Fail() {
    close(_fd);
    _fd = -1;
  }

  bool Wait(short events, std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now()).count();
    if (left < 0) left = 0;
    pollfd p{_fd, events, 0};
    return poll(&p, 1, static_cast<int>(left)) > 0;
  }

  // Reads what has come; false at the end of the stream or when time ran out.
  bool Fill(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      char buf[16384];
      ssize_t n = recv(_fd, buf, sizeof buf, 0);
      if (n > 0) {
        _pending.append(buf, static_cast<std::size_t>(n));
        return true;
      }
      if (n == 0) return false;
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
      if (!Wait(POLLIN, deadline)) return false;
    }
  }

  int _fd = -1;
  std::string _pending;
  int _headRequests = 0;
};

}  // namespace srvtest
