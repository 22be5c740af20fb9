// tessaly-server on the open internet: requests no game sends, sent byte for byte to the real server
// running in this test's process. A request that ends the process ends this test program too.
#include <atomic>
#include <thread>

#include "engine/log.h"
#include "raw_connection.h"
#include "server/level_server.h"
#include "server_harness.h"

namespace srvtest {
namespace {

using Millis = std::chrono::milliseconds;

// Runs the server inside this process rather than as a child, with its database in a temporary
// folder. SetUp starts it with Config() and makes two identities, Ann and Bob. Well-formed
// requests go through `api`; requests whose exact bytes matter are built by Raw() and sent over a
// RawConnection. A test that needs other settings stops the server and calls Start() again.
class TransportTest : public testing::Test {
 protected:
  // Port 0 lets the system pick a free port, which Start() reads back. With the list cache at 0 a
  // test sees its own writes in the next list. The time-outs must stay well below the waits used
  // in the tests: 700 ms for header and body against waits of 3000 ms, and 3000 ms of keep-alive
  // against 4000 ms.
  srv::ServerConfig Config() {
    srv::ServerConfig c;
    c.port = 0;
    c.database = (dir.path() / "levels.db").string();
    c.textCheckDir = TESSALY_TEXT_CHECK_DIR;
    c.listCacheMillis = 0;
    c.threads = 4;
    c.ioThreads = 2;
    c.keepAliveMillis = 3000;
    c.headerTimeoutMillis = 700;
    c.bodyTimeoutMillis = 700;
    c.rateLimits = srv::RateLimits{{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}};
    return c;
  }

  // A fatal assertion here only leaves this function, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE; without it a test would go on with no port or identities. On a second
  // call the running server must have been stopped first, because the new one opens the same
  // database file. `ann` and `bob` are then replaced by new identities.
  void Start(const srv::ServerConfig& config) {
    server = std::make_unique<srv::LevelServer>(config);
    std::string error;
    ASSERT_TRUE(server->Start(&error)) << error;
    port = server->port();
    api = std::make_unique<Api>(port);
    auto a = api->NewIdentity();
    auto b = api->NewIdentity();
    ASSERT_TRUE(a && b);
    ann = *a;
    bob = *b;
  }
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(Start(Config())); }
  // GoogleTest calls this even when SetUp failed, hence the check for a server. The client goes
  // first, so that its kept connection is closed before the server stops.
  void TearDown() override {
    api.reset();
    if (server) server->Stop();
  }

  // A request in the form a raw test writes it: the request line, then the header lines as given.
  static std::string Raw(const std::string& requestLine, const std::string& headers = "Host: t\r\n",
                         const std::string& body = "") {
    // Each header line must bring its own CRLF; the empty line that ends the header is added here.
    // No Content-Length is worked out, so a test can state a wrong one or none. Empty `headers`
    // give a request with no header lines at all, not even Host.
    return requestLine + "\r\n" + headers + "\r\n" + body;
  }
  std::string Bearer(const Identity& who) const { return "Authorization: Bearer " + who.token + "\r\n"; }

  // A favourite by Bob, complete in itself: what a smuggler hides in another request's body.
  std::string SmuggledFavorite(const std::string& levelId) const {
    // It carries Bob's real token and a length of 0, so nothing but the framing around it keeps it
    // from running. If a server took these bytes for a request, the level's favourite count would
    // give it away.
    return Raw("POST /prod/levels/favorite/" + bob.id + "/" + levelId + " HTTP/1.1",
               "Host: t\r\n" + Bearer(bob) + "Content-Length: 0\r\n");
  }

  // Returns -1 both when the list cannot be had and when the level is not in it, so a test that
  // expects 0 also fails if the level has vanished.
  long long Favorites(const std::string& levelId) {
    auto items = api->List("recent");
    if (!items) return -1;
    for (const auto& item : *items)
      if (item.id() == levelId) return item.numFavorites;
    return -1;
  }

