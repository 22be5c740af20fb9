#include "server/http_server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_suffix.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <poll.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <unordered_map>

#include "engine/log.h"
#include "server/http_request_reader.h"
#include "server/http_text.h"

namespace srv {

namespace net = boost::asio;
namespace beast = boost::beast;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

const char* Reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 417: return "Expectation Failed";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return status < 400 ? "OK" : status < 500 ? "Client Error" : "Server Error";
  }
}

// A header the handler may set: a token name, a value without line breaks, and not one of the
// framing headers that this layer writes itself.
bool AllowedHeader(const std::string& name, const std::string& value) {
  if (name.empty()) return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7F || std::string_view("()<>@,;:\\\"/[]?={}").find(c) != std::string_view::npos)
      return false;
  }
  for (char c : value)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  for (const char* own : {"Content-Length", "Transfer-Encoding", "Connection", "Date"})
    if (EqualsNoCase(name, own)) return false;
  return true;
}

std::string HttpDate() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

// Who runs a request, and on which thread. One set of threads serves the connections and runs the
// handlers: the thread that read a complete request runs it there and then and writes the answer, so
// an answer costs no hand-over to another thread (each hand-over is a wake-up, and on a busy machine
// a wake-up waits for a processor). At most `maxRunning` requests run at a time; more wait in a
// bounded queue and beyond that are refused, as with a fixed pool of workers. A thread in a handler
// cannot read or write, so a parked thread joins whenever fewer than `keepFree` are left for the
// connections, and a thread with nothing to do parks again: idle threads left in the I/O loop would
// each be woken for events they have no work for.
class Work {
 public:
  Work(int threads, int keepFree, int maxRunning, std::size_t maxQueued)
      : _threads(threads), _keepFree(keepFree), _maxRunning(maxRunning), _maxQueued(maxQueued),
        _slots(static_cast<std::size_t>(threads)) {}

  int threads() const { return _threads; }

  // From the I/O thread that holds a complete request. Here: run it now and call Done() after; Wait:
  // offer it to Queue().
  enum class Start { Here, Wait, Refused };
  Start Begin() {
    std::lock_guard lock(_mutex);
    if (_stopping) return Start::Refused;
    if (_running >= _maxRunning || !_queue.empty()) return Start::Wait;
    ++_running;
    UnparkIfShortLocked();
    return Start::Here;
  }

  // A thread coming back from the I/O loop runs `job` (off the connection's strand) when a slot is
  // free; false when too many wait already. `*wakeOne`: a slot is free now, so some thread must be
  // made to come back.
  bool Queue(std::function<void()> job, bool* wakeOne) {
    std::lock_guard lock(_mutex);
    *wakeOne = false;
    if (_stopping || _queue.size() >= _maxQueued) return false;
    _queue.push_back(std::move(job));
    *wakeOne = _running < _maxRunning;
    return true;
  }

  void Done() {
    std::lock_guard lock(_mutex);
    --_running;
  }

  // A thread that has just answered on a busy keep-alive connection may wait on that connection a
  // moment for its next request instead of going back to the I/O loop: the next request then needs
  // no other thread at all. It counts as taken, so the I/O loop keeps its threads; at most as many
  // threads start waiting so, together with the running requests, as requests may run.
  bool BeginWaiting() {
    std::lock_guard lock(_mutex);
    if (_stopping || _running + _waiting >= _maxRunning || !_queue.empty()) return false;
    ++_waiting;
    UnparkIfShortLocked();
    return true;
  }
  void EndWaiting() {
    std::lock_guard lock(_mutex);
    --_waiting;
  }

  // Between two turns of the I/O loop: runs queued requests while slots are free.
  void RunQueued() {
    std::unique_lock lock(_mutex);
    while (!_stopping && _running < _maxRunning && !_queue.empty()) {
      std::function<void()> job = std::move(_queue.front());
      _queue.pop_front();
      ++_running;
      UnparkIfShortLocked();
      lock.unlock();
      job();
      lock.lock();
      --_running;
    }
  }

