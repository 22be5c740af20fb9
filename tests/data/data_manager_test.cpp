#include "services/data_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "engine/scene.h"
#include "services/scene_http.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using eng::LogCapture;
using eng::LogLevel;

namespace {

class DataManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir("data");
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    scene.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // One run of the game: a new scene whose DataManager opens the folder's database.
  DataManager* Start(const std::string& serviceUrl = "") {
    scene.reset();
    scene = std::make_unique<eng::Scene>();
    scene->MakeCurrent();
    SceneHttpClient(*scene).setSettings(LoopbackHttpSettings());
    eng::GameObject* o = scene->CreateObject("Managers");
    o->SetActive(false);
    DataManager* dm = o->AddComponent<DataManager>();
    dm->dataFolder = dir;
    dm->serviceBaseUrl = serviceUrl;
    o->SetActive(true);
    return dm;
  }

  std::string DatabasePath() const { return (fs::path(dir) / DataManager::kDatabaseFileName).string(); }

  // Reads and writes the file through a connection of its own, as another run (or a tamperer) would.
  void Poke(const std::string& dataset, const std::string& key, const std::string& value) {
    eng::KeyValueStore store;
    ASSERT_TRUE(store.Open(DatabasePath()));
    ASSERT_TRUE(store.Set(dataset, key, value));
  }
  std::optional<std::string> Peek(const std::string& dataset, const std::string& key) {
    eng::KeyValueStore store;
    if (!store.Open(DatabasePath())) return std::nullopt;
    return store.Get(dataset, key);
  }
  std::optional<std::string> Stored(const std::string& key) { return Peek(DataManager::kDataset, key); }

  bool FramesUntil(const std::function<bool()>& done) {
    return RunUntil([this] { scene->Tick(1.0f / 60.0f); }, done);
  }

  static LevelData SampleLevel(const std::string& id) {
    LevelData l;
    l.id = id;
    l.creationType = LevelCreationType::Level;
    l.title = "Twin suns";
    l.username = "ada";
    BodyData b;
    b.type = BodyType::BlackHole;
    b.position = {1.5f, -2.0f};
    b.mass = 10.0f;
    b.radius = 0.25f;
    b.goal = 2;
    l.universe.bodies.push_back(b);
    return l;
  }

  std::string dir;
  std::unique_ptr<eng::Scene> scene;
};

TEST_F(DataManagerTest, FreshInstallReadsEveryAbsentValue) {
  DataManager* dm = Start();
  ASSERT_TRUE(dm->isOpen());
  EXPECT_EQ(dm->installTime(), 0);
  EXPECT_EQ(dm->userSegment(), std::nullopt);
  EXPECT_EQ(dm->username(), std::nullopt);
  EXPECT_EQ(dm->maxLevelUnlocked(), 0);
  EXPECT_TRUE(dm->userCreatedLevels().levels.empty());
  EXPECT_TRUE(dm->userPublicLevels().levels.empty());
  EXPECT_TRUE(dm->favoriteLevels().levels.empty());
  EXPECT_TRUE(dm->favoritedLevels().empty());
  EXPECT_TRUE(dm->myLevels().empty());
  EXPECT_TRUE(dm->finishedLevels().empty());
  EXPECT_FALSE(dm->ratingRequestSeen());
  EXPECT_FALSE(dm->sandboxIntroSeen());
  EXPECT_FALSE(dm->selectBodyTutorialSeen());
  EXPECT_FALSE(dm->newLevelsNotificationFirstLaunchOver());
  EXPECT_EQ(dm->newestCreationTimestamp(), 0);
  EXPECT_EQ(dm->userId(), std::nullopt);
  EXPECT_FALSE(dm->audioMuted());
  EXPECT_EQ(dm->checkpoint(), 0);
  // Reading is not writing: a fresh start leaves the dataset empty.
  eng::KeyValueStore store;
  ASSERT_TRUE(store.Open(DatabasePath()));
  EXPECT_TRUE(store.Keys(DataManager::kDataset).empty());
}

