/*
 * Answers the level service's HTTP requests from a store of creations, identities, favourites and
 * flags. Start() builds the parts the handlers need and opens the HTTP server after them; from
 * then on Route() passes each request to a handler. Handlers that change creations, favourites or
 * flags run Authenticate() and WithinLimit() first, then write to the store, then clear ListCache.
 * Authenticate() and WithinLimit() fill in the response when they refuse, so the handler must
 * return at once without touching it.
 */
#include "server/level_server.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/utf8.h"
#include "records/level_wire.h"
#include "records/text_check.h"
#include "server/client_address.h"
#include "server/http_text.h"
#include "server/identity.h"
#include "server/rate_limiter.h"
#include "server/resource_store.h"
#include "server/store.h"
#include "server/upload.h"
#include "server/web_root.h"

namespace srv {

using Json = nlohmann::ordered_json;

// The two list answers as sent, reused for a short time. Any write on this instance clears them, so
// one instance always answers with its own writes included; other instances' writes show within the
// configured time.
class ListCache {
 public:
  explicit ListCache(int millis) : _ttl(millis) {}

  // Hands out a shared pointer, so an answer still being sent stays alive when its entry is
  // replaced or cleared. When the result is false, `body` is left as it was.
  bool Get(bool popular, std::shared_ptr<const std::string>* body) {
    if (_ttl.count() <= 0) return false;
    std::lock_guard lock(_mutex);
    Entry& e = _entries[popular ? 1 : 0];
    // Age is taken from the steady clock, so setting the system time neither prolongs nor ends an
    // entry. With a time of 2000 ms an entry is still used at exactly 2000 ms.
    if (!e.valid || std::chrono::steady_clock::now() - e.at > _ttl) return false;
    *body = e.body;
    return true;
  }
  // `generation` is what Generation() said before the database was read, so an answer read before a
  // write is never kept after it.
  void Put(bool popular, std::uint64_t generation, std::shared_ptr<const std::string> body) {
    if (_ttl.count() <= 0) return;
    std::lock_guard lock(_mutex);
    // Example: a reader notes generation 4, an upload raises it to 5 during the database read, and
    // the answer, which may lack that upload, is dropped here. The reader can still send it once.
    if (generation != _generation) return;
    _entries[popular ? 1 : 0] = Entry{true, std::chrono::steady_clock::now(), std::move(body)};
  }
  std::uint64_t Generation() {
    std::lock_guard lock(_mutex);
    return _generation;
  }
  // Call it after the store write, not before: a reader starting between the two would note the
  // new generation, read the old rows and have them kept. Both entries go, as one change can show
  // in both lists.
  void Invalidate() {
    std::lock_guard lock(_mutex);
    ++_generation;
    _entries[0] = Entry{};
    _entries[1] = Entry{};
  }