  // Parks thread `index` while more threads than needed are free; false once stopping.
  bool ParkWhileSpare(int index) {
    std::unique_lock lock(_mutex);
    Slot& mine = _slots[static_cast<std::size_t>(index)];
    // One spare thread more than needed stays: a request that ends and the next that starts would
    // otherwise park one thread and wake another every time.
    while (!_stopping && FreeLocked() > _keepFree + 1) {
      mine.woken = false;
      _parked.push_back(index);
      mine.wake.wait(lock, [&] { return mine.woken || _stopping; });
    }
    return !_stopping;
  }

  // Wakes every parked thread and drops the queued requests; the running ones end on their own.
  void Stop() {
    std::lock_guard lock(_mutex);
    _stopping = true;
    _queue.clear();
    _parked.clear();
    for (Slot& s : _slots) s.wake.notify_all();
  }

 private:
  struct Slot {
    std::condition_variable wake;
    bool woken = false;
  };

  int FreeLocked() const { return _threads - static_cast<int>(_parked.size()) - _running - _waiting; }

  void UnparkIfShortLocked() {
    if (FreeLocked() >= _keepFree || _parked.empty()) return;
    // The thread parked last is the likeliest to still have its processor and caches.
    Slot& s = _slots[static_cast<std::size_t>(_parked.back())];
    _parked.pop_back();
    s.woken = true;
    s.wake.notify_one();
  }

  const int _threads;
  const int _keepFree;
  const int _maxRunning;
  const std::size_t _maxQueued;
  std::mutex _mutex;
  std::vector<Slot> _slots;
  std::vector<int> _parked;
  std::deque<std::function<void()>> _queue;
  int _running = 0;
  int _waiting = 0;
  bool _stopping = false;
};

class Session;

}  // namespace

class HttpServer::Impl {
 public:
  Impl(HttpServerOptions options, Handler handler) : options(std::move(options)), handler(std::move(handler)) {}

  bool Start(std::string* error);
  void Stop(std::chrono::milliseconds grace);

  // Runs the handler; whatever it throws becomes a 500 and a log line.
  Response Run(const Request& request) {
    std::string what;
    try {
      return handler(request);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
      what = "an exception that is not a std::exception";
    }
    eng::Log::error("HTTP {0} {1} failed: {2}", LogSafe(request.method, 32), LogSafe(request.path), LogSafe(what));
    return ErrorResponse(500, "internal", "the service failed to answer this request");
  }

  void Unregister(Session* session, const std::string& address) {
    std::lock_guard lock(registryMutex);
    sessions.erase(session);
    auto it = perAddress.find(address);
    if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
    --connections;
    if (connections == 0) drained.notify_all();
  }

  HttpServerOptions options;
  Handler handler;
  std::unique_ptr<net::io_context> ioc;
  // Keeps the threads in the I/O loop while no socket waits (during Stop, running requests still
  // answer).
  std::optional<net::executor_work_guard<net::io_context::executor_type>> keepRunning;
  std::unique_ptr<tcp::acceptor> acceptor;
  std::unique_ptr<net::steady_timer> acceptPause;
  std::vector<std::thread> threads;
  std::unique_ptr<Work> work;
  std::atomic<bool> started{false};
  std::atomic<bool> stopping{false};
  int port = 0;

  mutable std::mutex registryMutex;
  std::condition_variable drained;
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;
  std::unordered_map<std::string, std::size_t> perAddress;
  std::size_t connections = 0;
  Clock::time_point lastAcceptWarning{};

 private:
  void Accept();
  void OnAccept(beast::error_code ec, tcp::socket socket);
  void Admit(tcp::socket socket);
};