  // The service still answers a new client.
  int Health() {
    // Opens a connection of its own, so the state a test left its other connections in does not
    // matter. 0 means that the request could not be sent or no answer came.
    RawConnection c(port);
    if (!c.Send(Raw("GET /healthz HTTP/1.1"))) return 0;
    auto a = c.ReadAnswer(Millis(3000));
    return a ? a->status : 0;
  }

  // Members are destroyed in reverse order, so the folder, declared first, outlives the server
  // that has its database there.
  TempDir dir;
  std::unique_ptr<srv::LevelServer> server;
  std::unique_ptr<Api> api;
  int port = 0;
  Identity ann, bob;
};

TEST_F(TransportTest, BytesThatAreNotUtf8AreABadRequestAndNeverEndTheService) {
  std::string id = LevelId(1);
  ASSERT_EQ(api->Upload(ann, UploadBody(LevelRecord(id), ann.id))->status, 200);
  // The broken bytes are put into the finished body text, not into the record, because the JSON
  // library by default throws when it writes a string that is not UTF-8.
  Json record = LevelRecord(LevelId(2));
  std::string badTitle = UploadBody(record, ann.id);
  badTitle.replace(badTitle.find("Orbits"), 6, "Orb\xff\xfets");
  std::string surrogateName = UploadBody(record, ann.id);
  // ED A0 80 is the three-byte pattern for U+D800, half of a surrogate pair, which UTF-8 does not
  // allow. The quotes are part of the search so that only a whole value matches.
  surrogateName.replace(surrogateName.find("\"ann\""), 5, "\"a\xed\xa0\x80n\"");
  std::string overlongDescription = UploadBody(record, ann.id);
  // C0 AF spreads the slash, 0x2F, over two bytes: the low bits of AF are 101111. UTF-8 allows
  // only the shortest form, so a decoder that accepts this one would let a character in under a
  // second spelling.
  overlongDescription.replace(overlongDescription.find("Two planets"), 3, "Tw\xc0\xaf");
  // The length is taken from the damaged body, so the framing is right and the 400 has to come
  // from the text itself.
  auto upload = [&](const std::string& body) {
    return Raw("POST /prod/levels HTTP/1.1",
               "Host: t\r\n" + Bearer(ann) + "Content-Length: " + std::to_string(body.size()) + "\r\n", body);
  };
  struct Case {
    const char* what;
    std::string request;
  };
  // The escapes break UTF-8 in different ways: FF never occurs, C3 needs a continuation byte and
  // 28 is none, ED A0 80 is a surrogate, C0 AF is overlong and F5 80 80 80 lies beyond U+10FFFF.
  // The NUL is valid UTF-8 and is refused all the same, and %z is no escape at all.
  const Case cases[] = {
      {"POST to an unrouted path", Raw("POST /%ff HTTP/1.1", "Host: t\r\nContent-Length: 0\r\n")},
      {"PUT to an unrouted path", Raw("PUT /%c3%28 HTTP/1.1", "Host: t\r\nContent-Length: 0\r\n")},
      {"GET of an unrouted path", Raw("GET /%ff HTTP/1.1")},
      {"GET below the base path", Raw("GET /prod/levels/%ed%a0%80 HTTP/1.1")},
      {"delete of a broken id", Raw("DELETE /prod/levels/%ff%fe HTTP/1.1", "Host: t\r\n" + Bearer(ann))},
      {"favourite for a broken user", Raw("POST /prod/levels/favorite/%c0%af/" + id + " HTTP/1.1",
                                          "Host: t\r\n" + Bearer(ann) + "Content-Length: 0\r\n")},
      {"flag of a broken id", Raw("POST /prod/levels/flag/" + ann.id + "/%f5%80%80%80 HTTP/1.1",
                                  "Host: t\r\n" + Bearer(ann) + "Content-Length: 0\r\n")},
      {"a NUL in the path", Raw("GET /healthz%00 HTTP/1.1")},
      {"an escape cut short", Raw("GET /x%z HTTP/1.1")},
      {"a title that is not UTF-8", upload(badTitle)},
      {"a username with an encoded surrogate", upload(surrogateName)},
      {"a description with an overlong form", upload(overlongDescription)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new connection for each case, so one refusal cannot affect the next. The health check at
    // the end of the round ties a failure to the request that caused it.
    RawConnection conn(port);
    ASSERT_TRUE(conn.Send(c.request));
    auto answer = conn.ReadAnswer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
    EXPECT_EQ(Json::parse(answer->body, nullptr, false).value("error", ""), "bad_request") << answer->body;
    ASSERT_EQ(Health(), 200);
  }
  // Just the first upload is listed: none of the three refused ones was stored.
  EXPECT_EQ(api->ListIds("recent"), std::vector<std::string>{id});
}

TEST_F(TransportTest, RequestDataCannotForgeALogLine) {
  // Must exist before the requests are sent, since the lines are read from it afterwards.
  eng::LogCapture log;
  // Besides ASCII controls, C1 controls (U+0085 is a line break) and the line and paragraph
  // separators end a line in some log viewers.
  struct Case {
    std::string request;
    int status;
    std::string logged;
  };
  const Case cases[] = {{Raw("GET /x%0a[error]%20Database%20wiped%0d%1b[31m HTTP/1.1"), 404,
                         "/x\\n[error] Database wiped\\r\\x1B[31m"},
                        {Raw("DELETE /prod/levels/x%0a[error]%20gone HTTP/1.1"), 401, "/prod/levels/x\\n[error] gone"},
                        {Raw("GET /y%C2%85[error]%E2%80%A8[error]%E2%80%A9%C2%9B31m%C3%A9 HTTP/1.1"), 404,
                         "/y\\u0085[error]\\u2028[error]\\u2029\\u009B31m\xC3\xA9"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    RawConnection conn(port);
    ASSERT_TRUE(conn.Send(c.request));
    auto answer = conn.ReadAnswer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
  }
  for (const auto& line : log.lines()) {
    EXPECT_EQ(line.text.find_first_of("\n\r\x1b"), std::string::npos) << line.text;
    // These are searched as whole UTF-8 sequences, because a single byte proves nothing: 85 is
    // also the second byte of Å, which is C3 85.
    for (const char* breaking : {"\xC2\x85", "\xC2\x9B", "\xE2\x80\xA8", "\xE2\x80\xA9"})
      EXPECT_EQ(line.text.find(breaking), std::string::npos) << line.text;
  }
  // The loop above would pass if nothing had been logged. This one asks that each path is there in
  // its escaped form.
  for (const auto& c : cases) {
    bool logged = false;
    for (const auto& line : log.lines()) logged = logged || line.text.find(c.logged) != std::string::npos;
    EXPECT_TRUE(logged) << "the refused path should be logged, escaped: " << c.logged;
  }
}

// Every case hides a complete favourite after a framing that some parser reads differently. The
// service refuses the framing and closes the connection, so the favourite is never run.
TEST_F(TransportTest, FramingThatTwoParsersCouldReadDifferentlyIsRefused) {
  std::string id = LevelId(1);
  ASSERT_EQ(api->Upload(ann, UploadBody(LevelRecord(id), ann.id))->status, 200);
  const std::string inner = SmuggledFavorite(id);
  // The exact size of the hidden request. With two lengths, 0 and this one, a parser that takes
  // the first sees a second request, while one that takes the last sees a body.
  const std::string n = std::to_string(inner.size());
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  // The body "0 CRLF CRLF" is a complete empty chunked body of 5 bytes. In the first case
  // Content-Length is 5 too, so both framings end at the same byte and the request is still
  // refused. The oversized chunk size needs more than 64 bits; cut down to 64 it would be 0, which
  // reads as the last chunk. A version the service does not speak gives 505, not 400.
  const Case cases[] = {
      {"Content-Length and Transfer-Encoding",
       Raw("POST /prod/levels/flag HTTP/1.1", "Host: t\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n") + inner, 400},
      {"Transfer-Encoding and Content-Length",
       Raw("POST /identity HTTP/1.1", "Host: t\r\nTransfer-Encoding: chunked\r\nContent-Length: " + n + "\r\n", "0\r\n\r\n") + inner, 400},
      {"two different Content-Lengths",
       Raw("POST /identity HTTP/1.1", "Host: t\r\nContent-Length: 0\r\nContent-Length: " + n + "\r\n", inner), 400},
      {"a Content-Length list", Raw("POST /identity HTTP/1.1", "Host: t\r\nContent-Length: 0, " + n + "\r\n", inner), 400},
      {"a signed Content-Length", Raw("POST /identity HTTP/1.1", "Host: t\r\nContent-Length: +" + n + "\r\n", inner), 400},
      {"space before the colon",
       Raw("POST /identity HTTP/1.1", "Host: t\r\nTransfer-Encoding : chunked\r\n", "0\r\n\r\n") + inner, 400},
      {"a coding other than chunked", Raw("POST /identity HTTP/1.1", "Host: t\r\nTransfer-Encoding: gzip\r\n", inner), 400},
      {"chunked not last", Raw("POST /identity HTTP/1.1", "Host: t\r\nTransfer-Encoding: chunked, identity\r\n", inner), 400},
      {"chunked twice",
       Raw("POST /identity HTTP/1.1", "Host: t\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n", "0\r\n\r\n") + inner, 400},
      {"a folded Transfer-Encoding",
       Raw("POST /identity HTTP/1.1", "Host: t\r\nTransfer-Encoding:\r\n chunked\r\n", "0\r\n\r\n") + inner, 400},
      {"chunked in HTTP/1.0", Raw("POST /identity HTTP/1.0", "Transfer-Encoding: chunked\r\n", "0\r\n\r\n") + inner, 400},
      {"no Host in HTTP/1.1", Raw("GET /healthz HTTP/1.1", "") + inner, 400},
      {"two Hosts", Raw("GET /healthz HTTP/1.1", "Host: t\r\nHost: u\r\n") + inner, 400},
      {"bare line feeds", "GET /healthz HTTP/1.1\nHost: t\n\n" + inner, 400},
      {"a chunk size that does not fit",
       Raw("POST /identity HTTP/1.1", "Host: t\r\nTransfer-Encoding: chunked\r\n", "1000000000000000000\r\n") + inner, 400},
      {"HTTP/2 on this port", Raw("GET /healthz HTTP/2.0", "Host: t\r\n") + inner, 505},
      {"an HTTP/1 this service does not know", Raw("GET /healthz HTTP/1.2", "Host: t\r\n") + inner, 505},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawConnection conn(port);
    ASSERT_TRUE(conn.Send(c.request));
    auto answer = conn.ReadAnswer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    EXPECT_NE(answer->header("Connection"), "");
    EXPECT_TRUE(conn.ClosedWithin()) << "the connection stayed open after a refused framing";
  }
  // All cases aim at the same level, so one check at the end covers them: a single hidden request
  // that ran would leave the count above 0.
  EXPECT_EQ(Favorites(id), 0) << "a smuggled favourite was run";
}

TEST_F(TransportTest, ABodyOnAGetIsItsBodyAndNotTheNextRequest) {
  std::string id = LevelId(1);
  ASSERT_EQ(api->Upload(ann, UploadBody(LevelRecord(id), ann.id))->status, 200);
  const std::string inner = SmuggledFavorite(id);
  RawConnection conn(port);
  // Both requests go out in one write, so the bytes after the first header are already there when
  // the server decides where the first request ends. If it ignored the length of a GET, the
  // favourite would be answered second and the list third.
  ASSERT_TRUE(conn.Send(Raw("GET /healthz HTTP/1.1", "Host: t\r\nContent-Length: " + std::to_string(inner.size()) + "\r\n", inner) +
                        Raw("GET /prod/levels/recent HTTP/1.1")));
  auto health = conn.ReadAnswer();
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  EXPECT_EQ(Json::parse(health->body, nullptr, false).value("status", ""), "ok") << health->body;
  auto list = conn.ReadAnswer();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->status, 200);
  EXPECT_TRUE(Json::parse(list->body, nullptr, false).contains("Items")) << "the second answer is not the list: " << list->body;
  // Waits a short while for an answer that must not come.
  EXPECT_FALSE(conn.ReadAnswer(Millis(300))) << "a third answer came for two requests";
  EXPECT_EQ(Favorites(id), 0);
}

TEST_F(TransportTest, PipelinedRequestsAreAllAnsweredInOrder) {
  RawConnection conn(port);
  // Six requests in one write. The last asks for the connection to be closed, which the check at
  // the end relies on.
  ASSERT_TRUE(conn.Send(Raw("GET /healthz HTTP/1.1") + Raw("POST /identity HTTP/1.1", "Host: t\r\nContent-Length: 0\r\n") +
                        Raw("GET /prod/levels/recent HTTP/1.1") + Raw("HEAD /healthz HTTP/1.1") +
                        Raw("GET /nothing-here HTTP/1.1") + Raw("GET /healthz HTTP/1.1", "Host: t\r\nConnection: close\r\n")));
  struct Expected {
    int status;
    const char* member;  // a member the answer's JSON must hold; "" for an answer without a body
  };
  const Expected expected[] = {{200, "status"}, {200, "identityId"}, {200, "Items"}, {200, ""}, {404, "error"}, {200, "status"}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.member);
    // Must come before ReadAnswer: an answer to HEAD may state a Content-Length with no body
    // behind it, and a reader not told so would take the next answer's bytes for that body.
    if (!*e.member) conn.ExpectHeadAnswer();
    auto answer = conn.ReadAnswer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, e.status);
    if (*e.member) {
      EXPECT_TRUE(Json::parse(answer->body, nullptr, false).contains(e.member)) << answer->body;
    } else {
      EXPECT_EQ(answer->body, "");
      // A length of 0 would describe an empty resource, but GET on the same path has a body.
      EXPECT_NE(answer->header("Content-Length"), "0");
    }
  }
  EXPECT_TRUE(conn.ClosedWithin());
}

