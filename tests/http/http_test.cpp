/*
 * Exercises the HTTP client against real sockets on loopback: an ordinary server, a socket that
 * stays silent and a TLS peer. A test starts a request and then calls Poll until the callback has
 * stored the response; PollUntil and FetchOnce wrap that loop. Server handlers can run while the
 * test thread polls, so what they share with a test goes through atomics or the mutex in Seen.
 * Teardown order matters: clients go before the servers they talk to, and a held answer is
 * released before its server stops.
 */
#include "engine/http.h"
#include "engine/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/loopback_server.h"

using eng::HttpClient;
using eng::HttpResponse;
using eng::HttpSettings;
using testing::HasSubstr;

namespace {

using Clock = std::chrono::steady_clock;

// Polls until `done` holds or a generous deadline passes; returns whether it held.
bool PollUntil(HttpClient& client, const std::function<bool()>& done) {
  // Ten seconds is more than the eight-second total timeout in LocalSettings, so a stuck transfer
  // ends as a failed response with an error text before this loop gives up. The condition is
  // tested before the first Poll, so one that already holds needs no polling.
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (Clock::now() > deadline) return false;
    client.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Proxy variables in the environment are ignored, since a proxy could divert requests meant for
// loopback. Tests that need another timeout, a size limit or a CA file change their own copy.
HttpSettings LocalSettings() {
  HttpSettings s;
  s.useEnvironmentProxy = false;
  s.connectTimeoutMs = 5000;
  s.totalTimeoutMs = 8000;
  return s;
}

// What the server saw of the last request.
struct Seen {
  // Guards the fields below. Count and Value do not lock it, so their caller must hold it; they
  // could not lock it again themselves, because std::mutex is not recursive.
  std::mutex mutex;
  std::string method;
  std::string body;
  srv::HeaderList headers;
  // Header names are compared without regard to case. Each match adds one, which exposes a header
  // that was sent twice.
  int Count(const char* name) const {
    int n = 0;
    for (const auto& [k, v] : headers) n += strcasecmp(k.c_str(), name) == 0;
    return n;
  }
  // Returns the first match, or an empty string if there is none. Count tells a missing header
  // from an empty one.
  std::string Value(const char* name) const {
    for (const auto& [k, v] : headers)
      if (strcasecmp(k.c_str(), name) == 0) return v;
    return "";
  }
};

class HttpClientTest : public testing::Test {
 protected:
  // The server must exist before Url() can be used. Its handler captures this, so the server has
  // to be gone before the fixture's other members are.
  HttpClientTest() {
    _server.emplace([this](const srv::Request& req) { return Answer(req); });
    client.emplace(LocalSettings());
  }

  // Routes match on method and path together, and whatever fits none gets an empty 404, so a
  // request sent with the wrong method shows up as a wrong status. Record runs before the answer
  // is returned, so seen is filled by the time the client's callback fires.
  srv::Response Answer(const srv::Request& req) {
    const std::string& p = req.path;
    if (req.method == "GET" && p == "/hello") return TextResponse(200, "hello, Tessaly");
    if (req.method == "GET" && p == "/gone") return TextResponse(404, "no such level");
    if (req.method == "GET" && p == "/broken") return TextResponse(500, "server fault");
    if (req.method == "POST" && p == "/echo") {
      Record(req);
      return TextResponse(201, req.body, "application/octet-stream");
    }
    if (req.method == "DELETE" && p == "/levels/7") {
      Record(req);
      return TextResponse(204, "");
    }
    // The number after the prefix is the body size. "/fixed/" has 7 characters, so "/fixed/5001"
    // leaves "5001" and yields 5001 bytes; "/chunked/" below has 9.
    if (req.method == "GET" && p.rfind("/fixed/", 0) == 0) return TextResponse(200, std::string(std::stoul(p.substr(7)), 'f'));
    // Without a Content-Length, the client can only count while the answer streams.
    if (req.method == "GET" && p.rfind("/chunked/", 0) == 0) {
      srv::Response r = TextResponse(200, std::string(std::stoul(p.substr(9)), 'c'));
      r.chunked = true;
      return r;
    }
    // Holds the answer back so that a request can be caught while it is in flight.
    if (req.method == "GET" && p == "/hold") {
      // Set before the wait, so a test can poll until its request has really reached the server.
      holdReached = true;
      // Ends the wait even if nobody sets _release. Five seconds stays below the client's total
      // timeout of eight.
      auto deadline = Clock::now() + std::chrono::seconds(5);
      while (!_release && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return TextResponse(200, "held");
    }
    return TextResponse(404, "");
  }

  ~HttpClientTest() override {
    // The client goes first so that the server finds its connections closed and stops at once.
    client.reset();
    // Wakes a handler still waiting in /hold, which would otherwise stay there until its own
    // deadline.
    _release = true;
    _server.reset();
  }

  std::string Url(const std::string& path) const { return _server->base() + path; }

  // Starts a GET and polls until its callback ran.
  std::optional<HttpResponse> FetchOnce(const std::string& path) {
    // The callback runs on this thread inside Poll, so a plain local can receive the result. A
    // timeout is reported with EXPECT because ASSERT needs a function returning void; the caller
    // then gets an empty optional and must check it before use.
    std::optional<HttpResponse> got;
    client->Get(Url(path), {}, [&](const HttpResponse& r) { got = r; });
    EXPECT_TRUE(PollUntil(*client, [&] { return got.has_value(); })) << path;
    return got;
  }

  void Record(const srv::Request& req) {
    std::lock_guard<std::mutex> lock(seen.mutex);
    seen.method = req.method;
    seen.body = req.body;
    seen.headers = req.headers;
  }

  Seen seen;
  std::atomic<bool> holdReached{false};
  std::optional<HttpClient> client;

 private:
  std::atomic<bool> _release{false};
  std::optional<LoopbackServer> _server;
};

TEST_F(HttpClientTest, GetReturnsStatusAndBody) {
  auto r = FetchOnce("/hello");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->ok) << r->error;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "hello, Tessaly");
  EXPECT_EQ(r->error, "");
  // A request stays pending until its callback has been delivered.
  EXPECT_EQ(client->pending(), 0u);
}

// ok tells whether the transfer completed, not whether the status means success. A 404 or 500
// still gives ok=true and leaves status and body for the caller to judge.
TEST_F(HttpClientTest, ErrorStatusesArePassedThroughAsCompletedTransfers) {
  struct Case { const char* path; long status; const char* body; };
  const Case cases[] = {{"/gone", 404, "no such level"}, {"/broken", 500, "server fault"}};
  for (const auto& c : cases) {
    auto r = FetchOnce(c.path);
    ASSERT_TRUE(r) << c.path;
    EXPECT_TRUE(r->ok) << c.path << ": " << r->error;
    EXPECT_EQ(r->status, c.status) << c.path;
    EXPECT_EQ(r->body, c.body) << c.path;
  }
}

TEST_F(HttpClientTest, PostDeliversBodyAndHeaders) {
  // Text with multi-byte characters, quotes and a NUL must arrive byte for byte.
  const std::string body = std::string("{\"name\":\"Grüße aus Köln ✓ 🌍\",\"q\":\"a\\\"b\"}") + '\0' + "tail";
  // If the caller gives no Content-Type, the client supplies the JSON one; otherwise the caller's
  // wins. The count of 1 checked below shows that the default is replaced and not sent alongside.
  struct Case { eng::HttpHeaders headers; const char* expectedType; };
  const Case cases[] = {
      {{{"X-Tessaly-Token", "abc123"}}, "application/json; charset=utf-8"},
      {{{"X-Tessaly-Token", "abc123"}, {"Content-Type", "text/plain; charset=utf-8"}}, "text/plain; charset=utf-8"},
  };
  for (const auto& c : cases) {
    std::optional<HttpResponse> got;
    client->Post(Url("/echo"), c.headers, body, [&](const HttpResponse& r) { got = r; });
    ASSERT_TRUE(PollUntil(*client, [&] { return got.has_value(); }));
    EXPECT_TRUE(got->ok) << got->error;
    EXPECT_EQ(got->status, 201);
    EXPECT_EQ(got->body, body);
    // Held only to the end of this round. Record needs the same mutex for the next request, so it
    // has to be free before the loop posts again.
    std::lock_guard<std::mutex> lock(seen.mutex);
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.body, body);
    ASSERT_EQ(seen.Count("X-Tessaly-Token"), 1);
    EXPECT_EQ(seen.Value("X-Tessaly-Token"), "abc123");
    ASSERT_EQ(seen.Count("Content-Type"), 1);
    EXPECT_EQ(seen.Value("Content-Type"), c.expectedType);
  }
}