namespace {

// One connection: reads a request, has it run (see Work), writes the answer, then reads the next;
// pipelined requests are therefore answered in the order they came.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(HttpServer::Impl& server, tcp::socket socket, std::string address)
      : _server(server),
        _stream(std::move(socket)),
        _buffer(server.options.maxHeaderBytes + kLargeRead),
        _reader(RequestLimits{server.options.maxBodyBytes, server.options.maxHeaderBytes,
                              server.options.maxHeaderFields}),
        _address(std::move(address)),
        _timer(_stream.get_executor()) {}

  ~Session() { _server.Unregister(this, _address); }

  void Start() {
    net::dispatch(_stream.get_executor(), [self = shared_from_this()] {
      // The write after a handler must never block its thread: what the socket does not take goes on
      // asynchronously.
      beast::error_code ec;
      self->_stream.socket().non_blocking(true, ec);
      self->ReadMore();
    });
  }

  // From Stop(): an idle connection closes now, a busy one after its answer.
  void CloseSoon() {
    net::dispatch(_stream.get_executor(), [self = shared_from_this()] {
      self->_closing = true;
      if (!self->_busy && !self->_writing) self->Close();
    });
  }

 private:
  static constexpr std::size_t kSmallRead = 2048;   // enough for most requests, little per idle peer
  static constexpr std::size_t kLargeRead = 16384;

  struct AnswerFor {
    bool head = false;
    bool keepAlive = false;
    int version = 11;
    std::string method;
    std::string path;
  };

  void ReadMore() {
    if (_closing) return Close();
    auto phase = _reader.phase();
    if (phase == RequestReader::Phase::Idle) {
      if (_buffer.size() == 0) _buffer.shrink_to_fit();
      // Nothing to answer when a quiet connection times out, so the stream's own time-out (which
      // closes the socket) serves.
      _stream.expires_after(_server.options.idleTimeout);
    } else {
      // A request that started must be told 408, so its deadline is a timer of the session's that
      // only stops the read and leaves the socket open for the answer.
      if (Clock::now() >= _deadline)
        return Refuse(408, "request_timeout", "the request did not arrive in time", false);
      _stream.expires_never();
      ArmDeadline();
    }
    std::size_t room = _buffer.max_size() - _buffer.size();
    std::size_t want = std::min(_buffer.size() == 0 ? kSmallRead : kLargeRead, room);
    if (want == 0) return Refuse(431, "headers_too_large", "the request header is too large");
    _stream.async_read_some(_buffer.prepare(want),
                            [self = shared_from_this()](beast::error_code ec, std::size_t n) { self->OnRead(ec, n); });
  }

  void OnRead(beast::error_code ec, std::size_t n) {
    if (ec) {
      if (_timedOut && !_closing) return Refuse(408, "request_timeout", "the request did not arrive in time", false);
      return Close();
    }
    _buffer.commit(n);
    Parse();
  }

  void ArmDeadline() {
    if (_armedFor == _deadline) return;
    _armedFor = _deadline;
    _timer.expires_at(_deadline);
    _timer.async_wait([self = shared_from_this(), deadline = _deadline](beast::error_code ec) {
      // A later request has a deadline of its own; only a wait that was not replaced counts.
      if (ec || self->_armedFor != deadline) return;
      const auto phase = self->_reader.phase();
      if (phase != RequestReader::Phase::Header && phase != RequestReader::Phase::Body) return;
      self->_timedOut = true;
      beast::error_code cancelEc;
      self->_stream.socket().cancel(cancelEc);
    });
  }

  void DisarmDeadline() {
    _armedFor = {};
    _timer.cancel();
  }