TEST_F(DataManagerTest, WritesStoreTheirTextFormsAndSurviveARestart) {
  DataManager* dm = Start();
  LevelsData created;
  created.levels.push_back(SampleLevel("local-1"));
  ASSERT_TRUE(dm->setInstallTime(1767225600));
  ASSERT_TRUE(dm->setUserSegment(std::string("B")));
  ASSERT_TRUE(dm->setUsername(std::string("Grüße ✓")));
  ASSERT_TRUE(dm->setMaxLevelUnlocked(12));
  ASSERT_TRUE(dm->setUserCreatedLevels(created));
  ASSERT_TRUE(dm->setUserPublicLevels(LevelsData{}));
  ASSERT_TRUE(dm->setMyLevels({"a1", "b2"}));
  ASSERT_TRUE(dm->setFinishedLevels({}));
  ASSERT_TRUE(dm->setRatingRequestSeen(true));
  ASSERT_TRUE(dm->setSandboxIntroSeen(false));
  ASSERT_TRUE(dm->setNewestCreationTimestamp(-5));

  struct Case { const char* key; std::string text; };
  const Case cases[] = {
      {"InstallTime", "1767225600"},
      {"UserSegment", "B"},
      {"Username", "Grüße ✓"},
      {"MaxLevelUnlocked", "12"},
      {"UserCreatedLevels", ToJsonText(created)},
      {"UserPublicLevels", R"({"levels":[]})"},
      {"MyLevels", R"({"ids":["a1","b2"]})"},
      {"FinishedLevels", R"({"ids":[]})"},
      {"RatingRequestSeen", "True"},
      {"SandboxIntroSeen", "False"},
      {"NewestCreationTimestamp", "-5"},
  };
  for (const Case& c : cases) EXPECT_EQ(Stored(c.key), c.text) << c.key;

  dm = Start();
  EXPECT_EQ(dm->installTime(), 1767225600);
  EXPECT_EQ(dm->userSegment(), "B");
  EXPECT_EQ(dm->username(), "Grüße ✓");
  EXPECT_EQ(dm->maxLevelUnlocked(), 12);
  EXPECT_EQ(dm->userCreatedLevels(), created);
  EXPECT_TRUE(dm->userPublicLevels().levels.empty());
  EXPECT_THAT(dm->myLevels(), testing::ElementsAre("a1", "b2"));
  EXPECT_TRUE(dm->ratingRequestSeen());
  EXPECT_FALSE(dm->sandboxIntroSeen());
  EXPECT_EQ(dm->newestCreationTimestamp(), -5);
}

TEST_F(DataManagerTest, BoolsReadInAnyLetterCase) {
  struct Case { const char* stored; bool expected; };
  const Case cases[] = {{"True", true}, {"true", true}, {"TRUE", true}, {"False", false}, {"false", false}};
  for (const Case& c : cases) {
    Poke(DataManager::kDataset, "RatingRequestSeen", c.stored);
    DataManager* dm = Start();
    EXPECT_EQ(dm->ratingRequestSeen(), c.expected) << c.stored;
  }
}

