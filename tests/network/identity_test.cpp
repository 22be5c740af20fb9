// The installation's identity at the level service across restarts of the game on one data folder,
// against the real service in this process. A relay in front of it keeps a copy of every request, so
// the tests can see what the game sends; every answer is the service's own.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/log.h"
#include "tests/network/network_fixture.h"

namespace nettest {
namespace {

class RecordingRelay {
 public:
  struct Seen {
    std::string method;
    std::string path;
    std::string authorization;
    std::string body;
  };

  explicit RecordingRelay(int servicePort) : _servicePort(servicePort) {
    _loop = std::make_unique<LoopbackServer>([this](const srv::Request& req) {
      {
        std::lock_guard<std::mutex> lock(_mutex);
        _seen.push_back({req.method, req.path, req.headerValue("Authorization"), req.body});
      }
      // One client per request: the relay's workers pass requests on at the same time.
      testhttp::Client upstream("127.0.0.1", _servicePort);
      testhttp::Headers headers;
      for (const char* name : {"Authorization", "Content-Type"})
        if (const std::string* value = req.header(name)) headers.emplace_back(name, *value);
      testhttp::Result r = req.method == "GET"    ? upstream.Get(req.target, headers)
                           : req.method == "POST" ? upstream.Post(req.target, headers, req.body,
                                                                  req.headerValue("Content-Type"))
                                                  : upstream.Delete(req.target, headers);
      if (!r) return TextResponse(502, "");
      return TextResponse(r->status, r->body, r->header("Content-Type"));
    });
  }

  std::string base() const { return _loop->base(); }
  std::vector<Seen> seen() {
    std::lock_guard<std::mutex> lock(_mutex);
    return _seen;
  }
  std::vector<Seen> identityRequests() {
    std::vector<Seen> out;
    for (const Seen& s : seen())
      if (s.path == "/identity") out.push_back(s);
    return out;
  }

 private:
  int _servicePort;
  std::unique_ptr<LoopbackServer> _loop;
  std::mutex _mutex;
  std::vector<Seen> _seen;
};

class IdentityTest : public GameTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.empty());
    std::string error;
    server = StartTestService(dir, 3, &error);
    ASSERT_NE(server, nullptr) << error;
    relay = std::make_unique<RecordingRelay>(server->port());
    direct = std::make_unique<testhttp::Client>("127.0.0.1", server->port());
  }
  void TearDown() override {
    Stop();
    relay.reset();
    direct.reset();
    if (server) server->Stop();
  }

  // What the service says to a favourite with `token` for `user`: its status, 0 without an answer.
  int FavoriteWith(const std::string& token, const std::string& user, const std::string& levelId) {
    auto r = direct->Post("/prod/levels/favorite/" + user + "/" + levelId, {{"Authorization", "Bearer " + token}}, "",
                          "application/json");
    return r ? r->status : 0;
  }

  std::unique_ptr<srv::LevelServer> server;
  std::unique_ptr<RecordingRelay> relay;
  std::unique_ptr<testhttp::Client> direct;
};

TEST_F(IdentityTest, TheIdentityLastsAcrossRestartsAndItsTokenTravelsOnlyInTheHeader) {
  ASSERT_NO_FATAL_FAILURE(StartGame(relay->base()));
  const std::optional<std::string> first = data->userId();
  const std::optional<std::string> firstToken = data->identityToken();
  ASSERT_TRUE(first && firstToken);
  LevelData mine = SampleLevel("Mine");
  ASSERT_EQ(Result([&](auto cb) { network->UploadLevel(mine, cb); }), true);

  std::vector<std::string> tokens{*firstToken};
  for (int run = 2; run <= 3; ++run) {
    SCOPED_TRACE(run);
    Stop();
    ASSERT_NO_FATAL_FAILURE(StartGame(relay->base()));
    EXPECT_EQ(data->userId(), first);
    ASSERT_TRUE(data->identityToken());
    tokens.push_back(*data->identityToken());
    // The creation of the first run is still this player's: the service lets it be favourited
    // under this identity, with the token this run holds.
    EXPECT_EQ(Result([&](auto cb) { network->FavoriteLevel(mine, cb); }), true);
  }
  EXPECT_EQ(Result([&](auto cb) { network->DeleteLevel(mine, cb); }), true);

  // Each start asked once: the first without a token, the later ones with the token they had, in
  // the header only. No request body ever held a token.
  const auto asked = relay->identityRequests();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].authorization, "");
  EXPECT_EQ(asked[1].authorization, "Bearer " + tokens[0]);
  EXPECT_EQ(asked[2].authorization, "Bearer " + tokens[1]);
  for (const auto& s : relay->seen())
    for (const std::string& token : tokens)
      EXPECT_EQ(s.body.find(token.substr(33)), std::string::npos) << s.method << " " << s.path;
  // A token the device has replaced and used no longer works.
  EXPECT_EQ(FavoriteWith(tokens[0], *first, mine.id), 401);
}

TEST_F(IdentityTest, ATokenTheServiceNoLongerKnowsIsReplacedByANewIdentity) {
  ASSERT_NO_FATAL_FAILURE(StartGame(relay->base()));
  const std::optional<std::string> first = data->userId();
  ASSERT_TRUE(first);
  Stop();
  // The service lost its database: a new one in another folder, in front of the same relay port's
  // successor.
  relay.reset();
  server->Stop();
  std::error_code ec;
  std::filesystem::create_directories(dir / "lost", ec);
  std::string error;
  server = StartTestService(dir / "lost", 3, &error);
  ASSERT_NE(server, nullptr) << error;
  relay = std::make_unique<RecordingRelay>(server->port());
  eng::LogCapture log;
  ASSERT_NO_FATAL_FAILURE(StartGame(relay->base()));
  ASSERT_TRUE(WaitUntil([this] { return !data->syncing(); }));
  ASSERT_TRUE(data->userId());
  EXPECT_NE(data->userId(), first);
  EXPECT_TRUE(log.Contains("DataManager sync success"));
  // The new identity writes.
  EXPECT_EQ(Result([&](auto cb) { network->UploadLevel(SampleLevel(), cb); }), true);
  const auto asked = relay->identityRequests();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(asked[0].authorization, "");
  EXPECT_EQ(asked[1].authorization, "");
}

}  // namespace
}  // namespace nettest