 private:
  struct Entry {
    bool valid = false;
    std::chrono::steady_clock::time_point at;
    std::shared_ptr<const std::string> body;
  };
  std::chrono::milliseconds _ttl;
  std::mutex _mutex;
  Entry _entries[2];
  std::uint64_t _generation = 0;
};

namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";

// Texts from the request that reach an answer are valid UTF-8 (the HTTP layer refuses other paths),
// but the dump never throws whatever a handler puts in.
void SendJson(Response& res, int status, const Json& body) {
  res.status = status;
  res.contentType = kJsonType;
  // Written without indentation; bytes that are not UTF-8 come out as U+FFFD.
  res.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void SendError(Response& res, int status, const std::string& code, const std::string& message) {
  Json body;
  body["error"] = code;
  body["message"] = message;
  SendJson(res, status, body);
}

// A storage that refuses every write is the service's state, not this request's fault: 503.
void SendStoreFailure(Response& res, StoreStatus status, const std::string& message) {
  if (status == StoreStatus::Unavailable)
    return SendError(res, 503, "unavailable", "the service cannot store or read anything now; try again later");
  SendError(res, 500, "internal", message);
}

// The parts of `path` after `prefix` + "/", split at "/"; empty when `path` is not below `prefix`.
std::vector<std::string> PartsBelow(const std::string& path, const std::string& prefix) {
  std::vector<std::string> parts;
  // The length test comes first because path[prefix.size()] is read last. That last test keeps
  // "/levelsx/a" from counting as below "/levels".
  if (path.size() <= prefix.size() + 1 || path.compare(0, prefix.size(), prefix) != 0 || path[prefix.size()] != '/')
    return parts;
  std::size_t start = prefix.size() + 1;
  for (;;) {
    std::size_t slash = path.find('/', start);
    // With the prefix "/levels", the path "/levels/favorite/u/x" gives "favorite", "u" and "x".
    parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  // A doubled or trailing slash leaves an empty part, and one empty part makes the whole path no
  // match: "/levels/recent/" gives nothing rather than "recent".
  for (const auto& p : parts)
    if (p.empty()) return {};
  return parts;
}

// The newest (or most favoured) creations that fit one list answer: the game reads answers up to
// the same byte budget, so whatever the uploads, every list stays readable.
std::string ListBody(const std::vector<StoredCreation>& creations) {
  // Times are stored in milliseconds and cut to whole seconds for the answer, so creations of the
  // same second show the same time.
  std::vector<wire::ResponseItemData> items;
  items.reserve(creations.size());
  for (const auto& c : creations)
    items.push_back(wire::ListItem(c.id, c.visibility, c.createdMillis / 1000, c.creationData, c.ownerId,
                                   c.creationType, c.numFavorites));
  return wire::WriteListAnswer(items).text;
}

// Writes a side file and renames it over the target, so that a process waiting for the port file
// does not read a half-written number. The inner block closes the stream before the rename.
bool WritePortFile(const std::string& path, int port) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    if (!out) return false;
    out << port << "\n";
    if (!out) return false;
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  return !ec;
}

}  // namespace

// Only keeps the settings; no directory, database or port is opened before Start().
LevelServer::LevelServer(ServerConfig config) : _config(std::move(config)) {}

LevelServer::~LevelServer() { Stop(); }

bool LevelServer::running() const { return _started && _http && _http->running(); }

std::string LevelServer::levelServiceUrl() const {
  std::string host = _config.bindAddress;
  if (host == "0.0.0.0") host = "127.0.0.1";
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return "http://" + host + ":" + std::to_string(_port) + _config.basePath;
}

long long LevelServer::NowMillis() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Strictly increasing within this instance, so creations uploaded in the same millisecond still have
// a defined newest-first order.
long long LevelServer::NextCreationMillis() {
  // Example: with the last value 1000, a clock at 1000 gives 1001, and so does a clock set back to
  // 990; a clock at 1500 gives 1500.
  long long now = NowMillis();
  long long last = _lastCreationMillis.load();
  long long next;
  do {
    // A failed exchange loads the current value into `last`, so the next pass counts on from what
    // another thread stored and no two calls get the same number.
    next = std::max(now, last + 1);
  } while (!_lastCreationMillis.compare_exchange_weak(last, next));
  return next;
}

// Everything the handlers use is built before the HTTP server, because requests may arrive on
// other threads as soon as that one starts. On failure the reason is logged and, when `error` is
// not null, copied there. A call on a started server is refused before anything is replaced.
bool LevelServer::Start(std::string* error) {
  auto fail = [&](const std::string& why) {
    eng::Log::error("tessaly-server cannot start: {0}", why);
    if (error) *error = why;
    return false;
  };
  if (_started) return fail("already started");

  std::string why;
  auto check = TextCheck::LoadFromDirectory(_config.textCheckDir, &why);
  if (!check) return fail(why);
  _textCheck = std::make_unique<TextCheck>(std::move(*check));

  // An empty setting leaves the pointer null, which HandleResource() takes as switched off; a
  // directory that is set but cannot be opened makes the start fail. The page directory below
  // follows the same rule.
  if (!_config.resourcesDir.empty()) {
    auto resources = ResourceStore::Open(_config.resourcesDir, &why);
    if (!resources) return fail(why);
    _resources = std::make_unique<ResourceStore>(std::move(*resources));
  }

  if (!_config.webDir.empty()) {
    WebRoot::Options web;
    web.dir = _config.webDir;
    web.crossOriginIsolation = _config.webIsolation;
    _web = WebRoot::Open(web, &why);
    if (!_web) return fail(why);
  }

  _store = OpenStore(_config.database, _config.dbConnections, &why);
  if (!_store) return fail(why);

  // The HTTP options below may hold a raw pointer to this object, so it must not be replaced while
  // the HTTP server runs.
  _trustedProxies = std::make_unique<AddressRanges>(AddressRanges::Parse(_config.trustedProxies, &why).value_or(AddressRanges()));
  // The address key comes first, then the token secret, then a random key. Hashes made with it
  // name client addresses in the rate limits and in flag votes, so another key gives the same
  // address another name.
  std::string addressKey = !_config.addressKey.empty() ? _config.addressKey : _config.tokenSecret;
  if (addressKey.empty()) {
    auto random = RandomHex(32);
    if (!random) return fail("no key for the address hashes could be made");
    addressKey = *random;
    const char* why = "No address key is set (--address-key-file or the token secret): counts by client address "
                      "start again after a restart and are not shared with other instances";
    if (std::string(_store ? _store->kind() : "") == "postgresql") eng::Log::warn(why);
    else eng::Log::info(why);
  }
  _addressHasher = std::make_unique<AddressHasher>(addressKey);
  // Instances on one PostgreSQL database share their counters through it; a SQLite file has one server.
  if (std::string(_store->kind()) == "postgresql") _limiter = std::make_unique<SharedRateLimiter>(*_store);
  else _limiter = std::make_unique<RateLimiter>();
  _lists = std::make_unique<ListCache>(_config.listCacheMillis);
  HttpServerOptions http;
  http.bindAddress = _config.bindAddress;
  http.port = _config.port;
  http.ioThreads = _config.ioThreads;
  http.workerThreads = _config.threads;
  // The same limit reaches ReadUpload() through HandleUpload(), so the HTTP layer and the upload
  // reader agree on the largest body.
  http.maxBodyBytes = _config.maxUploadBytes;
  http.maxConnections = static_cast<std::size_t>(_config.maxConnections);
  http.maxConnectionsPerAddress = static_cast<std::size_t>(_config.maxConnectionsPerAddress);
  // The proxy whose forwarded addresses are believed brings every client on its one address.
  if (_config.trustForwardedFor)
    http.uncappedPeer = [proxies = _trustedProxies.get()](const std::string& address) { return proxies->Contains(address); };
  http.idleTimeout = std::chrono::milliseconds(_config.keepAliveMillis);
  http.headerTimeout = std::chrono::milliseconds(_config.headerTimeoutMillis);
  http.bodyTimeout = std::chrono::milliseconds(_config.bodyTimeoutMillis);
  // The callback holds `this`, so the object must stay at its address while the server runs.
  // Route() may be running for several requests at once; state shared between handlers needs its
  // own locking or atomics.
  _http = std::make_unique<HttpServer>(http, [this](const Request& req) { return Route(req); });
  if (!_http->Start(&why)) {
    _http.reset();
    return fail(why);
  }
  // Asked of the HTTP server rather than copied from the settings, since with port 0 the system
  // picks the number. The log line and the port file below need the real one.
  _port = _http->port();
  // Must be set before the port file is written: should that fail, Stop() is called, and it does
  // nothing while `_started` is false.
  _started = true;
  eng::Log::info("tessaly-server listening on {0} ({1} database, resource store {2}, page {3})", levelServiceUrl(),
                 _store->kind(), _resources ? _config.resourcesDir : std::string("off"),
                 _web ? _config.webDir : std::string("off"));
  if (!_config.portFile.empty() && !WritePortFile(_config.portFile, _port)) {
    Stop();
    return fail("cannot write the port file " + _config.portFile);
  }
  return true;
}

// Returns at once when nothing is started, so an explicit Stop() followed by the destructor's is
// fine. The store and the other parts stay in place, as handlers that are still finishing may use
// them.
void LevelServer::Stop() {
  if (!_started) return;
  _started = false;
  _http->Stop();
}

// Tries the service's own paths first. A request that fits none of them falls through to
// HandleResource() for GET and HEAD and gets a 404 for other methods, so a GET of the base path,
// or of an unknown path below it, is looked up as a file too.
Response LevelServer::Route(const Request& req) {
  Response res;
  const std::string& m = req.method;
  const std::string& path = req.path;
  const bool get = m == "GET" || m == "HEAD";
  const std::string& base = _config.basePath;
  if (path == base) {
    if (m == "POST") {
      HandleUpload(req, res);
      return res;
    }
  } else if (auto parts = PartsBelow(path, base); !parts.empty()) {
    // The number of parts is tested before any index is used. DELETE takes a single part as an id
    // whatever it says, so a DELETE of "recent" goes to HandleDelete(), where IsLevelId() judges
    // it.
    if (parts.size() == 1 && m == "DELETE") {
      HandleDelete(req, res, parts[0]);
      return res;
    }
    if (parts.size() == 1 && get && (parts[0] == "recent" || parts[0] == "popular")) {
      HandleList(req, res, parts[0] == "popular");
      return res;
    }
    // The parts are "favorite", the user id and the creation id; POST sets the mark and DELETE
    // takes it away through the same handler.
    if (parts.size() == 3 && parts[0] == "favorite" && (m == "POST" || m == "DELETE")) {
      HandleFavorite(req, res, parts[1], parts[2], m == "POST");
      return res;
    }
    if (parts.size() == 3 && parts[0] == "flag" && m == "POST") {
      HandleFlag(req, res, parts[1], parts[2]);
      return res;
    }
  } else if (path == "/identity" && m == "POST") {
    HandleIdentity(req, res);
    return res;
  } else if (path == "/healthz" && get) {
    HandleHealth(req, res);
    return res;
  }
  if (get) {
    HandleResource(req, res);
    return res;
  }
  SendError(res, 404, "not_found", "nothing at " + m + " " + path);
  return res;
}

std::string LevelServer::ClientAddress(const Request& req) const {
  return srv::ClientAddress(req.remoteAddress, req.header("X-Forwarded-For"), _config.trustForwardedFor,
                            *_trustedProxies);
}

// Counts one request for the pair of `kind` and `who`, joined as in "flag|id:..." or
// "identity|addr:...". The prefixes keep identities and hashed addresses apart. False means that
// the 429 answer is already written.
bool LevelServer::WithinLimit(Response& res, const char* kind, const std::string& who, const RateLimit& limit) {
  int retryAfter = 1;
  if (_limiter->Allow(std::string(kind) + "|" + who, limit, &retryAfter)) return true;
  res.SetHeader("Retry-After", std::to_string(retryAfter));
  SendError(res, 429, "rate_limited",
            std::string("too many ") + kind + " requests; try again in " + std::to_string(retryAfter) + " s");
  return false;
}

// Gives the identity behind the token, or nothing with the response filled in. Only refusals count
// against the client's address, in a bucket such as "unauthenticated upload", so installations
// that share an address do not use up each other's allowance with good tokens. Once that allowance
// is spent, the answer is 429 instead of 401.
std::optional<LevelServer::Identity> LevelServer::Authenticate(const Request& req, Response& res, const char* kind,
                                                               const RateLimit& unauthenticatedLimit) {
  auto refuse = [&](const std::string& message) -> std::optional<Identity> {
    std::string bucket = std::string("unauthenticated ") + kind;
    if (!WithinLimit(res, bucket.c_str(), "addr:" + _addressHasher->Hash(ClientAddress(req)), unauthenticatedLimit))
      return std::nullopt;
    res.SetHeader("WWW-Authenticate", "Bearer");
    SendError(res, 401, "unauthorized", message);
    return std::nullopt;
  };
  const std::string* authorization = req.header("Authorization");
  if (!authorization) return refuse("this request needs the header Authorization: Bearer <token>");
  auto token = BearerToken(*authorization);
  if (!token) return refuse("the Authorization header must read Bearer <token>");
  auto parts = SplitToken(*token);
  if (!parts) return refuse("the token is not valid");
  StoredIdentity stored;
  StoreStatus status = _store->FindIdentity(parts->key, &stored);
  // Sorted out before the token is judged: a store that cannot answer says nothing about the
  // token, and a 401 would tell the client that a good one is bad. These cases do not count
  // against the address.
  if (status == StoreStatus::Failed || status == StoreStatus::Unavailable) {
    SendStoreFailure(res, status, "the identity could not be checked");
    return std::nullopt;
  }
  // An unknown key gets the same message as a wrong secret, so the text does not tell which of the
  // two it was.
  if (status != StoreStatus::Ok) return refuse("the token is not valid");
  if (TokenMatches(parts->secret, stored.salt, stored.tokenHash, _config.tokenSecret))
    return Identity{stored.identityId, stored.key, stored.createdMillis};
  // The current hash did not match, so the secret may belong to a renewal not used yet. An empty
  // renewed hash means there is none to try.
  if (stored.renewedTokenHash.empty() ||
      !TokenMatches(parts->secret, stored.renewedSalt, stored.renewedTokenHash, _config.tokenSecret))
    return refuse("the token is not valid");
  // The installation has the renewed token, so the one before it is no longer needed. Should that
  // not be stored, this token still works and the next request tries again.
  if (_store->UseRenewedToken(stored.key, stored.renewedSalt, stored.renewedTokenHash) != StoreStatus::Ok)
    eng::Log::warn("A renewed identity token could not replace the one before it");
  return Identity{stored.identityId, stored.key, stored.createdMillis};
}

void LevelServer::HandleUpload(const Request& req, Response& res) {
  const RateLimits& limits = _config.rateLimits;
  auto who = Authenticate(req, res, "upload", limits.uploadPerAddress);
  // Counted before the body is looked at, so a malformed upload uses up allowance as well.
  // HandleDelete() counts under the same kind and identity, so uploads and deletions share one
  // allowance.
  if (!who || !WithinLimit(res, "upload", "id:" + who->identityId, limits.uploadPerIdentity)) return;

  // Before the JSON reader, whose message would quote the broken bytes.
  if (!eng::IsValidUtf8(req.body)) return SendError(res, 400, "bad_request", "the body is not valid UTF-8 text");
  UploadLimits uploadLimits;
  uploadLimits.maxBytes = _config.maxUploadBytes;
  uploadLimits.maxBodies = _config.maxBodies;
  UploadResult read = ReadUpload(req.body, uploadLimits, *_textCheck);
  if (!read.ok) return SendError(res, read.status, read.error, read.message);
  // An upload may leave userId empty. The owner stored below comes from the token in either case,
  // so this test only turns away a body that contradicts it.
  if (!read.upload.userId.empty() && read.upload.userId != who->identityId)
    return SendError(res, 403, "forbidden", "userId names another identity than the token's");

  StoredCreation c;
  c.id = read.upload.id;
  c.ownerId = who->identityId;
  c.creationType = read.upload.creationType;
  c.visibility = read.upload.visibility;
  c.creationData = std::move(read.upload.creationData);
  // Not NowMillis(), which can give two uploads the same value and leave their order open.
  c.createdMillis = NextCreationMillis();
  StoreStatus status = _store->AddCreation(c);
  if (status == StoreStatus::Duplicate)
    return SendError(res, 409, "duplicate", "a creation with the id " + c.id + " is already stored");
  if (status != StoreStatus::Ok) return SendStoreFailure(res, status, "the creation could not be stored");
  // Cleared before the answer goes out, so that a client asking for a list right after its upload
  // is not given one cached before it.
  _lists->Invalidate();
  Json body;
  body["id"] = c.id;
  // Whole seconds, as in the lists: 1700000000123 is sent as 1700000000.
  body["createdTimestamp"] = c.createdMillis / 1000;
  SendJson(res, 200, body);
}

void LevelServer::HandleDelete(const Request& req, Response& res, const std::string& id) {
  const RateLimits& limits = _config.rateLimits;
  auto who = Authenticate(req, res, "upload", limits.uploadPerAddress);
  if (!who || !WithinLimit(res, "upload", "id:" + who->identityId, limits.uploadPerIdentity)) return;
  // Text that does not have the form of an id is not passed to the store and gets the same 404 as
  // an id that is not stored.
  if (!IsLevelId(id)) return SendError(res, 404, "not_found", "no creation has the id " + id);
  // The owner goes along with the id, so the store tells missing, foreign and deleted apart in one
  // call. A separate look-up here would leave a gap between check and deletion.
  StoreStatus status = _store->DeleteCreation(id, who->identityId);
  switch (status) {
    case StoreStatus::Ok: {
      _lists->Invalidate();
      Json body;
      body["id"] = id;
      body["deleted"] = true;
      return SendJson(res, 200, body);
    }
    case StoreStatus::NotFound: return SendError(res, 404, "not_found", "no creation has the id " + id);
    case StoreStatus::Forbidden:
      return SendError(res, 403, "forbidden", "only the identity that uploaded a creation may delete it");
    default: return SendStoreFailure(res, status, "the creation could not be deleted");
  }
}

void LevelServer::HandleFavorite(const Request& req, Response& res, const std::string& user, const std::string& id,
                                 bool favorite) {
  const RateLimits& limits = _config.rateLimits;
  auto who = Authenticate(req, res, "favorite", limits.favoritePerAddress);
  if (!who || !WithinLimit(res, "favorite", "id:" + who->identityId, limits.favoritePerIdentity)) return;
  // The path repeats the user id, but the token decides: a different id is refused, so one
  // identity cannot set or remove another's favourites.
  if (user != who->identityId)
    return SendError(res, 403, "forbidden", "the path's user id is not the token's identity");
  if (!IsLevelId(id)) return SendError(res, 404, "not_found", "no creation has the id " + id);
  long long count = 0;
  StoreStatus status = _store->SetFavorite(id, user, favorite, NowMillis(), &count);
  if (status == StoreStatus::NotFound) return SendError(res, 404, "not_found", "no creation has the id " + id);
  if (status != StoreStatus::Ok) return SendStoreFailure(res, status, "the favourite could not be stored");
  // The cached lists carry favourite counts, and the popular one is read in its own order, so both
  // are out of date now.
  _lists->Invalidate();
  Json body;
  body["id"] = id;
  body["favorite"] = favorite;
  body["numFavorites"] = count;
  SendJson(res, 200, body);
}

void LevelServer::HandleFlag(const Request& req, Response& res, const std::string& user, const std::string& id) {
  const RateLimits& limits = _config.rateLimits;
  auto who = Authenticate(req, res, "flag", limits.flagPerAddress);
  if (!who || !WithinLimit(res, "flag", "id:" + who->identityId, limits.flagPerIdentity)) return;
  if (user != who->identityId)
    return SendError(res, 403, "forbidden", "the path's user id is not the token's identity");
  if (!IsLevelId(id)) return SendError(res, 404, "not_found", "no creation has the id " + id);
  // One reading of the clock serves both the age test and the time of the vote.
  long long now = NowMillis();
  // Besides the user, the vote carries the hashed address and whether the identity is old enough.
  // With an age setting of 3600 that becomes true at exactly 3600000 ms; the LL suffix keeps the
  // product from overflowing an int.
  FlagVote vote{id, user, _addressHasher->Hash(ClientAddress(req)),
                now - who->createdMillis >= _config.flagIdentityAgeSeconds * 1000LL, now};
  StoreStatus status = _store->AddFlag(vote);
  if (status == StoreStatus::NotFound) return SendError(res, 404, "not_found", "no creation has the id " + id);
  if (status != StoreStatus::Ok) return SendStoreFailure(res, status, "the flag could not be stored");
  // The lists are read with the flag threshold, so one more flag can change what they contain.
  _lists->Invalidate();
  Json body;
  body["id"] = id;
  body["flagged"] = true;
  SendJson(res, 200, body);
}

void LevelServer::HandleList(const Request&, Response& res, bool popular) {
  std::shared_ptr<const std::string> body;
  if (!_lists->Get(popular, &body)) {
    // Must be noted before the store is read; taken afterwards, it would hide a write made during
    // the read, and Put() would keep an outdated list.
    std::uint64_t generation = _lists->Generation();
    std::vector<StoredCreation> creations;
    StoreStatus status = _store->List(popular ? ListOrder::Popular : ListOrder::Recent, _config.listLimit,
                                      _config.flagThreshold, &creations);
    // A failed read is not cached, so the next request asks the store again.
    if (status != StoreStatus::Ok) return SendStoreFailure(res, status, "the list could not be read");
    body = std::make_shared<const std::string>(ListBody(creations));
    _lists->Put(popular, generation, body);
  }
  res.status = 200;
  res.contentType = kJsonType;
  // The response shares the cached string instead of copying it, which is why the cache holds it
  // as const.
  res.sharedBody = std::move(body);
}

// With a token: the same identity with a renewed token (the one sent keeps working until the renewed
// one is first used). A token that is not valid is refused rather than replaced, so that a device
// never loses its identity to a typing error in a header. Without a token: a new identity.
void LevelServer::HandleIdentity(const Request& req, Response& res) {
  std::optional<IssuedIdentity> issued;
  if (req.header("Authorization")) {
    // A refused renewal creates nothing and costs one look-up, so it is not counted against the
    // address (its new-identity allowance stays for new identities).
    auto who = Authenticate(req, res, "identity", RateLimit{0, 1});
    if (!who) return;
    issued = RenewToken(who->key, who->identityId, _config.tokenSecret);
    if (!issued) return SendError(res, 500, "internal", "no token could be made");
    if (StoreStatus status = _store->RenewToken(issued->key, issued->salt, issued->tokenHash, NowMillis());
        status != StoreStatus::Ok)
      return SendStoreFailure(res, status, "the renewed token could not be stored");
  } else {
    // There is no identity to count by yet, so new ones are limited by the hashed client address.
    if (!WithinLimit(res, "identity", "addr:" + _addressHasher->Hash(ClientAddress(req)),
                     _config.rateLimits.identityPerAddress))
      return;
    issued = IssueIdentity(_config.region, _config.tokenSecret);
    if (!issued) return SendError(res, 500, "internal", "no identity could be made");
    // The store gets the salt and the hash; the plain token stays in `issued` and goes only into
    // the answer.
    StoredIdentity stored{issued->key, issued->identityId, issued->salt, issued->tokenHash, NowMillis(), {}, {}};
    if (StoreStatus status = _store->AddIdentity(stored); status != StoreStatus::Ok)
      return SendStoreFailure(res, status, "the identity could not be stored");
  }
  // The answer carries the token in plain text, so no cache may keep it. This point is reached
  // only after the store has accepted the hash, so a client is not handed a token that the store
  // failed to record.
  res.SetHeader("Cache-Control", "no-store");
  res.status = 200;
  res.contentType = kJsonType;
  res.body = wire::WriteIdentityAnswer({issued->identityId, issued->token});
}

void LevelServer::HandleHealth(const Request&, Response& res) {
  Json body;
  // A failed ping turns the status code to 503 as well as the text, so a probe that looks only at
  // the code sees it.
  bool ok = _store->Ping();
  body["status"] = ok ? "ok" : "unavailable";
  body["database"] = _store->kind();
  SendJson(res, ok ? 200 : 503, body);
}

// Asks the resource store first and the web page second. A resource path without a file does not
// end the search, since the page may have a file of that name; only when both have nothing does
// the 404 go out. Either source may be switched off.
void LevelServer::HandleResource(const Request& req, Response& res) {
  const bool resourcePath = _resources && ResourceStore::IsResourcePath(req.path);
  if (resourcePath) {
    auto answer = _resources->Get(req.path);
    if (answer.status == 200) {
      res.status = 200;
      res.contentType = kJsonType;
      res.body = std::move(answer.body);
      return;
    }
  }
  if (_web) {
    auto page = _web->Get(req.path, req.headerValue("Accept-Encoding"), req.headerValue("If-None-Match"));
    if (page.status == 200 || page.status == 304) {
      res.status = page.status;
      res.headers = std::move(page.headers);
      // A 304 tells the client to use its own copy, so it goes out without a content type.
      if (page.status == 200) res.contentType = std::move(page.contentType);
      res.sharedBody = std::move(page.body);
      return;
    }
    if (page.status == 400) return SendError(res, 400, "bad_request", "the path is not a file name of the page");
  }
  if (resourcePath) return SendError(res, 404, "not_found", "no resource file at " + req.path);
  SendError(res, 404, "not_found", "nothing at GET " + req.path);
}

}  // namespace srv