TEST_F(DataManagerTest, CheckpointOfEarlierVersionsIsCarriedOverButNeverLowers) {
  struct Case { std::optional<int> checkpoint; std::optional<int> maxLevel; int expected; };
  const Case cases[] = {
      {7, std::nullopt, 7},
      {7, 9, 9},
      {std::nullopt, 3, 3},
      {0, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    scene.reset();
    fs::remove(DatabasePath());
    if (c.checkpoint) Poke(DataManager::kPreferences, "Checkpoint", std::to_string(*c.checkpoint));
    if (c.maxLevel) Poke(DataManager::kDataset, "MaxLevelUnlocked", std::to_string(*c.maxLevel));
    DataManager* dm = Start();
    EXPECT_EQ(dm->maxLevelUnlocked(), c.expected);
    // Every start applies it again, with the same result.
    dm = Start();
    EXPECT_EQ(dm->maxLevelUnlocked(), c.expected);
  }
}

TEST_F(DataManagerTest, ReadsGoThroughTheCacheForTheWholeRun) {
  Poke(DataManager::kDataset, "Username", "first");
  DataManager* dm = Start();
  EXPECT_EQ(dm->Get("Username"), "first");
  EXPECT_EQ(dm->Get("UserSegment"), std::nullopt);

  // Another writer changes the file: this run keeps what it read, present or absent.
  Poke(DataManager::kDataset, "Username", "second");
  Poke(DataManager::kDataset, "UserSegment", "A");
  EXPECT_EQ(dm->Get("Username"), "first");
  EXPECT_EQ(dm->Get("UserSegment"), std::nullopt);

  // A write is seen by the next read and reaches the file at once.
  ASSERT_TRUE(dm->Set("UserSegment", std::string("B")));
  EXPECT_EQ(dm->userSegment(), "B");
  EXPECT_EQ(Stored("UserSegment"), "B");

  // Writing nothing removes the key.
  ASSERT_TRUE(dm->Set("Username", std::nullopt));
  EXPECT_EQ(dm->username(), std::nullopt);
  EXPECT_EQ(Stored("Username"), std::nullopt);

  // The next run reads the file afresh.
  dm = Start();
  EXPECT_EQ(dm->userSegment(), "B");
  EXPECT_EQ(dm->username(), std::nullopt);
}

TEST_F(DataManagerTest, EachListReadIsANewCopy) {
  DataManager* dm = Start();
  ASSERT_TRUE(dm->setFavoritedLevels({"x"}));
  std::vector<std::string> ids = dm->favoritedLevels();
  ids.push_back("y");
  EXPECT_THAT(dm->favoritedLevels(), testing::ElementsAre("x"));
  ASSERT_TRUE(dm->setFavoritedLevels(ids));
  EXPECT_THAT(dm->favoritedLevels(), testing::ElementsAre("x", "y"));
}

TEST_F(DataManagerTest, UnparsableStoredValuesReadAsAbsentWithAWarning) {
  struct Case { const char* key; const char* text; std::function<bool(DataManager&)> readsAbsent; };
  const Case cases[] = {
      {"MaxLevelUnlocked", "12abc", [](DataManager& d) { return d.maxLevelUnlocked() == 0; }},
      {"InstallTime", "99999999999999", [](DataManager& d) { return d.installTime() == 0; }},
      {"NewestCreationTimestamp", "", [](DataManager& d) { return d.newestCreationTimestamp() == 0; }},
      {"RatingRequestSeen", "yes", [](DataManager& d) { return !d.ratingRequestSeen(); }},
      {"UserCreatedLevels", "{\"levels\":[", [](DataManager& d) { return d.userCreatedLevels().levels.empty(); }},
      {"FavoriteLevels", "[1,2]", [](DataManager& d) { return d.favoriteLevels().levels.empty(); }},
      {"MyLevels", R"({"ids":[1,2]})", [](DataManager& d) { return d.myLevels().empty(); }},
  };
  for (const Case& c : cases) {
    Poke(DataManager::kDataset, c.key, c.text);
    DataManager* dm = Start();
    LogCapture log;
    EXPECT_TRUE(c.readsAbsent(*dm)) << c.key;
    bool warned = false;
    for (const auto& line : log.lines())
      warned |= line.level == LogLevel::Warning && line.text.find(c.key) != std::string::npos;
    EXPECT_TRUE(warned) << c.key;
    // Reading does not overwrite the bad text: nothing is lost until the game writes the key.
    EXPECT_EQ(Stored(c.key), c.text) << c.key;
  }
}

TEST_F(DataManagerTest, ResetValuesResetsProgressAndLeavesTheRest) {
  DataManager* dm = Start();
  LevelsData some;
  some.levels.push_back(SampleLevel("p-1"));
  dm->setInstallTime(100);
  dm->setUserSegment(std::string("A"));
  dm->setMaxLevelUnlocked(5);
  dm->setUserCreatedLevels(some);
  dm->setRatingRequestSeen(true);
  dm->setSandboxIntroSeen(true);
  dm->setSelectBodyTutorialSeen(true);
  dm->setUsername(std::string("ada"));
  dm->setUserPublicLevels(some);
  dm->setFavoriteLevels(some);
  dm->setFavoritedLevels({"f"});
  dm->setMyLevels({"m"});
  dm->setFinishedLevels({"d"});
  dm->setNewLevelsNotificationFirstLaunchOver(true);
  dm->setNewestCreationTimestamp(77);

  dm->ResetValues();
  dm = Start();
  EXPECT_EQ(dm->installTime(), 0);
  EXPECT_EQ(dm->userSegment(), std::nullopt);
  EXPECT_EQ(dm->maxLevelUnlocked(), 0);
  EXPECT_EQ(Stored("UserCreatedLevels"), R"({"levels":[]})");
  EXPECT_FALSE(dm->ratingRequestSeen());
  EXPECT_FALSE(dm->sandboxIntroSeen());
  EXPECT_FALSE(dm->selectBodyTutorialSeen());

  EXPECT_EQ(dm->username(), "ada");
  EXPECT_EQ(dm->userPublicLevels(), some);
  EXPECT_EQ(dm->favoriteLevels(), some);
  EXPECT_THAT(dm->favoritedLevels(), testing::ElementsAre("f"));
  EXPECT_THAT(dm->myLevels(), testing::ElementsAre("m"));
  EXPECT_THAT(dm->finishedLevels(), testing::ElementsAre("d"));
  EXPECT_TRUE(dm->newLevelsNotificationFirstLaunchOver());
  EXPECT_EQ(dm->newestCreationTimestamp(), 77);
}

TEST_F(DataManagerTest, PreferencesLiveOutsideTheDataset) {
  DataManager* dm = Start();
  ASSERT_TRUE(dm->setAudioMuted(true));
  ASSERT_TRUE(dm->setCheckpoint(4));
  EXPECT_EQ(Peek(DataManager::kPreferences, "audioMuted"), "True");
  EXPECT_EQ(Peek(DataManager::kPreferences, "Checkpoint"), "4");
  EXPECT_EQ(Stored("audioMuted"), std::nullopt);
  Poke(DataManager::kPreferences, "audioMuted", "false");
  EXPECT_FALSE(dm->audioMuted());
}

TEST_F(DataManagerTest, TimeSinceInstallCountsFromTheInstallTime) {
  DataManager* dm = Start();
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  dm->setInstallTime(static_cast<int>(now.count()) - 3600);
  EXPECT_GE(dm->timeSinceInstall(), 3600);
  EXPECT_LT(dm->timeSinceInstall(), 3600 + 600);
}

TEST_F(DataManagerTest, WithoutAFolderReadsAreAbsentAndWritesFail) {
  fs::path file = fs::path(dir) / "not-a-folder";
  { std::ofstream(file) << "x"; }
  dir = file.string();
  LogCapture log;
  DataManager* dm = Start();
  EXPECT_FALSE(dm->isOpen());
  EXPECT_EQ(dm->maxLevelUnlocked(), 0);
  EXPECT_FALSE(dm->setMaxLevelUnlocked(3));
  EXPECT_TRUE(log.Contains("could not", LogLevel::Error));
  dir = file.parent_path().string();
}

// ---------------------------------------------------------------- identity

class IdentityTest : public DataManagerTest {
 protected:
  void SetUp() override {
    DataManagerTest::SetUp();
    loop.emplace([this](const srv::Request& req) {
      if (req.method != "POST" || req.path != "/identity") return TextResponse(404, "");
      std::lock_guard<std::mutex> lock(mutex);
      requests.push_back({req.body, req.headerValue("Authorization")});
      return TextResponse(status, answer, "application/json");
    });
  }
  void TearDown() override {
    scene.reset();
    loop.reset();
    DataManagerTest::TearDown();
  }

  bool SyncDone(DataManager* dm) {
    return FramesUntil([dm] { return !dm->syncing(); });
  }

  std::optional<LoopbackServer> loop;
  std::mutex mutex;
  struct Request {
    std::string body;
    std::string authorization;
  };
  std::vector<Request> requests;
  std::atomic<int> status{200};
  std::string answer = R"({"identityId":"eu-west-1:6f1c2e0a-1b2c-4d5e-8f90-123456789abc","token":"s3cr3t-t0ken"})";
};

TEST_F(IdentityTest, SuccessCachesTheIdentityAndNeverLogsTheToken) {
  LogCapture log;
  DataManager* dm = Start(loop->base());
  ASSERT_TRUE(dm->syncing());
  ASSERT_TRUE(SyncDone(dm));
  EXPECT_TRUE(log.Contains("DataManager sync success"));
  EXPECT_EQ(dm->userId(), "eu-west-1:6f1c2e0a-1b2c-4d5e-8f90-123456789abc");
  EXPECT_EQ(dm->identityToken(), "s3cr3t-t0ken");

  // The next start proves what it has with the token in the header, never in the body, and the
  // cache is readable without the service.
  dm = Start(loop->base());
  ASSERT_TRUE(SyncDone(dm));
  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[0].authorization, "");
    EXPECT_EQ(requests[1].body, "");
    EXPECT_EQ(requests[1].authorization, "Bearer s3cr3t-t0ken");
  }
  dm = Start();
  EXPECT_EQ(dm->userId(), "eu-west-1:6f1c2e0a-1b2c-4d5e-8f90-123456789abc");
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("s3cr3t"), std::string::npos) << line.text;

  // Holding the token, the database file is for this user alone.
  for (const char* suffix : {"", "-wal"}) {
    struct stat st {};
    ASSERT_EQ(::stat((DatabasePath() + suffix).c_str(), &st), 0) << suffix;
    EXPECT_EQ(st.st_mode & 0077, 0u) << suffix;
  }
}