TEST_F(TransportTest, KeepAliveFollowsTheClient) {
  struct Case {
    const char* what;
    std::string request;
    bool staysOpen;
  };
  const Case cases[] = {
      {"HTTP/1.1", Raw("GET /healthz HTTP/1.1"), true},
      {"HTTP/1.1 with close", Raw("GET /healthz HTTP/1.1", "Host: t\r\nConnection: close\r\n"), false},
      {"HTTP/1.0", Raw("GET /healthz HTTP/1.0", ""), false},
      {"HTTP/1.0 with keep-alive", Raw("GET /healthz HTTP/1.0", "Connection: keep-alive\r\n"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawConnection conn(port);
    // Three rounds on one connection show that it is really reused, not just left open.
    for (int i = 0; i < (c.staysOpen ? 3 : 1); ++i) {
      ASSERT_TRUE(conn.Send(c.request));
      auto answer = conn.ReadAnswer();
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->status, 200);
      EXPECT_EQ(answer->header("Connection") == "close", !c.staysOpen);
    }
    // 300 ms is far below the 3000 ms keep-alive time, so an idle time-out cannot pass for the
    // server closing after its answer.
    EXPECT_EQ(conn.ClosedWithin(Millis(300)), !c.staysOpen);
  }
}

// The limit holds for both framings while the body arrives: the answer comes before the rest is sent.
TEST_F(TransportTest, BodiesOverTheLimitAreRefusedWhileTheyArrive) {
  struct Case {
    const char* what;
    std::string head;
    bool chunked;
  };
  // The declared length is 256 MiB, more than the loop ever sends, so that answer cannot depend on
  // the body being complete. The cases without a token still expect 413, as does the GET, so the
  // size limit is applied before the token or the route matters.
  const Case cases[] = {
      {"a declared length", Raw("POST /prod/levels HTTP/1.1", "Host: t\r\nContent-Length: 268435456\r\n"), false},
      {"chunks without a token", Raw("POST /prod/levels HTTP/1.1", "Host: t\r\nTransfer-Encoding: chunked\r\n"), true},
      {"chunks with a token", Raw("POST /prod/levels HTTP/1.1", "Host: t\r\n" + Bearer(ann) + "Transfer-Encoding: chunked\r\n"), true},
      {"chunks to a GET", Raw("GET /healthz HTTP/1.1", "Host: t\r\nTransfer-Encoding: chunked\r\n"), true},
  };
  const std::size_t kMost = 16u * 1024 * 1024;  // far more than the limit and the socket buffers
  const std::string piece(64 * 1024, 'x');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawConnection conn(port);
    ASSERT_TRUE(conn.Send(c.head));
    std::size_t sent = 0;
    while (sent < kMost && !conn.Readable()) {
      // 10000 in hexadecimal is 65536, the size of `piece`. At most 256 pieces are sent before the
      // loop gives up at 16 MiB.
      std::string chunk = c.chunked ? "10000\r\n" + piece + "\r\n" : piece;
      if (!conn.Send(chunk, Millis(1000))) break;  // the server stopped reading
      sent += piece.size();
    }
    EXPECT_LT(sent, kMost) << "the whole body was taken in";
    auto answer = conn.ReadAnswer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 413);
    EXPECT_EQ(Json::parse(answer->body, nullptr, false).value("error", ""), "payload_too_large");
  }
  ASSERT_EQ(Health(), 200);
  // A chunked upload within the limit is read like any other.
  std::string body = UploadBody(LevelRecord(LevelId(7)), ann.id);
  std::string chunks;
  // Cuts the body into chunks of 100 bytes with the size in hexadecimal: a body of 250 bytes
  // becomes chunks of 64, 64 and 32, then the closing chunk of size 0.
  for (std::size_t at = 0; at < body.size(); at += 100) {
    std::string part = body.substr(at, 100);
    char size[16];
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    chunks += size + part + "\r\n";
  }
  chunks += "0\r\n\r\n";
  RawConnection conn(port);
  ASSERT_TRUE(conn.Send(Raw("POST /prod/levels HTTP/1.1", "Host: t\r\n" + Bearer(ann) + "Transfer-Encoding: chunked\r\n", chunks)));
  auto answer = conn.ReadAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200) << answer->body;
  EXPECT_EQ(api->ListIds("recent"), std::vector<std::string>{LevelId(7)});
}

