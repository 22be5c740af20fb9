// The HTTP layer with handlers of the test's own: what it promises whatever a handler does.
#include <atomic>
#include <random>
#include <thread>

#include "engine/log.h"
#include "raw_connection.h"
#include "server/http_request_reader.h"
#include "server/http_server.h"
#include "server_harness.h"

namespace srvtest {
namespace {

using Millis = std::chrono::milliseconds;

// Leaves the status as srv::Response sets it, so a handler that wants another one must assign it
// afterwards.
srv::Response Text(std::string body) {
  srv::Response r;
  r.contentType = "text/plain";
  r.body = std::move(body);
  return r;
}

class HttpLayerTest : public testing::Test {
 protected:
  // Binds to port 0 and then reads back the port the system chose, so tests do not compete for a
  // fixed one. A failed ASSERT here returns only from this method, which is why callers wrap it in
  // ASSERT_NO_FATAL_FAILURE.
  void Start(srv::HttpServer::Handler handler, int workers = 2, std::size_t queued = 64) {
    srv::HttpServerOptions o;
    o.port = 0;
    o.ioThreads = 1;
    o.workerThreads = workers;
    o.maxQueuedRequests = queued;
    server = std::make_unique<srv::HttpServer>(o, std::move(handler));
    std::string error;
    ASSERT_TRUE(server->Start(&error)) << error;
    port = server->port();
  }
  // Sets release before stopping, because a handler may still be spinning on it and would
  // otherwise hold its worker. This also runs after a test that has already called Stop, so a
  // second Stop has to be harmless.
  void TearDown() override {
    release = true;
    if (server) server->Stop();
  }

  static std::string Get(const std::string& path) { return "GET " + path + " HTTP/1.1\r\nHost: t\r\n\r\n"; }

  std::unique_ptr<srv::HttpServer> server;
  int port = 0;
  // Written by the test thread and read by handlers on the server's threads, hence atomic.
  std::atomic<bool> release{false};
};

TEST_F(HttpLayerTest, AHandlerThatThrowsOrGivesNoStatusIsAnswered500AndLogged) {
  ASSERT_NO_FATAL_FAILURE(Start([](const srv::Request& req) -> srv::Response {
    if (req.path == "/std") throw std::runtime_error("the disk is on fire");
    if (req.path == "/memory") throw std::bad_alloc();
    if (req.path == "/odd") throw 42;
    // Handlers see the decoded path, so the request for "/odd%0aline" arrives here with a real
    // newline in it.
    if (req.path == "/odd\nline") throw std::logic_error("forged\n[error] line");
    if (req.path == "/no-status") {
      srv::Response r = Text("a status no client can read");
      r.status = 0;
      return r;
    }
    return Text("fine");
  }));
  struct Case {
    const char* path;
    const char* logged;
  };
  // In the fourth case the newlines in the path and in the exception text must be logged as a
  // backslash and an "n". Written raw, they would let a request start a log line of its own.
  const Case cases[] = {{"/std", "HTTP GET /std failed: the disk is on fire"},
                        {"/memory", "HTTP GET /memory failed: std::bad_alloc"},
                        {"/odd", "HTTP GET /odd failed: an exception that is not a std::exception"},
                        {"/odd%0aline", "HTTP GET /odd\\nline failed: forged\\n[error] line"},
                        {"/no-status", "HTTP GET /no-status: the handler answered status 0, sent as 500"}};
  eng::LogCapture log;
  // One connection serves every case, so each error answer must also leave it usable for the next
  // request.
  RawConnection conn(port);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(conn.Send(Get(c.path)));
    auto answer = conn.ReadAnswer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 500);
    EXPECT_EQ(Json::parse(answer->body, nullptr, false).value("error", ""), "internal");
    EXPECT_TRUE(log.Contains(c.logged, eng::LogLevel::Error));
  }
  // The same connection goes on.
  ASSERT_TRUE(conn.Send(Get("/next")));
  auto answer = conn.ReadAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "fine");
}

TEST_F(HttpLayerTest, HeadersThatWouldBreakTheAnswerAreLeftOut) {
  ASSERT_NO_FATAL_FAILURE(Start([](const srv::Request&) {
    srv::Response r = Text("twelve bytes");
    // Sent as it is, the line break would end this header and make "Injected" a header of its own.
    r.SetHeader("X-Split", "a\r\nInjected: 1");
    // The body is 12 bytes long. A client that believed 2 would stop after "tw" and take "elve
    // bytes" for the start of the next answer.
    r.SetHeader("Content-Length", "2");
    r.SetHeader("Connection", "close");
    r.SetHeader("Bad Name", "x");
    r.SetHeader("X-Fine", "kept");
    return r;
  }));
  eng::LogCapture log;
  RawConnection conn(port);
  // The second round reuses the connection, so it succeeds only if the first answer was framed
  // correctly and the handler's "Connection: close" did not end the connection.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(conn.Send(Get("/")));
    auto answer = conn.ReadAnswer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "twelve bytes");
    EXPECT_EQ(answer->header("Content-Length"), "12");
    EXPECT_EQ(answer->header("X-Fine"), "kept");
    EXPECT_EQ(answer->head.find("Injected"), std::string::npos) << answer->head;
    EXPECT_EQ(answer->head.find("Bad Name"), std::string::npos) << answer->head;
  }
  EXPECT_TRUE(log.Contains("left out", eng::LogLevel::Warning));
}