TEST_F(IdentityTest, BadAnswersAreFailuresAndKeepTheCachedIdentity) {
  struct Case { int status; const char* body; };
  const Case cases[] = {
      {500, "server fault"},
      {200, "not json"},
      {200, R"({"identityId":"only-an-id"})"},
      {200, R"({"identityId":"","token":"t"})"},
      {200, R"({"identityId":42,"token":"t"})"},
      {200, R"(["identityId","token"])"},
  };
  Poke(DataManager::kIdentity, "Current", R"({"identityId":"cached-id","token":"cached-token"})");
  for (const Case& c : cases) {
    status = c.status;
    answer = c.body;
    LogCapture log;
    DataManager* dm = Start(loop->base());
    ASSERT_TRUE(SyncDone(dm)) << c.body;
    EXPECT_TRUE(log.Contains("DataManager sync failure")) << c.body;
    EXPECT_FALSE(log.Contains("DataManager sync success")) << c.body;
    EXPECT_EQ(dm->userId(), "cached-id") << c.body;
    EXPECT_EQ(dm->identityToken(), "cached-token") << c.body;
  }
}

TEST_F(IdentityTest, NoServiceFailsQuietlyAndTheDeviceKeepsWorking) {
  // One setting with no service at all, one with a service that is not listening.
  std::string closed;
  {
    LoopbackServer briefly([](const srv::Request&) { return TextResponse(404, ""); });
    closed = briefly.base();
  }
  for (const std::string& url : {std::string(), closed}) {
    LogCapture log;
    DataManager* dm = Start(url);
    ASSERT_TRUE(SyncDone(dm)) << url;
    EXPECT_TRUE(log.Contains("DataManager sync failure", LogLevel::Info)) << url;
    EXPECT_FALSE(log.Contains("", LogLevel::Error)) << url;
    EXPECT_EQ(dm->userId(), std::nullopt);
    EXPECT_TRUE(dm->setMaxLevelUnlocked(2));
    EXPECT_EQ(dm->maxLevelUnlocked(), 2);
  }
}

}  // namespace