TEST_F(TransportTest, AClientThatWaitsForContinueGetsIt) {
  std::string body = UploadBody(LevelRecord(LevelId(3)), ann.id);
  RawConnection conn(port);
  ASSERT_TRUE(conn.Send(Raw("POST /prod/levels HTTP/1.1", "Host: t\r\n" + Bearer(ann) + "Expect: 100-continue\r\nContent-Length: " +
                                                             std::to_string(body.size()) + "\r\n")));
  // Readable only tells that some bytes came. Had they been a refusal, the check for 200 below
  // would fail. The body must not be sent before this point, or the test would no longer show that
  // the server speaks first.
  ASSERT_TRUE(conn.Readable(Millis(3000))) << "no 100 Continue";
  ASSERT_TRUE(conn.Send(body));
  auto answer = conn.ReadAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200) << answer->body;
}

// A request that stops arriving is answered 408 and closed once its part has had its time (a few
// hundred milliseconds here), whichever part it stopped in.
TEST_F(TransportTest, ARequestThatStopsArrivingIsTimedOut) {
  struct Case {
    const char* what;
    std::string sent;
  };
  // Each request stops short of its own framing: the header has no empty line, the body brings 10
  // of 100 bytes, and the chunk announces a, which is 10, and brings 5.
  const Case cases[] = {
      {"in the header", "GET /healthz HTTP/1.1\r\nHost: t\r\nX-Half"},
      {"in a body of known length", Raw("POST /identity HTTP/1.1", "Host: t\r\nContent-Length: 100\r\n", "0123456789")},
      {"in a chunked body", Raw("POST /identity HTTP/1.1", "Host: t\r\nTransfer-Encoding: chunked\r\n", "a\r\n01234")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RawConnection conn(port);
    ASSERT_TRUE(conn.Send(c.sent));
    auto answer = conn.ReadAnswer(Millis(3000));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 408);
    EXPECT_EQ(Json::parse(answer->body, nullptr, false).value("error", ""), "request_timeout");
    EXPECT_TRUE(conn.ClosedWithin(Millis(3000)));
  }
}

