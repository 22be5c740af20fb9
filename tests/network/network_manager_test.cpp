/*
 * Drives the game's network manager against three counterparts: the real service in this process,
 * a scripted loopback server that records what it is sent, and no service at all. A test usually
 * starts an operation through Result or List, which wait for its callback, and then compares the
 * answer with the lists stored on the device, the lists the service returns and the captured log.
 * Where an operation must answer before it returns, the test passes its own callback and checks it
 * without waiting. The fake server's handler and the test share the scripted answer and the record
 * of requests, both guarded by one mutex.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <ctime>
#include <mutex>

#include "engine/log.h"
#include "engine/uuid.h"
#include "tests/network/network_fixture.h"

using eng::LogCapture;
using eng::LogLevel;
using testing::ElementsAre;

namespace nettest {
namespace {

// ---------------------------------------------------------------------------------------------------
// Against the real service

class NetworkServiceTest : public ServiceTest {};

TEST_F(NetworkServiceTest, UploadAppearsInBothListsWithTheServiceAttributes) {
  LevelData mine = SampleLevel("Twin suns");
  // Result returns an optional, so comparing it with true also fails when the callback never came.
  ASSERT_EQ(Result([&](auto cb) { network->UploadLevel(mine, cb); }), true);
  EXPECT_EQ(Ids(data->userPublicLevels()), std::vector<std::string>{mine.id});

  // The second upload has to come after the first, because the order of the recent list is checked
  // below.
  OtherPlayer other = NewOtherPlayer();
  LevelData theirs = SampleLevel("Slow dance", LevelCreationType::Exhibit);
  ASSERT_EQ(OtherUpload(other, theirs), 200);
  ASSERT_EQ(OtherFavorite(other, mine.id), 200);

  // Taken after the uploads, so the stamp may lie slightly before it; the tolerance of 60 seconds
  // covers that.
  long long now = static_cast<long long>(std::time(nullptr));
  LevelsData recent = Recent();
  ASSERT_THAT(Ids(recent), ElementsAre(theirs.id, mine.id));
  // Newest first: the other player's later upload is at 0, this one at 1.
  const LevelData& listed = recent.levels[1];
  EXPECT_EQ(listed.numFavorites, 1);
  EXPECT_NEAR(listed.createdTimestamp, now, 60);
  // Only the two attributes the service sets are taken from its answer. Every other field must
  // come back exactly as it was uploaded.
  LevelData expected = mine;
  expected.numFavorites = listed.numFavorites;
  expected.createdTimestamp = listed.createdTimestamp;
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(recent.levels[0].creationType, LevelCreationType::Exhibit);

  // Popular: most favourites first.
  EXPECT_THAT(Ids(Popular()), ElementsAre(mine.id, theirs.id));
}

// ToggleFavoriteLevel always changes the list on the device; the configured share decides only
// whether the service is told as well.
TEST_F(NetworkServiceTest, FavouritesReachTheServiceOnlyAtTheConfiguredShare) {
  OtherPlayer other = NewOtherPlayer();
  LevelData theirs = SampleLevel("Slow dance");
  ASSERT_EQ(OtherUpload(other, theirs), 200);

  // With share 1 each toggle below is sent to the service.
  SetFavoritePostProbability(1.0);
  ASSERT_EQ(Result([&](auto cb) { network->ToggleFavoriteLevel(true, theirs, cb); }), true);
  ASSERT_EQ(Result([&](auto cb) { network->ToggleFavoriteLevel(true, theirs, cb); }), true);
  // No check for doubles: two copies stored, one removed by one unfavourite.
  EXPECT_EQ(data->favoriteLevels().levels.size(), 2u);
  // The service counts one favourite per identity, so the second post leaves the number at 1
  // although the device holds two copies.
  EXPECT_EQ(Recent().levels.at(0).numFavorites, 1);
  // One unfavourite brings the service's number to 0 while one copy stays on the device.
  ASSERT_EQ(Result([&](auto cb) { network->ToggleFavoriteLevel(false, theirs, cb); }), true);
  EXPECT_EQ(Ids(data->favoriteLevels()), std::vector<std::string>{theirs.id});
  EXPECT_EQ(Recent().levels.at(0).numFavorites, 0);

  // Share 0: the local list changes, the service hears nothing, and the answer is true at once.
  SetFavoritePostProbability(0.0);
  // Opened only now, so that the requests made above are not counted.
  LogCapture log;
  std::optional<bool> result;
  // Called without Result on purpose: the check right after it passes only if the callback ran
  // before the call returned.
  network->ToggleFavoriteLevel(true, theirs, [&](bool ok) { result = ok; });
  EXPECT_EQ(result, true);
  EXPECT_EQ(data->favoriteLevels().levels.size(), 2u);
  // Must come before the next Recent(), which makes a request of its own.
  EXPECT_EQ(log.Count("Making HTTP"), 0);
  EXPECT_EQ(Recent().levels.at(0).numFavorites, 0);

  // A share between: the drawn number decides.
  SetFavoritePostProbability(0.5);
  // The comparison is strict: 0.49 is below the share of 0.5 and is sent, while 0.5 itself, drawn
  // further down, is not.
  network->random = [] { return 0.49; };
  ASSERT_EQ(Result([&](auto cb) { network->ToggleFavoriteLevel(true, theirs, cb); }), true);
  EXPECT_EQ(Recent().levels.at(0).numFavorites, 1);
  network->random = [] { return 0.5; };
  log.Clear();
  ASSERT_EQ(Result([&](auto cb) { network->ToggleFavoriteLevel(false, theirs, cb); }), true);
  // Counts only DELETE, the method an unfavourite uses, so a list read by the scene in the
  // meantime does not disturb the result.
  EXPECT_EQ(log.Count("Making HTTP DELETE"), 0);
}

// The fixture's service has a flag threshold of 1 and no minimum identity age, so a single flag
// from the game's new identity is enough.
TEST_F(NetworkServiceTest, FlagTakesACreationOffTheLists) {
  OtherPlayer other = NewOtherPlayer();
  LevelData theirs = SampleLevel("Slow dance");
  ASSERT_EQ(OtherUpload(other, theirs), 200);
  // Shows that the level was listed before the flag; without this the empty lists below would
  // prove nothing.
  ASSERT_EQ(Recent().levels.size(), 1u);
  ASSERT_EQ(Result([&](auto cb) { network->FlagLevel(theirs, cb); }), true);
  EXPECT_TRUE(Recent().levels.empty());
  EXPECT_TRUE(Popular().levels.empty());
}

// The list on the device follows the service's answer: a record leaves it only when the service
// has accepted the delete.
TEST_F(NetworkServiceTest, DeleteRemovesOnlyTheOwnCreation) {
  LevelData mine = SampleLevel("Mine");
  LevelData kept = SampleLevel("Also mine");
  ASSERT_EQ(Result([&](auto cb) { network->UploadLevel(mine, cb); }), true);
  ASSERT_EQ(Result([&](auto cb) { network->UploadLevel(kept, cb); }), true);
  OtherPlayer other = NewOtherPlayer();
  LevelData theirs = SampleLevel("Theirs");
  ASSERT_EQ(OtherUpload(other, theirs), 200);

  // Someone else's creation: refused by the service, nothing changes here or there.
  LogCapture log;
  EXPECT_EQ(Result([&](auto cb) { network->DeleteLevel(theirs, cb); }), false);
  EXPECT_TRUE(log.Contains("HTTP Request failed.", LogLevel::Error));
  // The device's list keeps upload order, oldest first, unlike the service's recent list.
  EXPECT_EQ(Ids(data->userPublicLevels()), (std::vector<std::string>{mine.id, kept.id}));
  EXPECT_EQ(Recent().levels.size(), 3u);

  EXPECT_EQ(Result([&](auto cb) { network->DeleteLevel(mine, cb); }), true);
  EXPECT_EQ(Ids(data->userPublicLevels()), std::vector<std::string>{kept.id});
  EXPECT_THAT(Ids(Recent()), ElementsAre(theirs.id, kept.id));

  // The same delete again: already gone (404), reported as a failure, the local list as it was.
  EXPECT_EQ(Result([&](auto cb) { network->DeleteLevel(mine, cb); }), false);
  EXPECT_EQ(Ids(data->userPublicLevels()), std::vector<std::string>{kept.id});
}

// A private level is deleted from the created levels on the device alone, with no request.
TEST_F(NetworkServiceTest, PrivateDeleteStaysOnTheDevice) {
  LevelData saved = SampleLevel("Draft");
  saved.visibility = LevelVisibility::Private;
  // The second argument, false, adds the level as a new record instead of replacing one with the
  // same id.
  ASSERT_EQ(Result([&](auto cb) { network->SaveLevel(saved, false, cb, false); }), true);
  LogCapture log;
  EXPECT_EQ(Result([&](auto cb) { network->DeleteLevel(saved, cb); }), true);
  EXPECT_TRUE(data->userCreatedLevels().levels.empty());
  EXPECT_EQ(log.Count("Making HTTP"), 0);
  // The record is gone by now, and a delete that finds nothing answers false.
  EXPECT_EQ(Result([&](auto cb) { network->DeleteLevel(saved, cb); }), false);
}

// Upload, flag and delete are all requests that carry the token in their Authorization header, so
// each could leak it through the request log.
TEST_F(NetworkServiceTest, TheTokenNeverReachesTheLog) {
  LogCapture log;
  LevelData mine = SampleLevel();
  ASSERT_EQ(Result([&](auto cb) { network->UploadLevel(mine, cb); }), true);
  // This flag already takes the level off the public lists, yet its owner can still delete it in
  // the next step.
  ASSERT_EQ(Result([&](auto cb) { network->FlagLevel(mine, cb); }), true);
  ASSERT_EQ(Result([&](auto cb) { network->DeleteLevel(mine, cb); }), true);
  const std::string token = *data->identityToken();
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find(token), std::string::npos) << line.text;
  // Proves that requests were logged with their data, so the search above did not pass merely on
  // an empty log.
  EXPECT_TRUE(log.Contains("Making HTTP POST request. Url: " + network->apiUrl + "\nData: {\"creationData\""));
}

// ---------------------------------------------------------------------------------------------------
// Against a small fake service

class FakeServiceTest : public GameTest {
 protected:
  // One request as the handler received it, copied so that a test can look at it after the handler
  // has returned.
  struct Seen {
    std::string method;
    std::string path;
    std::string target;  // as sent, before decoding
    std::string body;
    srv::HeaderList headers;
  };

  // Wraps the stored headers in a Request so that the lookup follows the server's own rules for
  // header names.
  static std::string Header(const srv::HeaderList& headers, const std::string& name) {
    srv::Request r;
    r.headers = headers;
    return r.headerValue(name);
  }
  // Asks for the header itself and not its value, so that a missing header is told apart from an
  // empty one.
  static bool HasHeader(const srv::HeaderList& headers, const std::string& name) {
    srv::Request r;
    r.headers = headers;
    return r.header(name) != nullptr;
  }

  // The server has to run before StartGame, which waits for the sync that fetches the identity;
  // the token check at the end shows that the game took the one scripted here.
  void SetUp() override {
    ASSERT_FALSE(dir.empty());
    fakeServer.emplace([this](const srv::Request& req) {
      // Answered before the lock and not recorded, so identity requests never show up in `seen`.
      if (req.method == "POST" && req.path == "/identity")
        return TextResponse(identityStatus,
                            R"({"identityId":"local:6f1c2e0a-1b2c-4d5e-8f90-123456789abc","token":"tok-secret-777"})",
                            "application/json");
      // Accepts the path itself or anything below it. rfind with position 0 is a prefix test, and
      // the trailing slash keeps out a name such as /prod/levelsx.
      const bool levels = req.path == "/prod/levels" || req.path.rfind("/prod/levels/", 0) == 0;
      if (!levels || (req.method != "GET" && req.method != "POST" && req.method != "DELETE"))
        return TextResponse(404, "");
      // One lock covers both the record and the scripted answer, so a request never gets the
      // status of one script with the body of another.
      std::lock_guard<std::mutex> lock(mutex);
      seen.push_back({req.method, req.path, req.target, req.body, req.headers});
      return TextResponse(status, answer, "application/json");
    });
    StartGame(fakeServer->base());
    ASSERT_EQ(data->identityToken(), "tok-secret-777");
  }
  // The game stops first, while its server still exists. The server then goes before the members
  // its handler uses.
  void TearDown() override {
    Stop();
    fakeServer.reset();
  }

  // Scripts the answer for all following level requests and forgets the earlier ones, so Last and
  // LastTo find only what was sent since.
  void Answer(int s, std::string body) {
    std::lock_guard<std::mutex> lock(mutex);
    status = s;
    answer = std::move(body);
    seen.clear();
  }
  // A callback that never came is a test failure here. A list that could not be read is returned
  // as nullopt for the test to judge.
  std::optional<LevelsData> Recent() {
    auto r = List([this](auto cb) { network->GetRecentPublicLevels(cb); });
    EXPECT_TRUE(r.has_value()) << "no callback";
    return r ? *r : std::nullopt;
  }
  // The last write. The scene's own lists send GETs at any frame, so reads are looked up by path.
  Seen Last() {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = seen.rbegin(); it != seen.rend(); ++it)
      if (it->method != "GET") return *it;
    // An empty record, so that a missing request shows up as a failed comparison of its method or
    // path.
    return Seen{};
  }
  // The last request to `path`: the scene's own lists may ask the service at any frame too.
  Seen LastTo(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = seen.rbegin(); it != seen.rend(); ++it)
      if (it->path == path) return *it;
    return Seen{};
  }

  // A list answer with one item, each attribute wrapped in its type: S for text, N for a number
  // that is itself written as text. The level is JSON text inside a JSON string, and dump does the
  // escaping.
  static std::string Item(const std::string& creationDataText, const std::string& favorites,
                          const std::string& created) {
    nlohmann::ordered_json item = {{"id", {{"S", "x"}}},
                                   {"createdTimestamp", {{"N", created}}},
                                   {"creationData", {{"S", creationDataText}}},
                                   {"numFavorites", {{"N", favorites}}}};
    // The inner braces make an array holding the one item, as the reader expects under Items.
    return nlohmann::ordered_json{{"Count", 1}, {"Items", {item}}}.dump();
  }

  // Declared before the mutex and the record, so by itself it would be destroyed after them;
  // TearDown therefore resets it while they still exist.
  std::optional<LoopbackServer> fakeServer;
  std::mutex mutex;
  std::vector<Seen> seen;
  int status = 200;
  // Atomic because the handler reads it without taking the mutex.
  std::atomic<int> identityStatus{200};
  std::string answer = "{}";
};

// One bad part makes the whole answer fail: the callback gets nullopt, not a shortened list.
TEST_F(FakeServiceTest, ListAnswersAreReadWithLimits) {
  LevelData level = SampleLevel("Listed");
  const std::string text = ToJsonText(level);
  // 200 opening and 200 closing brackets: well-formed JSON that is refused only for its depth.
  std::string deep(200, '[');
  deep += std::string(200, ']');
  struct Case {
    const char* what;
    int status;
    std::string body;
    bool listed;
  };
  // Only status 200 counts as success. An answer without Items is an empty list, but a present
  // Items of the wrong form is a failure. The timestamp 99999999999 is a valid number yet above
  // the int limit of 2147483647, and the last body is over 5 MiB although its list is empty.
  const std::vector<Case> cases = {
      {"created is not success", 201, Item(text, "1", "2"), false},
      {"no content is not success", 204, "", false},
      {"server error", 500, R"({"error":"internal"})", false},
      {"empty items", 200, R"({"Count":0,"Items":[]})", true},
      {"no items member", 200, R"({"Count":0})", true},
      {"not JSON", 200, "<html>oops</html>", false},
      {"a list, not an object", 200, "[]", false},
      {"items not a list", 200, R"({"Items":"none"})", false},
      {"an item not an object", 200, R"({"Items":[7]})", false},
      {"attribute not an object", 200, R"({"Items":[{"creationData":"x"}]})", false},
      {"S not a text", 200, R"({"Items":[{"creationData":{"S":5}}]})", false},
      {"record not JSON", 200, Item("{nope", "1", "2"), false},
      {"record of the wrong form", 200, Item(R"({"id":"a","universe":{"bodies":{"mass":1}}})", "1", "2"), false},
      {"favourites not a number", 200, Item(text, "many", "2"), false},
      {"favourites missing", 200, Item(text, "", "2"), false},
      {"timestamp beyond int", 200, Item(text, "1", "99999999999"), false},
      {"nested too deep", 200, R"({"Items":)" + deep + "}", false},
      {"too large", 200, R"({"Items":[],"pad":")" + std::string(5 * 1024 * 1024, 'a') + "\"}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Answer(c.status, c.body);
    LogCapture log;
    std::optional<LevelsData> got = Recent();
    EXPECT_EQ(got.has_value(), c.listed);
    // Both cases that are listed carry no items.
    if (got) {
      EXPECT_TRUE(got->levels.empty());
    }
    if (!c.listed) {
      // Each failure is logged exactly once, either as a failed request or as an unreadable list,
      // so the two counts add up to 1.
      EXPECT_EQ(log.Count("HTTP Request failed.") + log.Count("The level list from"), 1);
    }
  }
}

TEST_F(FakeServiceTest, ItemAttributesFillTheRecord) {
  LevelData level = SampleLevel("Listed");
  // The numbers 12 and 900 stand only in the item's attributes, so finding them in the record
  // shows that the attributes win over the level's own text.
  Answer(200, Item(ToJsonText(level), "12", "900"));
  std::optional<LevelsData> got = Recent();
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->levels.size(), 1u);
  EXPECT_EQ(got->levels[0].numFavorites, 12);
  EXPECT_EQ(got->levels[0].createdTimestamp, 900);
  EXPECT_EQ(got->levels[0].id, level.id);
  EXPECT_EQ(got->levels[0].title, "Listed");
  EXPECT_EQ(got->levels[0].universe, level.universe);
  Seen request = LastTo("/prod/levels/recent");
  EXPECT_EQ(request.method, "GET");
  // A read has no body and so names no content type.
  EXPECT_FALSE(HasHeader(request.headers, "Content-Type"));
}

TEST_F(FakeServiceTest, RequestsCarryTheirHeadersAndBodies) {
  LevelData level = SampleLevel();
  // Contains a slash, dots, a question mark and an equals sign, which would change the path or
  // start a query if they were sent unescaped.
  level.id = "a/../b?x=1";
  Answer(200, "{}");

  ASSERT_EQ(Result([&](auto cb) { network->FlagLevel(level, cb); }), true);
  Seen flag = Last();
  EXPECT_EQ(flag.method, "POST");
  // The id stays one path segment; the user id goes in as it is.
  EXPECT_EQ(flag.target, "/prod/levels/flag/local:6f1c2e0a-1b2c-4d5e-8f90-123456789abc/a%2F..%2Fb%3Fx%3D1");
  EXPECT_EQ(flag.body, "");
  EXPECT_EQ(Header(flag.headers, "Content-Type"), "application/json; charset=UTF-8");
  EXPECT_EQ(Header(flag.headers, "Authorization"), "Bearer tok-secret-777");

  // Calls the operation directly and not through the toggle, so the configured share plays no
  // part.
  ASSERT_EQ(Result([&](auto cb) { network->UnfavoriteLevel(level, cb); }), true);
  EXPECT_EQ(Last().method, "DELETE");
  // The DELETE names no content type, whereas the POST above names one even with an empty body.
  EXPECT_FALSE(HasHeader(Last().headers, "Content-Type"));
  EXPECT_EQ(Header(Last().headers, "Authorization"), "Bearer tok-secret-777");

  level.id = eng::NewUuid();
  // Taken before the upload, so the timestamp sent can't be smaller.
  int before = NetworkManager::CurrentTimestamp();
  ASSERT_EQ(Result([&](auto cb) { network->UploadLevel(level, cb); }), true);
  Seen upload = Last();
  EXPECT_EQ(upload.path, "/prod/levels");
  // ordered_json keeps the members as they were sent; the plain json type would sort them by name
  // and hide a wrong order.
  auto body = nlohmann::ordered_json::parse(upload.body);
  std::vector<std::string> members;
  for (auto it = body.begin(); it != body.end(); ++it) members.push_back(it.key());
  EXPECT_THAT(members, ElementsAre("creationData", "userId", "timestamp"));
  EXPECT_EQ(body["userId"], "local:6f1c2e0a-1b2c-4d5e-8f90-123456789abc");
  // The level goes in as a JSON object, not as text, and prints exactly as ToJsonText writes it.
  EXPECT_EQ(body["creationData"].dump(), ToJsonText(level));
  // The epoch of the timestamp is 08:00, not midnight.
  long long unix = static_cast<long long>(std::time(nullptr));
  EXPECT_GE(body["timestamp"].get<long long>(), before);
  // Eight hours are 28800 seconds, so Unix time 100000 is sent as 71200. The 5 seconds allow for
  // the time the test takes.
  EXPECT_NEAR(body["timestamp"].get<long long>(), unix - 8 * 3600, 5);
}

TEST_F(FakeServiceTest, FailedWritesKeepWhatIsStored) {
  LevelData published = SampleLevel("Already out");
  // Stored on the device directly, without an upload, so the fake server has no part in it.
  ASSERT_TRUE(data->setUserPublicLevels(LevelsData{{published}}));
  // 201 and 204 are successes in HTTP but failures here. The loop variable hides the member of the
  // same name, which Answer sets.
  for (int status : {201, 204, 403, 500}) {
    SCOPED_TRACE(status);
    Answer(status, "{}");
    EXPECT_EQ(Result([&](auto cb) { network->UploadLevel(SampleLevel("New"), cb); }), false);
    EXPECT_EQ(Result([&](auto cb) { network->DeleteLevel(published, cb); }), false);
    // Neither write may touch the list: the new level is not added and the published one is not
    // removed.
    EXPECT_EQ(data->userPublicLevels(), LevelsData{{published}});
  }
}

TEST_F(FakeServiceTest, WritesWithoutAnIdentityAreNotSent) {
  // A store whose identity is unreadable, and a service that cannot issue a new one.
  identityStatus = 500;
  {
    // The inner scope ends this store's life before the game opens the same database again.
    eng::KeyValueStore store;
    ASSERT_TRUE(store.Open(data->databasePath()));
    ASSERT_TRUE(store.Set(DataManager::kIdentity, "Current", "garbage"));
  }
  // A second run on the same data folder: it reads the damaged identity, asks for a new one and
  // gets status 500.
  StartGame(fakeServer->base());
  ASSERT_FALSE(data->identityToken().has_value());
  Answer(200, "{}");
  LogCapture log;
  // Starts empty, so a callback that did not run before the check below differs from one that
  // answered false.
  std::vector<std::optional<bool>> results(3);
  network->UploadLevel(SampleLevel(), [&](bool ok) { results[0] = ok; });
  network->FlagLevel(SampleLevel(), [&](bool ok) { results[1] = ok; });
  network->DeletePublishedLevel(SampleLevel(), [&](bool ok) { results[2] = ok; });
  for (const auto& r : results) EXPECT_EQ(r, false);
  EXPECT_TRUE(log.Contains("does not have yet", LogLevel::Warning));
  // StartGame had waited for the sync to end, so it is the refused writes that started this new
  // attempt to get an identity.
  EXPECT_TRUE(data->syncing());
  // Waits before the mutex is taken, because the handler needs it to answer the scene's list
  // requests.
  EXPECT_TRUE(WaitUntil([this] { return !data->syncing(); }));
  // The scene fetches the public lists by itself; none of the writes may have gone out.
  std::lock_guard<std::mutex> lock(mutex);
  for (const Seen& s : seen) EXPECT_EQ(s.method, "GET") << s.path;
}

// ---------------------------------------------------------------------------------------------------
// No service at all

class NoServiceTest : public GameTest {};

// With no service root each operation answers before it returns, so nothing here waits.
TEST_F(NoServiceTest, EveryServiceOperationFailsQuietly) {
  StartGame("");
  EXPECT_TRUE(network->apiUrl.empty());
  LogCapture log;
  LevelData level = SampleLevel();
  std::vector<std::optional<bool>> results(5);
  network->UploadLevel(level, [&](bool ok) { results[0] = ok; });
  network->DeletePublishedLevel(level, [&](bool ok) { results[1] = ok; });
  network->FavoriteLevel(level, [&](bool ok) { results[2] = ok; });
  network->UnfavoriteLevel(level, [&](bool ok) { results[3] = ok; });
  network->FlagLevel(level, [&](bool ok) { results[4] = ok; });
  for (const auto& r : results) EXPECT_EQ(r, false);
  // The outer optional tells whether the callback came, the inner one whether it brought a list.
  std::optional<std::optional<LevelsData>> recent, popular;
  network->GetRecentPublicLevels([&](std::optional<LevelsData> l) { recent = l; });
  network->GetPopularPublicLevels([&](std::optional<LevelsData> l) { popular = l; });
  ASSERT_TRUE(recent && popular);
  EXPECT_FALSE(*recent);
  EXPECT_FALSE(*popular);
  // Running without a service is a normal state, so nothing may be logged as an error; lower
  // levels are allowed.
  for (const auto& line : log.lines()) EXPECT_NE(line.level, LogLevel::Error) << line.text;
  // The failed upload must not leave the level among the published ones.
  EXPECT_TRUE(data->userPublicLevels().levels.empty());
}

TEST_F(NoServiceTest, AClosedPortIsAFailedRequest) {
  // A port that was just free: bound, never listened on, closed.
  int port = 0;
  {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // Zeroed, so the port is 0 and the system picks a free one at bind; getsockname then tells
    // which.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    port = ntohs(addr.sin_port);
    ::close(fd);
  }
  StartGame("http://127.0.0.1:" + std::to_string(port));
  LogCapture log;
  // Here the root is set, so a request really is tried and its failure has to be waited for,
  // unlike the case without a root.
  auto recent = List([this](auto cb) { network->GetRecentPublicLevels(cb); });
  ASSERT_TRUE(recent.has_value());
  EXPECT_FALSE(recent->has_value());
  // A service that is configured but can't be reached is an error in the log.
  EXPECT_TRUE(log.Contains("HTTP Request failed.", LogLevel::Error));
}

// ---------------------------------------------------------------------------------------------------
// Device-only operations

TEST_F(NoServiceTest, SaveInPlaceReplacesEveryRecordWithTheId) {
  StartGame("");
  LevelData a = SampleLevel("A");
  LevelData b = SampleLevel("B");
  LevelData a2 = a;
  a2.title = "A again";
  // `a2` is a copy of `a` and shares its id, so the list holds that id twice, around `b`.
  ASSERT_TRUE(data->setUserCreatedLevels(LevelsData{{a, b, a2}}));

  LevelData edited = a;
  edited.title = "Edited";
  edited.universe.bodies.clear();
  // The first flag asks for replacement by id, the last one for keeping the stored universe. The
  // edited level has no bodies, so a universe that was overwritten would show.
  EXPECT_EQ(Result([&](auto cb) { network->SaveLevel(edited, true, cb, true); }), true);
  LevelsData stored = data->userCreatedLevels();
  ASSERT_EQ(stored.levels.size(), 3u);
  EXPECT_EQ(stored.levels[0].title, "Edited");
  EXPECT_EQ(stored.levels[0].universe, a.universe);  // kept
  EXPECT_EQ(stored.levels[1], b);
  EXPECT_EQ(stored.levels[2].title, "Edited");

  // The same save with the last flag off: now the empty universe replaces the stored one.
  EXPECT_EQ(Result([&](auto cb) { network->SaveLevel(edited, true, cb, false); }), true);
  EXPECT_TRUE(data->userCreatedLevels().levels[0].universe.bodies.empty());

  LevelData unknown = SampleLevel("Unknown");
  // Replacing an id that is not stored answers true but adds nothing; the count stays at 3.
  EXPECT_EQ(Result([&](auto cb) { network->SaveLevel(unknown, true, cb, false); }), true);
  EXPECT_EQ(data->userCreatedLevels().levels.size(), 3u);
  // Without replacement the level is appended at the end.
  EXPECT_EQ(Result([&](auto cb) { network->SaveLevel(unknown, false, cb, false); }), true);
  EXPECT_EQ(data->userCreatedLevels().levels.back(), unknown);
}

}  // namespace
}  // namespace nettest