  void Parse() {
    const auto before = _reader.phase();
    const auto* data = static_cast<const char*>(_buffer.data().data());
    std::size_t used = _reader.Feed(std::string_view(data, _buffer.size()));
    _buffer.consume(used);
    const auto after = _reader.phase();
    const auto now = Clock::now();
    if (before == RequestReader::Phase::Idle && after != RequestReader::Phase::Idle)
      _deadline = now + _server.options.headerTimeout;
    if (after == RequestReader::Phase::Body && before != RequestReader::Phase::Body)
      _deadline = now + _server.options.bodyTimeout;
    if (_reader.TakeContinue()) return SendContinue();
    if (after == RequestReader::Phase::Complete || after == RequestReader::Phase::Failed) DisarmDeadline();
    switch (after) {
      case RequestReader::Phase::Complete: return Dispatch(_reader.TakeRequest());
      case RequestReader::Phase::Failed:
        return Refuse(_reader.errorStatus(), _reader.errorCode(), _reader.errorMessage());
      default: return ReadMore();
    }
  }

  void SendContinue() {
    static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    _stream.expires_after(_server.options.writeTimeout);
    _writing = true;
    net::async_write(_stream, net::buffer(kContinue), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->_writing = false;
      if (ec) return self->Close();
      self->Parse();
    });
  }

  void Dispatch(Request request) {
    _stream.expires_never();
    request.remoteAddress = _address;
    AnswerFor meta;
    meta.head = request.method == "HEAD";
    meta.keepAlive = request.keepAlive;
    meta.version = request.version;
    meta.method = request.method;
    meta.path = request.path;
    _busy = true;
    if (_collecting) {
      _next.emplace(std::move(request), std::move(meta));
      return;
    }
    Submit(std::move(request), std::move(meta));
  }

  void Submit(Request request, AnswerFor meta) {
    switch (_server.work->Begin()) {
      case Work::Start::Here: return RunHere(std::move(request), std::move(meta));
      case Work::Start::Wait: return Queue(std::move(request), std::move(meta));
      case Work::Start::Refused: return Busy(std::move(meta));
    }
  }

  void Queue(Request request, AnswerFor meta) {
    bool wake = false;
    auto job = [self = shared_from_this(), meta, request = std::move(request)]() mutable {
      self->RunQueued(request, std::move(meta));
    };
    if (!_server.work->Queue(std::move(job), &wake)) return Busy(std::move(meta));
    if (wake) net::post(*_server.ioc, [] {});
  }

  void Busy(AnswerFor meta) {
    Response busy = ErrorResponse(503, "unavailable", "the service is busy; try again in a moment");
    busy.SetHeader("Retry-After", "1");
    Answer(std::move(busy), std::move(meta));
  }

  // On the connection's strand, in the thread that read the request, which holds a slot from
  // Work::Begin. What the socket takes at once goes now, the rest from the strand. A busy keep-alive
  // peer's next request is then taken here too, in a loop rather than nested calls.
  void RunHere(Request request, AnswerFor meta) {
    for (;;) {
      {
        struct Release {
          Work& work;
          ~Release() { work.Done(); }
        } release{*_server.work};
        Prepare(_server.Run(request), std::move(meta));
      }
      beast::error_code ec;
      std::size_t n = _stream.socket().write_some(*_out, ec);
      if (!ec) _out->consume(n);
      if (ec || beast::buffer_bytes(*_out) > 0 || _closeAfter) return AfterWorkerWrite(ec);
      _busy = false;
      ClearAnswer();
      if (_buffer.size() == 0 && _server.work->BeginWaiting()) {
        WaitForNextRequest();
        _server.work->EndWaiting();
      }
      _collecting = true;
      Parse();
      _collecting = false;
      if (!_next) return;  // Parse went on by itself: a read started, or a refusal is being sent
      request = std::move(_next->first);
      meta = std::move(_next->second);
      _next.reset();
      if (_server.work->Begin() != Work::Start::Here) return Submit(std::move(request), std::move(meta));
    }
  }

  // A peer that keeps the connection busy sends its next request right after it has read the
  // answer; a peer that does not is left to the I/O loop after this short wait.
  void WaitForNextRequest() {
    static constexpr int kWaitMillis = 2;
    pollfd ready{_stream.socket().native_handle(), POLLIN, 0};
    if (::poll(&ready, 1, kWaitMillis) <= 0) return;
    beast::error_code ec;
    std::size_t room = std::min(kLargeRead, _buffer.max_size() - _buffer.size());
    if (room == 0) return;
    std::size_t n = _stream.socket().read_some(_buffer.prepare(room), ec);
    // An error or the end of the stream shows again to the read that Parse starts.
    if (!ec) _buffer.commit(n);
  }

  // On a thread off the strand: nothing else uses the connection while its request runs, so it also
  // sends the answer; only what the socket does not take at once is left to the strand.
  void RunQueued(const Request& request, AnswerFor meta) {
    Prepare(_server.Run(request), std::move(meta));
    beast::error_code ec;
    std::size_t n = _stream.socket().write_some(*_out, ec);
    if (!ec) _out->consume(n);
    net::post(_stream.get_executor(), [self = shared_from_this(), ec] { self->AfterWorkerWrite(ec); });
  }

  // An answer to a request that could not be read: it closes the connection, after giving the peer
  // a moment to take the answer instead of a reset.
  void Refuse(int status, std::string code, std::string message, bool log = true) {
    if (log && _server.options.logRequests)
      eng::Log::info("HTTP refused a request from {0} ({1}): {2} {3}", _address, LogSafe(_reader.target(), 200),
                     status, message);
    Response r = ErrorResponse(status, code, message);
    r.close = true;
    _linger = true;
    AnswerFor meta;
    meta.method = "-";
    Answer(std::move(r), std::move(meta));
  }

  // Sends an answer from the connection's own strand.
  void Answer(Response response, AnswerFor meta) {
    _busy = false;
    Prepare(std::move(response), std::move(meta));
    _writing = true;
    WriteSome();
  }

  void AfterWorkerWrite(beast::error_code ec) {
    _busy = false;
    if (ec && ec != net::error::would_block && ec != net::error::try_again) return Close();
    if (beast::buffer_bytes(*_out) > 0) {
      _writing = true;
      return WriteSome();
    }
    FinishAnswer();
  }

  // Lays out the answer to write; touches only what belongs to the answer being written, so the
  // thread that ran the request may call it.
  void Prepare(Response response, AnswerFor meta) {
    if (response.status < 200 || response.status > 599) {
      eng::Log::error("HTTP {0} {1}: the handler answered status {2}, sent as 500", LogSafe(meta.method, 32),
                      LogSafe(meta.path), response.status);
      response = ErrorResponse(500, "internal", "the service failed to answer this request");
    }
    const int status = response.status;
    const bool close = response.close || !meta.keepAlive || _closing || _server.stopping;
    const bool bodyless = status == 204 || status == 304;
    const bool chunked = response.chunked && meta.version == 11 && !bodyless;
    _shared = response.sharedBody;
    _body = std::move(response.body);
    const std::string& body = _shared ? *_shared : _body;

    std::string& head = _head;
    head.clear();
    head.reserve(256);
    head += "HTTP/1.1 ";
    head += std::to_string(status);
    head += ' ';
    head += Reason(status);
    head += "\r\nDate: ";
    head += HttpDate();
    head += "\r\n";
    if (!response.contentType.empty() && AllowedHeader("Content-Type", response.contentType)) {
      head += "Content-Type: ";
      head += response.contentType;
      head += "\r\n";
    }
    if (chunked) {
      head += "Transfer-Encoding: chunked\r\n";
    } else if (!bodyless) {
      head += "Content-Length: ";
      head += std::to_string(body.size());
      head += "\r\n";
    }
    if (close) head += "Connection: close\r\n";
    else if (meta.version == 10) head += "Connection: keep-alive\r\n";
    for (const auto& [name, value] : response.headers) {
      if (EqualsNoCase(name, "Content-Type")) continue;
      if (!AllowedHeader(name, value)) {
        eng::Log::warn("HTTP answer header {0} left out: not a header this layer sends for a handler", LogSafe(name, 64));
        continue;
      }
      head += name;
      head += ": ";
      head += value;
      head += "\r\n";
    }
    head += "\r\n";

    std::array<net::const_buffer, 4> buffers{net::buffer(head), net::const_buffer(), net::const_buffer(),
                                             net::const_buffer()};
    if (!meta.head && !bodyless) {
      if (chunked) {
        _chunkPrefix.clear();
        _chunkSuffix.clear();
        if (!body.empty()) {
          char size[24];
          std::snprintf(size, sizeof size, "%zx\r\n", body.size());
          _chunkPrefix = size;
          _chunkSuffix = "\r\n";
        }
        _chunkSuffix += "0\r\n\r\n";
        buffers[1] = net::buffer(_chunkPrefix);
        buffers[2] = net::buffer(body);
        buffers[3] = net::buffer(_chunkSuffix);
      } else {
        buffers[1] = net::buffer(body);
      }
    }
    _out.emplace(buffers);

    if (_server.options.logRequests && meta.method != "-" &&
        (status >= 400 || (meta.method != "GET" && meta.method != "HEAD")))
      eng::Log::info("HTTP {0} {1} {2}", LogSafe(meta.method, 32), LogSafe(meta.path), status);

    _closeAfter = close;
  }

  // The whole answer goes to the socket in one call when it fits (head and body together, so no
  // small segment waits for an acknowledgement); a large one continues as the peer takes it, and
  // the time-out counts from the last progress, not from the start.
  void WriteSome() {
    _stream.expires_after(_server.options.writeTimeout);
    _stream.async_write_some(*_out, [self = shared_from_this()](beast::error_code ec, std::size_t n) {
      self->OnWrite(ec, n);
    });
  }

  void OnWrite(beast::error_code ec, std::size_t n) {
    if (ec) {
      _writing = false;
      return Close();
    }
    _out->consume(n);
    if (beast::buffer_bytes(*_out) > 0) return WriteSome();
    FinishAnswer();
  }

  void FinishAnswer() {
    ClearAnswer();
    if (_closeAfter) return _linger ? Linger() : Close();
    Parse();
  }

  void ClearAnswer() {
    _writing = false;
    _out.reset();
    _shared.reset();
    _body.clear();
    _body.shrink_to_fit();
  }

  void Linger() {
    beast::error_code ec;
    _stream.socket().shutdown(tcp::socket::shutdown_send, ec);
    _lingerUntil = Clock::now() + std::chrono::seconds(2);
    LingerRead();
  }

  void LingerRead() {
    _buffer.clear();
    _stream.expires_at(_lingerUntil);
    _stream.async_read_some(_buffer.prepare(std::min(kLargeRead, _buffer.max_size())),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                              if (ec) return self->Close();
                              self->LingerRead();
                            });
  }

  void Close() {
    DisarmDeadline();
    beast::error_code ec;
    _stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    _stream.close();
  }

  HttpServer::Impl& _server;
  beast::tcp_stream _stream;
  beast::flat_buffer _buffer;
  RequestReader _reader;
  std::string _address;
  Clock::time_point _deadline{};
  Clock::time_point _armedFor{};
  net::steady_timer _timer;
  bool _timedOut = false;
  Clock::time_point _lingerUntil{};

  std::string _head;
  std::string _body;
  std::shared_ptr<const std::string> _shared;
  std::string _chunkPrefix;
  std::string _chunkSuffix;
  std::optional<beast::buffers_suffix<std::array<net::const_buffer, 4>>> _out;

  bool _busy = false;
  bool _writing = false;
  // While RunHere takes the next request itself, Parse leaves a complete one here instead of
  // submitting it.
  bool _collecting = false;
  std::optional<std::pair<Request, AnswerFor>> _next;
  std::atomic<bool> _closing{false};  // set on the strand, read by a queued request's thread
  bool _closeAfter = false;
  bool _linger = false;
};