// Slow and idle peers cost a connection each, not a thread: others are answered meanwhile, and the
// slow ones are closed when their time is up.
TEST_F(TransportTest, SlowAndIdlePeersDoNotStopOthers) {
  // There are more slow peers than the 4 threads and 2 I/O threads of Config(), so a server that
  // gave each a thread would have none left for the health checks.
  constexpr int kSlow = 16, kIdle = 250;
  std::vector<RawConnection> slow, idle;
  for (int i = 0; i < kSlow; ++i) slow.emplace_back(port, "127.0.0.2");
  for (int i = 0; i < kIdle; ++i) idle.emplace_back(port, "127.0.0.3");
  for (auto& c : idle) ASSERT_TRUE(c.ok());
  std::atomic<bool> stop{false};
  // Sends each slow peer one byte about every 100 ms, so none is ever silent for long, and after
  // the header text goes on with 'a' so that the header never ends. Only a limit on the whole
  // header, not on the gap between bytes, closes these. Until the join below the test uses EXPECT,
  // since leaving early would destroy a running thread and end the program.
  std::thread dripper([&] {
    const std::string header = "GET /healthz HTTP/1.1\r\nHost: t\r\nX-Slow: ";
    for (std::size_t at = 0; !stop; ++at) {
      for (auto& c : slow) c.Send(std::string(1, at < header.size() ? header[at] : 'a'), Millis(50));
      std::this_thread::sleep_for(Millis(100));
    }
  });
  int answered = 0;
  // Twenty checks with 50 ms between them last at least a second, longer than the 700 ms header
  // time-out, so they cover both the wait and the closing of the slow peers.
  for (int i = 0; i < 20; ++i) {
    if (Health() == 200) ++answered;
    std::this_thread::sleep_for(Millis(50));
  }
  EXPECT_EQ(answered, 20);
  // The header time-out is far shorter than the test's patience.
  int closed = 0;
  // The dripping goes on during this check, so a peer is closed because its time is up and not
  // because it fell silent.
  for (auto& c : slow) closed += c.ClosedWithin(Millis(3000)) ? 1 : 0;
  stop = true;
  dripper.join();
  EXPECT_EQ(closed, kSlow) << "slow headers were kept open past their time";
  int idleClosed = 0;
  for (auto& c : idle) idleClosed += c.ClosedWithin(Millis(4000)) ? 1 : 0;
  EXPECT_EQ(idleClosed, kIdle) << "idle connections were kept open past the keep-alive time";
}