TEST_F(HttpClientTest, DeleteSendsTheDeleteMethod) {
  std::optional<HttpResponse> got;
  client->Delete(Url("/levels/7"), {{"Authorization", "Bearer t"}}, [&](const HttpResponse& r) { got = r; });
  ASSERT_TRUE(PollUntil(*client, [&] { return got.has_value(); }));
  EXPECT_TRUE(got->ok) << got->error;
  EXPECT_EQ(got->status, 204);
  // A 204 has no body, which must still count as a completed transfer.
  EXPECT_EQ(got->body, "");
  std::lock_guard<std::mutex> lock(seen.mutex);
  EXPECT_EQ(seen.method, "DELETE");
  EXPECT_EQ(seen.Value("Authorization"), "Bearer t");
}

TEST_F(HttpClientTest, ResponsesOverTheLimitAreRefused) {
  // The error text expected below spells out 5000, so the two have to change together.
  const std::size_t limit = 5000;
  HttpSettings s = LocalSettings();
  s.maxResponseBytes = limit;
  client->setSettings(s);
  // With a Content-Length curl can refuse at once; a chunked answer is only caught while it streams.
  struct Case { const char* kind; std::size_t size; bool ok; };
  // The limit is inclusive: 5000 bytes pass and 5001 are refused. 40 * limit makes 200000 bytes,
  // which tries the refusal on a body far beyond it as well.
  const Case cases[] = {
      {"fixed", limit, true}, {"fixed", limit + 1, false}, {"fixed", 40 * limit, false},
      {"chunked", limit, true}, {"chunked", limit + 1, false}, {"chunked", 40 * limit, false},
  };
  for (const auto& c : cases) {
    std::string path = "/" + std::string(c.kind) + "/" + std::to_string(c.size);
    auto r = FetchOnce(path);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->ok, c.ok) << path << ": " << r->error;
    if (c.ok) {
      EXPECT_EQ(r->body.size(), c.size) << path;
    } else {
      EXPECT_THAT(r->error, HasSubstr("larger than the limit of 5000 bytes")) << path;
      // Bytes that arrived before the refusal must not be handed over as if they were a complete
      // answer.
      EXPECT_EQ(r->body, "") << path;
    }
  }
}