// A connection over the caps is told so in one small write and closed.
void RefuseConnection(tcp::socket& socket, const char* why) {
  nlohmann::ordered_json body;
  body["error"] = "unavailable";
  body["message"] = why;
  std::string text = body.dump();
  std::string answer = "HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json; charset=utf-8\r\n"
                       "Retry-After: 1\r\nConnection: close\r\nContent-Length: " +
                       std::to_string(text.size()) + "\r\n\r\n" + text;
  beast::error_code ec;
  socket.non_blocking(true, ec);
  socket.write_some(net::buffer(answer), ec);
  // Whatever the peer already sent is read away, or closing would reset the connection before it
  // sees the answer.
  char sink[4096];
  socket.read_some(net::buffer(sink), ec);
  socket.shutdown(tcp::socket::shutdown_send, ec);
  socket.close(ec);
}

}  // namespace

bool HttpServer::Impl::Start(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    acceptor.reset();
    ioc.reset();
    return false;
  };
  const int keepFree = std::max(1, options.ioThreads);
  const int maxRunning = std::max(1, options.workerThreads);
  // Up to maxRunning threads may be in requests and as many waiting on their connections, and
  // keepFree more stay for the others; the ones not needed park.
  const int threadCount = keepFree + 2 * maxRunning;
  ioc = std::make_unique<net::io_context>(threadCount);
  beast::error_code ec;
  auto address = net::ip::make_address(options.bindAddress, ec);
  tcp::endpoint endpoint;
  if (ec) {
    tcp::resolver resolver(*ioc);
    auto results = resolver.resolve(options.bindAddress, std::to_string(options.port),
                                    tcp::resolver::passive | tcp::resolver::address_configured, ec);
    if (ec || results.empty()) return fail("cannot resolve the address " + options.bindAddress);
    endpoint = results.begin()->endpoint();
  } else {
    endpoint = tcp::endpoint(address, static_cast<unsigned short>(options.port));
  }
  acceptor = std::make_unique<tcp::acceptor>(net::make_strand(*ioc));
  acceptor->open(endpoint.protocol(), ec);
  if (!ec) acceptor->set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor->bind(endpoint, ec);
  if (!ec) acceptor->listen(net::socket_base::max_listen_connections, ec);
  if (!ec) acceptor->non_blocking(true, ec);
  if (ec)
    return fail("cannot listen on " + options.bindAddress + ":" + std::to_string(options.port) + " (" + ec.message() +
                ")");
  port = acceptor->local_endpoint().port();
  keepRunning.emplace(ioc->get_executor());
  acceptPause = std::make_unique<net::steady_timer>(acceptor->get_executor());
  work = std::make_unique<Work>(threadCount, keepFree, maxRunning, options.maxQueuedRequests);
  stopping = false;
  started = true;
  Accept();
  for (int i = 0; i < work->threads(); ++i) {
    threads.emplace_back([this, i] {
      while (work->ParkWhileSpare(i)) {
        // A handler that throws must not end the thread and with it the process.
        try {
          if (ioc->run_one() == 0) return;
          work->RunQueued();
        } catch (const std::exception& e) {
          eng::Log::error("HTTP I/O thread caught: {0}", LogSafe(e.what()));
        } catch (...) {
          eng::Log::error("HTTP I/O thread caught an unknown exception");
        }
      }
    });
  }
  return true;
}