TEST_F(HttpLayerTest, ABusyServiceRefusesWhatItCannotQueue) {
  std::atomic<int> running{0};
  ASSERT_NO_FATAL_FAILURE(Start(
      [&](const srv::Request&) {
        ++running;
        while (!release) std::this_thread::sleep_for(Millis(2));
        return Text("done");
      },
      1, 1));
  RawConnection first(port), second(port), third(port);
  ASSERT_TRUE(first.Send(Get("/")));
  // Waits up to about a second for the first request to occupy the only worker; until then the
  // second might not have to queue.
  for (int i = 0; i < 500 && running == 0; ++i) std::this_thread::sleep_for(Millis(2));
  ASSERT_EQ(running, 1);
  ASSERT_TRUE(second.Send(Get("/")));  // waits for the one worker
  // A queued request never reaches the handler, so there is nothing to poll. The pause gives the
  // second request time to take the single queue place before the third is sent.
  std::this_thread::sleep_for(Millis(50));
  ASSERT_TRUE(third.Send(Get("/")));  // finds the queue full
  auto refused = third.ReadAnswer();
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 503);
  EXPECT_EQ(refused->header("Retry-After"), "1");
  // Frees the first handler; release stays true, so the queued second request passes straight
  // through its loop.
  release = true;
  for (RawConnection* c : {&first, &second}) {
    auto answer = c->ReadAnswer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, "done");
  }
}

// Requests run on the threads that read them, up to the worker count; the others wait their turn
// and are answered too.
TEST_F(HttpLayerTest, NoMoreHandlersRunAtOnceThanWorkersAndTheRestWaitTheirTurn) {
  std::atomic<int> running{0}, most{0}, slow{0};
  ASSERT_NO_FATAL_FAILURE(Start(
      [&](const srv::Request& request) {
        int now = ++running;
        // Raises the recorded maximum without a lock. When the exchange fails, seen is reloaded:
        // with now at 2 and seen at 1, another thread storing 2 first makes seen 2, and the loop
        // ends.
        for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        ++slow;
        // Holding each handler for 40 ms makes the requests overlap; six of them on two workers
        // take about three rounds.
        std::this_thread::sleep_for(Millis(40));
        // Counted down before returning, so a handler that starts next does not count this one as
        // still running.
        --running;
        return Text("slow " + request.path);
      },
      2, 64));
  // Each request has its own connection, since requests sharing one would not show how many can
  // run side by side.
  std::vector<std::unique_ptr<RawConnection>> conns;
  for (int i = 0; i < 6; ++i) {
    conns.push_back(std::make_unique<RawConnection>(port));
    ASSERT_TRUE(conns.back()->Send(Get("/" + std::to_string(i))));
  }
  for (int i = 0; i < 6; ++i) {
    auto answer = conns[i]->ReadAnswer();
    ASSERT_TRUE(answer) << "request " << i;
    EXPECT_EQ(answer->body, "slow /" + std::to_string(i));
  }
  EXPECT_EQ(slow, 6);
  // Equality checks both directions: more than 2 breaks the worker limit, and 1 would mean the
  // handlers never overlapped.
  EXPECT_EQ(most, 2);
}

TEST_F(HttpLayerTest, StopAnswersTheRunningRequestAndClosesTheRest) {
  std::atomic<bool> started{false};
  ASSERT_NO_FATAL_FAILURE(Start([&](const srv::Request&) {
    started = true;
    std::this_thread::sleep_for(Millis(200));
    return Text("finished");
  }));
  // Completes one request and then stays open with nothing pending, which is the kind of
  // connection Stop must close.
  RawConnection idle(port);
  ASSERT_TRUE(idle.Send(Get("/")));
  ASSERT_TRUE(idle.ReadAnswer());
  // The idle connection's request has already set the flag, so it is cleared for the wait below to
  // see the busy request.
  started = false;
  RawConnection busy(port);
  ASSERT_TRUE(busy.Send(Get("/")));
  for (int i = 0; i < 500 && !started; ++i) std::this_thread::sleep_for(Millis(2));
  ASSERT_TRUE(started);
  // Stop runs on its own thread so that this one can read the answer while the server is shutting
  // down.
  std::thread stopper([&] { server->Stop(); });
  auto answer = busy.ReadAnswer();
  // Joined before the assertions, because a failed ASSERT would return and destroy a joinable
  // thread, which ends the whole program.
  stopper.join();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "finished");
  EXPECT_EQ(answer->header("Connection"), "close");
  EXPECT_TRUE(idle.ClosedWithin(Millis(1000)));
  EXPECT_FALSE(server->running());
}