namespace {

// A run killed at any moment loses no write that returned and leaves no half-written value.
TEST_F(DataManagerTest, AKilledRunLosesNoWriteThatReturned) {
  int acks[2];
  ASSERT_EQ(::pipe(acks), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(acks[0]);
    DataManager* dm = Start();
    for (int i = 0;; ++i) {
      std::vector<std::string> ids(static_cast<std::size_t>(i % 50), "level-" + std::to_string(i));
      if (!dm->setMyLevels(ids) || !dm->Set("Value" + std::to_string(i), std::to_string(i))) ::_exit(2);
      if (::write(acks[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) ::_exit(3);
    }
  }
  ::close(acks[1]);
  std::mt19937 rng(std::random_device{}());
  int stopAfter = std::uniform_int_distribution<int>(20, 300)(rng);
  int last = -1, got = 0;
  while (got < stopAfter && ::read(acks[0], &last, sizeof last) == static_cast<ssize_t>(sizeof last)) ++got;
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  // Acknowledgements written before the kill are still in the pipe.
  int more = 0;
  while (::read(acks[0], &more, sizeof more) == static_cast<ssize_t>(sizeof more)) last = more;
  ::close(acks[0]);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
  ASSERT_GE(last, 0);

  DataManager* dm = Start();
  for (int i = 0; i <= last; ++i) ASSERT_EQ(dm->Get("Value" + std::to_string(i)), std::to_string(i)) << i;
  // The list is whole: the last acknowledged one or the one after it, never a torn text.
  auto text = Stored("MyLevels");
  ASSERT_TRUE(text);
  LevelIds ids;
  std::string error;
  ASSERT_TRUE(FromJsonText(*text, ids, &error)) << error;
  if (!ids.ids.empty()) {
    int written = std::stoi(ids.ids.front().substr(6));
    EXPECT_TRUE(written == last || written == last + 1) << written << " vs " << last;
    EXPECT_EQ(ids.ids.size(), static_cast<std::size_t>(written % 50));
  }
}

}  // namespace

namespace {

// A stored list is written only when it reads back: one the reader refuses would read as empty from
// then on, and the next write would replace every record that was in it.
TEST_F(DataManagerTest, AListTheReaderWouldRefuseIsNotWritten) {
  LevelData many = SampleLevel("00000000-0000-4000-8000-000000000002");
  many.universe.bodies.assign(RecordLimits::kMaxBodies + 1, many.universe.bodies[0]);
  LevelsData tooManyLevels;
  tooManyLevels.levels.assign(RecordLimits::kMaxLevels + 1, SampleLevel("00000000-0000-4000-8000-000000000003"));
  LevelData longTitle = SampleLevel("00000000-0000-4000-8000-000000000004");
  longTitle.title = std::string(RecordLimits::kMaxStringBytes + 1, 'a');
  struct Case {
    const char* what;
    LevelsData list;
  };
  const Case cases[] = {
      {"a creation with one body too many", LevelsData{{SampleLevel("00000000-0000-4000-8000-000000000001"), many}}},
      {"one creation too many", tooManyLevels},
      {"a title one byte too long", LevelsData{{longTitle}}},
  };
  const LevelsData kept{{SampleLevel("00000000-0000-4000-8000-000000000001")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataManager* dm = Start();
    ASSERT_TRUE(dm->setUserCreatedLevels(kept));
    const std::optional<std::string> before = Stored("UserCreatedLevels");
    LogCapture log;
    EXPECT_FALSE(dm->setUserCreatedLevels(c.list));
    bool said = false;
    for (const auto& line : log.lines()) said |= line.level == LogLevel::Error && line.text.find("UserCreatedLevels") != std::string::npos;
    EXPECT_TRUE(said);
    EXPECT_EQ(Stored("UserCreatedLevels"), before);
    EXPECT_EQ(dm->userCreatedLevels(), kept);
    EXPECT_EQ(Start()->userCreatedLevels(), kept);
  }
  // Lists of ids the same way.
  DataManager* dm = Start();
  ASSERT_TRUE(dm->setMyLevels({"a", "b"}));
  EXPECT_FALSE(dm->setMyLevels(std::vector<std::string>(RecordLimits::kMaxIds + 1, "x")));
  EXPECT_EQ(Start()->myLevels(), (std::vector<std::string>{"a", "b"}));
}

// A stored list that cannot be read is copied aside before anything can replace it; each distinct
// unreadable text once, under the first free number.
TEST_F(DataManagerTest, AnUnreadableStoredListIsKeptAside) {
  const std::string bad = R"({"levels":[{"id":"cut off)";
  Poke(DataManager::kDataset, "UserCreatedLevels", bad);
  Poke(DataManager::kDataset, "MyLevels", R"({"ids":[1]})");
  DataManager* dm = Start();
  EXPECT_TRUE(dm->userCreatedLevels().levels.empty());
  EXPECT_TRUE(dm->userCreatedLevels().levels.empty());
  EXPECT_TRUE(dm->myLevels().empty());
  EXPECT_EQ(dm->keptAsideCount(), 2);
  EXPECT_EQ(Stored("UserCreatedLevels.Unreadable.1"), bad);
  EXPECT_EQ(Stored("UserCreatedLevels.Unreadable.2"), std::nullopt);
  EXPECT_EQ(Stored("MyLevels.Unreadable.1"), R"({"ids":[1]})");

  // The next save replaces the list; the kept text stays, also across a restart.
  const LevelsData fresh{{SampleLevel("00000000-0000-4000-8000-000000000001")}};
  ASSERT_TRUE(dm->setUserCreatedLevels(fresh));
  dm = Start();
  EXPECT_EQ(dm->userCreatedLevels(), fresh);
  EXPECT_EQ(dm->keptAsideCount(), 0);
  EXPECT_EQ(Stored("UserCreatedLevels.Unreadable.1"), bad);

  // Another unreadable text later goes under the next number.
  Poke(DataManager::kDataset, "UserCreatedLevels", "[]");
  dm = Start();
  EXPECT_TRUE(dm->userCreatedLevels().levels.empty());
  EXPECT_EQ(Stored("UserCreatedLevels.Unreadable.1"), bad);
  EXPECT_EQ(Stored("UserCreatedLevels.Unreadable.2"), "[]");
  EXPECT_EQ(dm->keptAsideCount(), 1);
}

// The record of fewest launches per level: kept only when better, stored as an object of ids and
// counts; a stored text that is anything else reads as no records and is kept aside, and ids that
// are not plain text are not kept.
TEST_F(DataManagerTest, LaunchRecordsKeepTheFewestAndAnUnreadableTextIsKeptAside) {
  DataManager* dm = Start();
  EXPECT_EQ(dm->bestLaunchesFor("level-02"), 0);
  EXPECT_TRUE(dm->RecordLaunches("level-02", 3));
  EXPECT_FALSE(dm->RecordLaunches("level-02", 4)) << "a worse count is no record";
  EXPECT_TRUE(dm->RecordLaunches("level-02", 2));
  EXPECT_TRUE(dm->RecordLaunches("8a2c-public", 5));
  for (const std::string& id : {std::string(), std::string("with space"), std::string("\xC3\xA9t\xC3\xA9"), std::string(200, 'a')})
    EXPECT_FALSE(dm->RecordLaunches(id, 1)) << id;
  EXPECT_FALSE(dm->RecordLaunches("level-03", 0));
  EXPECT_EQ(Stored("BestLaunches"), R"({"8a2c-public":5,"level-02":2})");
  dm = Start();
  EXPECT_EQ(dm->bestLaunchesFor("level-02"), 2);
  EXPECT_EQ(dm->bestLaunches().size(), 2u);

  const char* bads[] = {R"({"level-02":"two"})", R"({"level-02":0})", R"([1,2])", R"({"level-02":2)", R"({"":3})"};
  for (int n = 1; n <= 5; ++n) {
    const std::string bad = bads[n - 1];
    SCOPED_TRACE(bad);
    Poke(DataManager::kDataset, "BestLaunches", bad);
    dm = Start();
    EXPECT_EQ(dm->bestLaunchesFor("level-02"), 0);
    const std::string aside = "BestLaunches.Unreadable." + std::to_string(n);
    EXPECT_EQ(Stored(aside), bad) << "each unreadable text under the next free number";
    // The next win starts the records again; the unreadable text stays where it was kept.
    EXPECT_TRUE(dm->RecordLaunches("level-02", 4));
    EXPECT_EQ(Stored("BestLaunches"), R"({"level-02":4})");
    EXPECT_EQ(Stored(aside), bad);
  }
}

// A win's record is written into the stored table as the JSON writer writes the whole table: ids
// that need escaping, ids in byte order, a table read from the store with an id the game would not
// keep itself; each read back whole by the next start.
TEST_F(DataManagerTest, ALaunchRecordIsStoredAsTheWholeTableWouldBeWritten) {
  DataManager* dm = Start();
  EXPECT_TRUE(dm->RecordLaunches("b\"quoted\"", 4));
  EXPECT_TRUE(dm->RecordLaunches("a\\slash", 2));
  EXPECT_TRUE(dm->RecordLaunches("level-10", 3));
  EXPECT_TRUE(dm->RecordLaunches("level-02", 9));
  EXPECT_TRUE(dm->RecordLaunches("level-02", 5));
  const std::map<std::string, int> expected{{"b\"quoted\"", 4}, {"a\\slash", 2}, {"level-10", 3}, {"level-02", 5}};
  nlohmann::json table = nlohmann::json::object();
  for (const auto& [id, n] : expected) table[id] = n;
  EXPECT_EQ(Stored("BestLaunches"), table.dump());
  dm = Start();
  EXPECT_EQ(dm->bestLaunches(), expected);
  EXPECT_EQ(dm->bestLaunchesFor("b\"quoted\""), 4);

  // Written by another version: an id with a space, which this one keeps as it is.
  Poke(DataManager::kDataset, "BestLaunches", R"({"old level":2,"level-02":5})");
  dm = Start();
  EXPECT_TRUE(dm->RecordLaunches("level-03", 1));
  dm = Start();
  const std::map<std::string, int> kept{{"old level", 2}, {"level-02", 5}, {"level-03", 1}};
  EXPECT_EQ(dm->bestLaunches(), kept);
  EXPECT_EQ(dm->bestLaunchesFor("level-03"), 1);
  // Written behind the game's back while it runs (the table read once is read again).
  ASSERT_TRUE(dm->setBestLaunches({{"level-04", 6}}));
  EXPECT_EQ(dm->bestLaunchesFor("level-03"), 0);
  EXPECT_EQ(dm->bestLaunchesFor("level-04"), 6);
}

// A player who has won many levels and creations keeps every record: the table may be far wider
// than other stored texts, while a text nested without end is still refused before it is parsed.
TEST_F(DataManagerTest, ARecordOfManyLevelsIsKeptAndANestedTextRefused) {
  DataManager* dm = Start();
  constexpr int kLevels = 400;
  for (int i = 0; i < kLevels; ++i) ASSERT_TRUE(dm->RecordLaunches("level-" + std::to_string(i), 1 + i % 7)) << i;
  dm = Start();
  EXPECT_EQ(dm->bestLaunches().size(), static_cast<size_t>(kLevels));
  EXPECT_EQ(dm->bestLaunchesFor("level-399"), 1 + 399 % 7);
  const std::string nested = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  Poke(DataManager::kDataset, "BestLaunches", nested);
  dm = Start();
  EXPECT_TRUE(dm->bestLaunches().empty());
  EXPECT_EQ(Stored("BestLaunches.Unreadable.1"), nested);
}

}  // namespace