TEST_F(HttpClientTest, CallbacksRunOnlyInsidePollOnTheCallingThread) {
  bool insidePoll = false;
  int calls = 0;
  const auto self = std::this_thread::get_id();
  // Shared by the three requests below. insidePoll is raised only around Poll, so a callback run
  // from Get, from Post or between polls fails here.
  auto check = [&](const HttpResponse&) {
    ++calls;
    EXPECT_TRUE(insidePoll);
    EXPECT_EQ(std::this_thread::get_id(), self);
  };
  client->Get(Url("/hello"), {}, check);
  client->Get("ftp://127.0.0.1/refused", {}, check);  // fails before any transfer starts
  client->Post(Url("/echo"), {}, "x", check);
  EXPECT_EQ(calls, 0);
  // The ftp request has already failed but still counts, since its callback is waiting for Poll
  // like the others.
  EXPECT_EQ(client->pending(), 3u);
  // The server answers while nobody polls; the answer must wait for Poll().
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(calls, 0);
  // PollUntil does not fit here, because the flag has to be raised just before each Poll and
  // lowered right after it.
  auto deadline = Clock::now() + std::chrono::seconds(10);
  while (calls < 3 && Clock::now() < deadline) {
    insidePoll = true;
    client->Poll();
    insidePoll = false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(client->pending(), 0u);
}

TEST_F(HttpClientTest, CancelPreventsTheCallback) {
  bool cancelledCalled = false;
  auto id = client->Get(Url("/hold"), {}, [&](const HttpResponse&) { cancelledCalled = true; });
  // Waits until the server is inside /hold, so that Cancel meets a transfer in flight and not one
  // still being set up.
  ASSERT_TRUE(PollUntil(*client, [&] { return holdReached.load(); }));
  EXPECT_EQ(client->pending(), 1u);
  EXPECT_TRUE(client->Cancel(id));
  EXPECT_EQ(client->pending(), 0u);
  // Cancel returns true only for a request that is still pending. A second try, or an id with no
  // request behind it, gives false.
  EXPECT_FALSE(client->Cancel(id));
  EXPECT_FALSE(client->Cancel(9999));

  // A request that already failed and only waits for Poll() can be cancelled too.
  bool rejectedCalled = false;
  auto rejected = client->Get("file:///etc/passwd", {}, [&](const HttpResponse&) { rejectedCalled = true; });
  EXPECT_TRUE(client->Cancel(rejected));

  // Keep polling through a later request so that a late callback would have had its chance.
  ASSERT_TRUE(FetchOnce("/hello"));
  for (int i = 0; i < 20; ++i) client->Poll();
  EXPECT_FALSE(cancelledCalled);
  EXPECT_FALSE(rejectedCalled);
}

TEST_F(HttpClientTest, CallbacksMayStartAndCancelRequests) {
  std::optional<HttpResponse> second;
  bool heldCalled = false;
  auto held = client->Get(Url("/hold"), {}, [&](const HttpResponse&) { heldCalled = true; });
  bool firstDone = false;
  client->Get(Url("/hello"), {}, [&](const HttpResponse& r) {
    firstDone = true;
    EXPECT_TRUE(r.ok);
    // This cancel and the Post after it change the client's set of requests while Poll is
    // delivering a callback, so Poll must cope with that set changing under it.
    EXPECT_TRUE(client->Cancel(held));
    client->Post(Url("/echo"), {}, "from a callback", [&](const HttpResponse& r2) { second = r2; });
  });
  ASSERT_TRUE(PollUntil(*client, [&] { return second.has_value(); }));
  EXPECT_TRUE(firstDone);
  EXPECT_TRUE(second->ok) << second->error;
  EXPECT_EQ(second->body, "from a callback");
  EXPECT_FALSE(heldCalled);
  EXPECT_EQ(client->pending(), 0u);
}

// Leaves three requests at different stages: one held by the server, one just started, and one
// refused but not yet delivered. Destroying the client has to drop each of them silently.
TEST_F(HttpClientTest, DestroyingTheClientDropsTransfersWithoutCallbacks) {
  int calls = 0;
  client->Get(Url("/hold"), {}, [&](const HttpResponse&) { ++calls; });
  ASSERT_TRUE(PollUntil(*client, [&] { return holdReached.load(); }));
  client->Get(Url("/hello"), {}, [&](const HttpResponse&) { ++calls; });
  client->Get("gopher://127.0.0.1/", {}, [&](const HttpResponse&) { ++calls; });
  client.reset();
  EXPECT_EQ(calls, 0);
}

// A server that takes only as many connections from one address as the client's setting and keeps
// idle ones open longer than the client waits: a burst of requests larger than that still all
// arrive, because the client opens no more connections to one host than its setting and sends the
// rest over them as they free up (one connection more would be refused with 503).
TEST(HttpClientConnections, ABurstLargerThanTheServersConnectionsAllArrives) {
  // Counted in the server's handler while the test thread polls, hence atomic.
  std::atomic<int> served{0};
  srv::HttpServerOptions options;
  // Port 0 lets the system pick a free port, which is read back through server.port() after Start.
  options.port = 0;
  options.maxConnectionsPerAddress = HttpSettings::kDefaultMaxHostConnections;
  // Idle connections stay open for 30 seconds while a request may take only 4 in total, so waiting
  // for the server to close one would time out. The queued requests get through only by reusing
  // connections.
  options.idleTimeout = std::chrono::seconds(30);
  options.logRequests = false;
  srv::HttpServer server(options, [&served](const srv::Request&) {
    ++served;
    return TextResponse(200, "ok");
  });
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;
  HttpSettings settings = LocalSettings();
  settings.totalTimeoutMs = 4000;
  HttpClient client(settings);
  // Three requests for each allowed connection, so two thirds of the burst cannot be sent at once
  // and has to queue.
  const int burst = 3 * static_cast<int>(HttpSettings::kDefaultMaxHostConnections);
  int ok = 0, done = 0;
  for (int i = 0; i < burst; ++i)
    client.Get("http://127.0.0.1:" + std::to_string(server.port()) + "/n", {}, [&](const HttpResponse& r) {
      // Failures count as done too, so a refused request does not stall the wait but shows up as
      // ok falling short of burst.
      ++done;
      ok += r.ok && r.status == 200;
    });
  ASSERT_TRUE(PollUntil(client, [&] { return done == burst; }));
  EXPECT_EQ(ok, burst);
  EXPECT_EQ(served.load(), burst);
}

// Requests that must never reach the network: each gets ok=false with a reason in the next Poll().
TEST(HttpClientRejects, BadUrlsAndHeaders) {
  // error is a fragment to look for, so the wording around it is free to change.
  struct Case { std::string url; eng::HttpHeaders headers; const char* error; };
  // The URL with a NUL passes its length of 20, because the string would otherwise end after the
  // 18 characters before the NUL. The upper-case FILE row expects the scheme to be reported in
  // lower case. The header rows use a well-formed URL, so only the header can be the reason for
  // the refusal.
  const Case cases[] = {
      {"", {}, "empty URL"},
      {"ftp://127.0.0.1/file", {}, "scheme \"ftp\" is not allowed"},
      {"file:///etc/passwd", {}, "scheme \"file\" is not allowed"},
      {"FILE:///etc/passwd", {}, "scheme \"file\" is not allowed"},
      {"javascript:alert(1)", {}, "invalid URL"},
      {"127.0.0.1:8080/no-scheme", {}, "URL"},
      {std::string("http://127.0.0.1/a\0b", 20), {}, "NUL"},
      {"http://127.0.0.1:1/", {{"X-Ok", "v\r\nX-Injected: 1"}}, "invalid character in value of header \"X-Ok\""},
      {"http://127.0.0.1:1/", {{"Bad Name", "v"}}, "invalid character in header name"},
      {"http://127.0.0.1:1/", {{"", "v"}}, "empty header name"},
  };
  HttpClient client(LocalSettings());
  eng::LogCapture log;
  for (const auto& c : cases) {
    std::optional<HttpResponse> got;
    auto id = client.Get(c.url, c.headers, [&](const HttpResponse& r) { got = r; });
    // Even a refused request gets a nonzero id, so a caller can treat it like any other until Poll
    // delivers the failure.
    EXPECT_NE(id, 0u);
    EXPECT_FALSE(got) << "callback ran inside Get for " << c.url;
    client.Poll();
    ASSERT_TRUE(got) << c.url;
    EXPECT_FALSE(got->ok) << c.url;
    EXPECT_EQ(got->status, 0) << c.url;
    EXPECT_THAT(got->error, HasSubstr(c.error)) << c.url;
  }
  EXPECT_TRUE(log.Contains("HTTP GET ftp://127.0.0.1/file failed: scheme \"ftp\" is not allowed, only http and https",
                           eng::LogLevel::Warning));
  // The NUL in that URL is written to the log as a question mark.
  EXPECT_TRUE(log.Contains("HTTP GET http://127.0.0.1/a?b failed"));
}

TEST(HttpClientRejects, LogsLeaveOutTheQueryString) {
  HttpClient client(LocalSettings());
  eng::LogCapture log;
  // A null callback is accepted, and the outcome is then visible only in the log. The text after
  // the question mark, token included, must be replaced by dots there.
  client.Get("ftp://127.0.0.1/x?token=secret", {}, nullptr);
  client.Poll();
  EXPECT_TRUE(log.Contains("ftp://127.0.0.1/x?..."));
  EXPECT_EQ(log.Count("secret"), 0);
}

// A loopback socket that is bound, optionally listening, but never answers.
class SilentSocket {
 public:
  // With listen, the kernel completes incoming connections up to the backlog although nobody calls
  // accept, so a client connects and then waits. Without it the port is taken, but an attempt to
  // connect is refused.
  explicit SilentSocket(bool listening) {
    _fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    EXPECT_EQ(bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    if (listening) {
      EXPECT_EQ(listen(_fd, 8), 0);
    }
    // The bind asked for port 0, so the port the system chose has to be read back.
    socklen_t len = sizeof addr;
    getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~SilentSocket() { close(_fd); }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
  int port = 0;

 private:
  int _fd = -1;
};

TEST(HttpClientFailures, UnansweredRequestHitsTheTotalTimeout) {
  SilentSocket silent(true);
  HttpSettings s = LocalSettings();
  // Only the total timeout is shortened. The connection itself succeeds, so the connect timeout is
  // not what ends this request.
  s.totalTimeoutMs = 300;
  HttpClient client(s);
  std::optional<HttpResponse> got;
  client.Get(silent.Url(), {}, [&](const HttpResponse& r) { got = r; });
  ASSERT_TRUE(PollUntil(client, [&] { return got.has_value(); }));
  EXPECT_FALSE(got->ok);
  EXPECT_EQ(got->status, 0);
  EXPECT_THAT(got->error, HasSubstr("Timeout"));
}

TEST(HttpClientFailures, NothingListeningFailsWithAReason) {
  SilentSocket bound(false);  // holds the port so that nobody else can listen on it
  HttpClient client(LocalSettings());
  std::optional<HttpResponse> got;
  client.Get(bound.Url(), {}, [&](const HttpResponse& r) { got = r; });
  ASSERT_TRUE(PollUntil(client, [&] { return got.has_value(); }));
  EXPECT_FALSE(got->ok);
  EXPECT_EQ(got->status, 0);
  EXPECT_THAT(got->error, HasSubstr("connect"));
}

// A self-signed certificate for the given subject alternative names, written as PEM.
struct TestCertificate {
  // Key, certificate and the file at pemPath belong to this struct and are released in its
  // destructor.
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  std::string pemPath;

  explicit TestCertificate(const std::string& altNames) {
    key = EVP_EC_gen("P-256");
    cert = X509_new();
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from one minute ago until an hour from now, so the certificate is already in force
    // when a client connects.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Tessaly test"), -1,
                               -1, 0);
    // Issuer and subject are the same name, as a self-signed certificate needs. CA:TRUE below
    // marks it as an authority, so the same file can serve as the client's trusted root.
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, altNames}, std::pair{NID_basic_constraints,
                                                                                   std::string("critical,CA:TRUE")}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
      // X509_add_ext stores a copy, so the extension still has to be freed here. The -1 appends it
      // at the end.
      X509_add_ext(cert, ext, -1);
      X509_EXTENSION_free(ext);
    }
    // Signing comes after the fields and extensions are set, because the signature covers them.
    X509_sign(cert, key, EVP_sha256());

    // mkstemp writes the final name into this array, so it must be writable and is copied to
    // pemPath only afterwards. The fclose below also closes the descriptor that mkstemp opened.
    char path[] = "/tmp/tessaly-ca-XXXXXX";
    int fd = mkstemp(path);
    pemPath = path;
    FILE* f = fdopen(fd, "w");
    PEM_write_X509(f, cert);
    fclose(f);
  }
  ~TestCertificate() {
    std::remove(pemPath.c_str());
    X509_free(cert);
    EVP_PKEY_free(key);
  }
};

