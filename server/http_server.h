#pragma once
// The HTTP/1.1 layer of tessaly-server: a set of threads reads and writes every connection without
// blocking; the thread that has read a complete request runs the handler, a plain function from
// Request to Response (it may wait on the database), and writes its answer. At most `workerThreads`
// handlers run at once, and `ioThreads` threads are always left to the connections. Handlers never
// see the library underneath.
//
// What the layer holds to, whatever the peer sends: a request is read under limits (header size and
// count, body size for every framing, refused as soon as it is passed) and time-outs (waiting for a
// request, reading its header, reading its body, writing the answer), framing that two parsers could
// read differently is refused, answers leave in request order, the number of connections is capped
// overall and per address, and an exception from a handler is answered 500.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "server/http_message.h"

namespace srv {

struct HttpServerOptions {
  std::string bindAddress = "127.0.0.1";
  int port = 0;                                 // 0 picks a free port
  int ioThreads = 4;                            // threads kept free for the connections while handlers run
  int workerThreads = 8;                        // handlers running at once
  std::size_t maxQueuedRequests = 1024;         // requests waiting for a free handler; more are answered 503
  std::size_t maxBodyBytes = 256 * 1024;
  std::size_t maxHeaderBytes = 16 * 1024;       // request line and header fields together
  std::size_t maxHeaderFields = 100;
  std::chrono::milliseconds idleTimeout{5000};      // waiting for the first byte of a request
  std::chrono::milliseconds headerTimeout{10000};   // from its first byte to the end of the header
  std::chrono::milliseconds bodyTimeout{30000};     // from the end of the header to the end of the body
  std::chrono::milliseconds writeTimeout{10000};    // without the peer taking any of the answer
  std::size_t maxConnections = 10000;
  std::size_t maxConnectionsPerAddress = 256;   // 0: no cap per address
  // Peers whose connections count only towards the overall cap: a proxy in front carries many
  // clients on its one address and caps them itself. Empty: every peer is capped.
  std::function<bool(const std::string& address)> uncappedPeer;
  bool logRequests = true;                      // method, path and status of writes and refusals
};

class HttpServer {
 public:
  using Handler = std::function<Response(const Request&)>;

  HttpServer(HttpServerOptions options, Handler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and starts the threads. False with the reason when the address cannot be had.
  bool Start(std::string* error);
  // Stops accepting, lets the running requests finish and be answered (for up to `grace`), closes
  // every connection and joins the threads. Safe to call twice.
  void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(5000));
  bool running() const;

  int port() const;
  std::size_t openConnections() const;

  class Impl;  // defined beside the connections it serves, in the .cpp

 private:
  std::unique_ptr<Impl> _impl;
};

}  // namespace srv