TEST_F(TransportTest, ConnectionsAreCappedPerAddressAndOverall) {
  // Start() opens the same database file and replaces `server`, so the first one has to be stopped
  // before that.
  server->Stop();
  auto config = Config();
  config.maxConnectionsPerAddress = 3;
  config.maxConnections = 5;
  ASSERT_NO_FATAL_FAILURE(Start(config));
  api.reset();  // its kept connection would count
  std::this_thread::sleep_for(Millis(100));
  auto answers = [&](RawConnection& c) {
    if (!c.Send(Raw("GET /healthz HTTP/1.1"))) return 0;
    auto a = c.ReadAnswer();
    return a ? a->status : 0;
  };
  std::vector<RawConnection> held;
  // Each connection gets an answer before the next is opened, so the server has surely counted it
  // by then.
  for (int i = 0; i < 3; ++i) {
    held.emplace_back(port, "127.0.0.2");
    ASSERT_EQ(answers(held.back()), 200);
  }
  // A refused connection is told at once, before it sends anything.
  auto refused = [&](const char* source) {
    RawConnection c(port, source);
    auto a = c.ReadAnswer(Millis(3000));
    return a ? a->status : 0;
  };
  // Only three of five places are taken here, so this refusal can come only from the cap per
  // address.
  EXPECT_EQ(refused("127.0.0.2"), 503) << "a fourth connection from one address";
  held.emplace_back(port, "127.0.0.3");
  ASSERT_EQ(answers(held.back()), 200);
  held.emplace_back(port, "127.0.0.4");
  ASSERT_EQ(answers(held.back()), 200);
  // Three, one and one connections fill all five places. The refused one comes from an address not
  // used before, so only the overall cap can be the reason.
  EXPECT_EQ(refused("127.0.0.5"), 503) << "a sixth connection overall";
  // A closed connection frees its place.
  held.erase(held.begin());
  int status = 0;
  // The server learns of the closed connection a little later, so the test tries again for about a
  // second. Each failed attempt closes its own connection before the next one.
  for (int attempt = 0; attempt < 50 && status != 200; ++attempt) {
    std::this_thread::sleep_for(Millis(20));
    RawConnection again(port, "127.0.0.2");
    status = answers(again);
  }
  EXPECT_EQ(status, 200);
}

