#pragma once
// Non-blocking HTTP client for the game loop. Requests are started from the main thread and driven by
// Poll(), which the loop calls once per frame; completion callbacks run inside Poll() on the thread
// that calls it, so game code never sees a callback from another thread or from inside Get/Post.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace eng {

struct HttpResponse {
  bool ok = false;    // the transfer completed; a 404 or 500 answer is still ok, look at `status`
  long status = 0;    // HTTP status code, 0 when no answer arrived
  std::string body;
  std::string error;  // why the transfer failed, empty when ok
};

struct HttpSettings {
  long connectTimeoutMs = 10000;
  long totalTimeoutMs = 30000;
  std::size_t maxResponseBytes = 8u * 1024u * 1024u;
  // PEM file of trusted certificate authorities; empty uses the system's store.
  std::string caBundlePath;
  // When false, proxy variables in the environment are ignored and every request goes direct.
  bool useEnvironmentProxy = true;
  // Connections open to one host at a time, idle ones included; further requests wait for one of
  // them. A service with a worker per connection (such as the game's own) is given at least as many
  // workers, so that no request waits on a connection that is only being kept alive.
  static constexpr long kDefaultMaxHostConnections = 6;
  long maxHostConnections = kDefaultMaxHostConnections;
  std::string userAgent = "Tessaly";
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;
using HttpCallback = std::function<void(const HttpResponse&)>;
using HttpRequestId = std::uint64_t;

class HttpClient {
 public:
  // Starts loading what transfers need (on a device, the HTTP library) on a thread of its own, so
  // that the first client finds it ready; a client made before that waits for it.
  static void LoadAhead();

  explicit HttpClient(HttpSettings settings = {});
  // Running transfers are dropped; their callbacks are not called.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Each returns the request's id (never 0). A request that cannot be started (bad URL, scheme other
  // than http/https, bad header) still gets its callback, with ok=false, on the next Poll().
  HttpRequestId Get(const std::string& url, const HttpHeaders& headers, HttpCallback callback);
  // Without a Content-Type header the body is sent as "application/json; charset=utf-8".
  HttpRequestId Post(const std::string& url, const HttpHeaders& headers, const std::string& bodyUtf8,
                     HttpCallback callback);
  HttpRequestId Delete(const std::string& url, const HttpHeaders& headers, HttpCallback callback);

  // Stops the request; its callback will not be called. False when the id is unknown or finished.
  bool Cancel(HttpRequestId id);

  // Advances every transfer without waiting and runs the callbacks of those that finished. Callbacks
  // may start or cancel requests; requests started from a callback complete in a later Poll().
  void Poll();

  // Requests started whose callback has not run yet (and that were not cancelled).
  std::size_t pending() const { return _transfers.size(); }

  const HttpSettings& settings() const { return _settings; }
  // Applies to requests started afterwards.
  void setSettings(const HttpSettings& settings);

  // Destroying the client from inside one of its callbacks is not allowed.

 private:
  struct Transfer;         // what every back end keeps of a request (http_transfer.h)
  struct BackendTransfer;  // the back end's own transfer, derived from it
  static std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* transfer);
  HttpRequestId Start(const char* method, const std::string& url, const HttpHeaders& headers,
                      const std::string* body, HttpCallback callback);
  // Gives the back end's new transfer its id and limit and keeps it until its callback has run.
  Transfer& Track(std::unique_ptr<Transfer> transfer, const char* method, const std::string& url,
                  HttpCallback callback);
  void Finish(Transfer& transfer, int backendCode);
  void Fail(Transfer& transfer, const std::string& error);
  // Lets go of what the back end holds for the transfer; the transfer itself stays.
  void Release(Transfer& transfer);
  // Runs the callbacks of the transfers that finished before the call.
  void RunFinished();

  HttpSettings _settings;
  void* _multi = nullptr;  // CURLM*, kept opaque so that users need no curl headers
  HttpRequestId _nextId = 1;
  std::map<HttpRequestId, std::unique_ptr<Transfer>> _transfers;
  std::vector<HttpRequestId> _ready;  // finished, callback due in the next Poll()
};

}  // namespace eng