// A TLS peer on loopback that answers every request with "secret" and closes; a client that refuses
// its certificate simply ends the handshake.
class TlsServer {
 public:
  TlsServer(X509* cert, EVP_PKEY* key) {
    // A client that refuses the certificate closes at once; writing to it must not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    _ctx = SSL_CTX_new(TLS_server_method());
    // The context takes its own references to certificate and key, so the caller keeps ownership
    // of both.
    SSL_CTX_use_certificate(_ctx, cert);
    SSL_CTX_use_PrivateKey(_ctx, key);
    _fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(_fd, 8);
    socklen_t len = sizeof addr;
    getsockname(_fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    // Started last, because Serve uses the context and the listening socket right away.
    _thread = std::thread([this] { Serve(); });
  }
  ~TlsServer() {
    // The thread must have ended before the socket and the context it uses are released. When idle
    // it notices the flag after about 20 ms; while serving a peer it finishes that one first.
    _stop = true;
    _thread.join();
    close(_fd);
    SSL_CTX_free(_ctx);
  }
  int port = 0;

 private:
  void Serve() {
    while (!_stop) {
      pollfd p{_fd, POLLIN, 0};
      // The 20 ms limit brings the loop back to _stop even when nobody connects.
      if (poll(&p, 1, 20) <= 0) continue;
      int peer = accept(_fd, nullptr, nullptr);
      if (peer < 0) continue;
      // A peer that connects and then sends nothing would otherwise block this thread, and with it
      // the join in the destructor. Each receive gives up after two seconds.
      timeval patience{2, 0};
      setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
      SSL* ssl = SSL_new(_ctx);
      SSL_set_fd(ssl, peer);
      // Any result but 1 means that the handshake failed, as when the client rejects the
      // certificate. The peer is then closed without an answer.
      if (SSL_accept(ssl) == 1) {
        std::string request;
        char buf[1024];
        int n;
        // A request may arrive in several pieces, so reading goes on until the blank line that
        // ends the headers, or until SSL_read reports an end or an error.
        while (request.find("\r\n\r\n") == std::string::npos && (n = SSL_read(ssl, buf, sizeof buf)) > 0)
          request.append(buf, static_cast<std::size_t>(n));
        // The Content-Length of 6 is the length of "secret", so the two have to change together.
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 6\r\nConnection: close\r\n\r\nsecret";
        SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
        SSL_shutdown(ssl);
      }
      SSL_free(ssl);
      close(peer);
    }
  }
  SSL_CTX* _ctx = nullptr;
  int _fd = -1;
  std::atomic<bool> _stop{false};
  std::thread _thread;
};

// Peer and host verification must both be on: an untrusted certificate and a trusted one for another
// name are refused, while the trusted one for the right address works.
TEST(HttpClientTls, VerifiesPeerAndHost) {
  struct Case { const char* altNames; bool trust; bool ok; const char* error; };
  // Each failing row breaks a single condition: the first names the right address but is not
  // trusted, the last is trusted but names another host. Switching off either check would let one
  // of them through.
  const Case cases[] = {
      {"IP:127.0.0.1", false, false, "certificate"},
      {"IP:127.0.0.1", true, true, ""},
      {"DNS:levels.tessaly.invalid", true, false, "certificate"},
  };
  for (const auto& c : cases) {
    TestCertificate certificate(c.altNames);
    std::optional<HttpResponse> got;
    {
      // Declared before the client, so the client is destroyed first and the server's thread is
      // joined after it. got and certificate live outside this block, which keeps the response
      // available for the checks below.
      TlsServer running(certificate.cert, certificate.key);
      HttpSettings s = LocalSettings();
      // Trust comes from naming the self-signed certificate itself as the CA bundle.
      if (c.trust) s.caBundlePath = certificate.pemPath;
      HttpClient client(s);
      client.Get("https://127.0.0.1:" + std::to_string(running.port) + "/secure", {},
                 [&](const HttpResponse& r) { got = r; });
      ASSERT_TRUE(PollUntil(client, [&] { return got.has_value(); }));
    }
    EXPECT_EQ(got->ok, c.ok) << c.altNames << " trusted=" << c.trust << ": " << got->error;
    EXPECT_EQ(got->body, c.ok ? "secret" : "") << c.altNames;
    EXPECT_THAT(got->error, HasSubstr(c.error)) << c.altNames;
  }
}

}  // namespace