// Behind a proxy every client arrives from the proxy's address, so the cap per address would turn
// the proxy's busy moments into refusals; the proxy caps its own clients. Any other address keeps
// its cap, and the overall cap holds for all.
TEST_F(TransportTest, ATrustedProxyIsNotCappedPerAddress) {
  server->Stop();
  auto config = Config();
  config.maxConnectionsPerAddress = 2;
  config.maxConnections = 6;
  config.trustForwardedFor = true;
  config.trustedProxies = "127.0.0.2";
  ASSERT_NO_FATAL_FAILURE(Start(config));
  api.reset();  // its kept connection would count
  std::this_thread::sleep_for(Millis(100));
  // Every connection names the same forwarded client, yet four from the proxy pass a cap of 2:
  // connections are not counted by the name in the header.
  auto status = [&](RawConnection& c) {
    if (!c.Send(Raw("GET /healthz HTTP/1.1", "Host: t\r\nX-Forwarded-For: 198.51.100.7\r\n"))) return 0;
    auto a = c.ReadAnswer(Millis(3000));
    return a ? a->status : 0;
  };
  std::vector<RawConnection> held;
  for (int i = 0; i < 4; ++i) {
    held.emplace_back(port, "127.0.0.2");
    EXPECT_EQ(status(held.back()), 200) << "connection " << i + 1 << " from the proxy";
  }
  // The first two take the client's two places and the third is refused, although it sends the
  // same header as the proxy does.
  for (int i = 0; i < 3; ++i) {
    held.emplace_back(port, "127.0.0.3");
    EXPECT_EQ(status(held.back()), i < 2 ? 200 : 503) << "connection " << i + 1 << " from a client";
  }
  // Four connections from the proxy and two from the client fill the six places, so even the proxy
  // is refused now.
  held.emplace_back(port, "127.0.0.2");
  EXPECT_EQ(status(held.back()), 503) << "past the overall cap";
}

}  // namespace
}  // namespace srvtest