void HttpServer::Impl::Accept() {
  acceptor->async_accept(net::make_strand(*ioc),
                         [this](beast::error_code ec, tcp::socket socket) { OnAccept(ec, std::move(socket)); });
}

void HttpServer::Impl::OnAccept(beast::error_code ec, tcp::socket socket) {
  if (stopping) return;
  // Every wait for a connection queues behind all other work of the I/O threads, so a burst of new
  // connections (many peers reconnecting at once) is taken in here, without waiting, up to a bound.
  for (int taken = 0;; ++taken) {
    if (ec) {
      if (ec == net::error::operation_aborted) return;
      if (ec == net::error::would_block || ec == net::error::try_again) break;
      // Out of descriptors, most likely: wait a little instead of spinning on the same error.
      auto now = Clock::now();
      if (now - lastAcceptWarning > std::chrono::seconds(10)) {
        lastAcceptWarning = now;
        eng::Log::warn("HTTP cannot accept connections: {0}", ec.message());
      }
      acceptPause->expires_after(std::chrono::milliseconds(50));
      acceptPause->async_wait([this](beast::error_code waitEc) {
        if (!waitEc && !stopping) Accept();
      });
      return;
    }
    Admit(std::move(socket));
    if (taken >= 256) break;
    socket = tcp::socket(net::make_strand(*ioc));
    acceptor->accept(socket, ec);
  }
  Accept();
}