// A short, seeded mutation run of the request reader over requests cut at every size; the
// libFuzzer target (server/fuzz) runs the same entry point for longer.
TEST(RequestReaderFuzz, MutatedRequestsKeepTheReadersPromises) {
  // The first byte of each seed is not HTTP but steers how the rest is cut, and it is replaced
  // before every run. A hex escape takes in all hex digits after it, so a method starting with A
  // to F needs its string literal split there.
  const std::string seeds[] = {
      "\x10GET /prod/levels/recent?x=1 HTTP/1.1\r\nHost: t\r\nAccept-Encoding: gzip\r\n\r\n",
      "\x03POST /prod/levels HTTP/1.1\r\nHost: t\r\nContent-Length: 12\r\n\r\n{\"a\":\"\xc3\xa9\"}xx",
      "\x40POST /identity HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n5;x=y\r\nhello\r\n0\r\nT: v\r\n\r\n",
      std::string("\x01GET /a HTTP/1.1\r\nHost: t\r\n\r\nGET /b%20c HTTP/1.0\r\n\r\nHEAD / HTTP/1.1\r\nHost: t\r\n\r\n"),
      "\x07POST /x HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\nContent-Length: 3\r\n\r\nabc",
  };
  const std::string tokens[] = {"\r\n", "\n", " ", ":", "%", "%ff", "%2e%2e", "\xc0\xaf", "\0", "Content-Length: 9\r\n",
                                "Transfer-Encoding: chunked\r\n", "Host: u\r\n", "ffffffffffffffff\r\n", "HTTP/1.1",
                                "\r\n\r\n", "0\r\n\r\n", "\t"};
  // A fixed seed gives the same sequence each time, so a failing input comes up again on the next
  // run.
  std::mt19937 rng(20240611);
  for (int run = 0; run < 6000; ++run) {
    std::string input = seeds[rng() % std::size(seeds)];
    int edits = static_cast<int>(rng() % 5);
    // The size check keeps the modulo below from dividing by zero once erasing has left only the
    // first byte.
    for (int e = 0; e < edits && input.size() > 1; ++e) {
      // Starts at 1 to leave the steering byte in place: for 50 bytes, the position runs from 1 to
      // 49.
      std::size_t at = 1 + rng() % (input.size() - 1);
      switch (rng() % 4) {
        case 0: input.erase(at, 1 + rng() % 6); break;
        case 1: input.insert(at, tokens[rng() % std::size(tokens)]); break;
        case 2: input[at] = static_cast<char>(rng() % 256); break;
        // Repeats up to 39 bytes of the input elsewhere, which can double a header or part of a
        // body.
        default: input.insert(at, input.substr(1 + rng() % (input.size() - 1), rng() % 40)); break;
      }
    }
    input[0] = static_cast<char>(rng() % 256);  // how the bytes are cut into pieces
    ASSERT_TRUE(srv::FuzzRequestReaderOnce(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()))
        << "broken promise for: " << testing::PrintToString(input);
  }
}

// The reader's answers for the requests it hands over, cut into pieces of every size.
TEST(RequestReader, ReadsTheSameRequestsWhateverThePieces) {
  // Three requests back to back: one without a body, one whose chunks of 3 and 2 bytes join to
  // "abcde", and one after a stray blank line that the reader must skip.
  const std::string stream =
      "GET /a%20b?q=1 HTTP/1.1\r\nHost: t\r\nX-One: 1\r\n\r\n"
      "POST /c HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n"
      "\r\nPUT /d HTTP/1.0\r\nContent-Length: 4\r\n\r\nwxyz";
  // Runs from single bytes up to the whole stream in one piece, so every boundary falls inside a
  // piece and at its edge.
  for (std::size_t piece = 1; piece <= stream.size(); ++piece) {
    SCOPED_TRACE(piece);
    srv::RequestReader reader(srv::RequestLimits{});
    std::vector<srv::Request> got;
    std::string pending;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
      pending += stream.substr(at, piece);
      // One piece can finish several requests, so feeding goes on until none is complete; with the
      // largest piece all three come out in this loop.
      for (;;) {
        // Feed returns how many bytes it used. Only those are dropped, and the rest stays in front
        // of the next piece.
        pending.erase(0, reader.Feed(pending));
        if (reader.phase() != srv::RequestReader::Phase::Complete) break;
        got.push_back(reader.TakeRequest());
      }
      ASSERT_NE(reader.phase(), srv::RequestReader::Phase::Failed) << reader.errorMessage();
    }
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].method, "GET");
    EXPECT_EQ(got[0].path, "/a b");
    EXPECT_EQ(got[0].query, "q=1");
    EXPECT_EQ(got[0].headerValue("x-one"), "1");
    EXPECT_EQ(got[1].body, "abcde");
    EXPECT_EQ(got[2].method, "PUT");
    // HTTP/1.0 is held as 10. Without a Connection header that version closes after the answer, so
    // keepAlive is false.
    EXPECT_EQ(got[2].version, 10);
    EXPECT_FALSE(got[2].keepAlive);
    EXPECT_EQ(got[2].body, "wxyz");
  }
}

}  // namespace
}  // namespace srvtest
