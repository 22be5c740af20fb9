#pragma once
// tessaly-server as an object: the level service under the base path, POST /identity, the resource
// store and GET /healthz on one HTTP listener. The executable wraps it; the game can run one
// in-process on a loopback port.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "server/config.h"
#include "server/http_server.h"

class TextCheck;

namespace srv {

class Store;
class RequestLimiter;
class ResourceStore;
class WebRoot;
class ListCache;
class AddressRanges;
class AddressHasher;

class LevelServer {
 public:
  explicit LevelServer(ServerConfig config);
  ~LevelServer();
  LevelServer(const LevelServer&) = delete;
  LevelServer& operator=(const LevelServer&) = delete;

  // Loads the word lists, opens the database and the resource folder, binds and starts serving on
  // threads of its own. False (with the reason in `error`, also logged) when any of that fails.
  bool Start(std::string* error);
  // Stops accepting, lets running requests end and joins the threads. Safe to call twice.
  void Stop();
  bool running() const;

  int port() const { return _port; }
  // "http://<bind>:<port>" followed by the base path: the level service base URL.
  std::string levelServiceUrl() const;

 private:
  struct Identity {
    std::string identityId;
    std::string key;  // the token's lookup part
    long long createdMillis = 0;
  };

  // Picks the handler by method and path; runs on the HTTP layer's threads, several at once.
  Response Route(const Request& req);
  void HandleUpload(const Request& req, Response& res);
  void HandleDelete(const Request& req, Response& res, const std::string& id);
  void HandleFavorite(const Request& req, Response& res, const std::string& user, const std::string& id, bool favorite);
  void HandleFlag(const Request& req, Response& res, const std::string& user, const std::string& id);
  void HandleList(const Request& req, Response& res, bool popular);
  void HandleIdentity(const Request& req, Response& res);
  void HandleHealth(const Request& req, Response& res);
  void HandleResource(const Request& req, Response& res);

  // The token's identity. A request without a valid one is counted against its address's allowance
  // for unauthenticated requests of `kind` (a bucket of its own, apart from any identity's) and
  // answered 401, or 429 once that allowance is used up.
  std::optional<Identity> Authenticate(const Request& req, Response& res, const char* kind,
                                       const RateLimit& unauthenticatedLimit);
  bool WithinLimit(Response& res, const char* kind, const std::string& who, const RateLimit& limit);
  std::string ClientAddress(const Request& req) const;
  long long NextCreationMillis();
  long long NowMillis() const;

  ServerConfig _config;
  std::unique_ptr<HttpServer> _http;
  std::unique_ptr<TextCheck> _textCheck;
  std::unique_ptr<Store> _store;
  std::unique_ptr<RequestLimiter> _limiter;
  std::unique_ptr<ResourceStore> _resources;
  std::unique_ptr<WebRoot> _web;
  std::unique_ptr<ListCache> _lists;
  std::unique_ptr<AddressRanges> _trustedProxies;
  std::unique_ptr<AddressHasher> _addressHasher;
  std::atomic<long long> _lastCreationMillis{0};
  int _port = 0;
  bool _started = false;
};

}  // namespace srv