void HttpServer::Impl::Admit(tcp::socket socket) {
  beast::error_code peerEc;
  auto peer = socket.remote_endpoint(peerEc);
  if (peerEc) return;
  std::string address = peer.address().to_string();
  const char* refusal = nullptr;
  {
    std::lock_guard lock(registryMutex);
    std::size_t& mine = perAddress[address];
    if (connections >= options.maxConnections) refusal = "the service has as many connections as it takes";
    else if (options.maxConnectionsPerAddress > 0 && mine >= options.maxConnectionsPerAddress &&
             !(options.uncappedPeer && options.uncappedPeer(address)))
      refusal = "this address has as many connections open as the service allows";
    if (refusal) {
      if (mine == 0) perAddress.erase(address);
    } else {
      ++mine;
      ++connections;
    }
  }
  if (refusal) return RefuseConnection(socket, refusal);
  socket.set_option(tcp::no_delay(true), peerEc);
  auto session = std::make_shared<Session>(*this, std::move(socket), address);
  {
    std::lock_guard lock(registryMutex);
    sessions[session.get()] = session;
  }
  session->Start();
}

void HttpServer::Impl::Stop(std::chrono::milliseconds grace) {
  if (!started.exchange(false)) return;
  stopping = true;
  net::post(acceptor->get_executor(), [this] {
    beast::error_code ec;
    acceptor->close(ec);
    acceptPause->cancel();
  });
  std::vector<std::shared_ptr<Session>> open;
  {
    std::lock_guard lock(registryMutex);
    for (auto& [raw, weak] : sessions)
      if (auto s = weak.lock()) open.push_back(std::move(s));
  }
  for (auto& s : open) s->CloseSoon();
  open.clear();
  {
    std::unique_lock lock(registryMutex);
    drained.wait_for(lock, grace, [this] { return connections == 0; });
  }
  keepRunning.reset();
  ioc->stop();
  work->Stop();
  for (auto& t : threads)
    if (t.joinable()) t.join();
  threads.clear();
  // The handlers still queued hold the last connections; they go with the context.
  acceptPause.reset();
  acceptor.reset();
  ioc.reset();
}

HttpServer::HttpServer(HttpServerOptions options, Handler handler)
    : _impl(std::make_unique<Impl>(std::move(options), std::move(handler))) {}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Start(std::string* error) {
  if (_impl->started) {
    if (error) *error = "already started";
    return false;
  }
  return _impl->Start(error);
}

void HttpServer::Stop(std::chrono::milliseconds grace) { _impl->Stop(grace); }

bool HttpServer::running() const { return _impl->started && !_impl->stopping; }

int HttpServer::port() const { return _impl->port; }

std::size_t HttpServer::openConnections() const {
  std::lock_guard lock(_impl->registryMutex);
  return _impl->connections;
}

}  // namespace srv
