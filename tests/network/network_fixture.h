#pragma once
// The game's scene talking to a real level service in this process: srv::LevelServer on a loopback
// port with a SQLite file in the test's temporary folder, and a second identity that talks to the
// service directly, as another player's game would.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/embedded_service.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "engine/uuid.h"
#include "game/game_scene.h"
#include "records/records.h"
#include "server/level_server.h"
#include "services/data_manager.h"
#include "services/network_manager.h"
#include "services/resource_manager.h"
#include "services/scene_http.h"
#include "tests/support/headless_game.h"
#include "tests/support/http_test_client.h"
#include "tests/support/loopback_server.h"

namespace nettest {

namespace fs = std::filesystem;

inline LevelData SampleLevel(const std::string& title = "Twin suns",
                             LevelCreationType type = LevelCreationType::Level) {
  LevelData l;
  l.id = eng::NewUuid();
  l.creationType = type;
  l.visibility = LevelVisibility::Public;
  l.title = title;
  l.username = "ada";
  BodyData b;
  b.type = BodyType::BlackHole;
  b.position = {1.5f, -2.0f};
  b.mass = 10.0f;
  b.radius = 0.25f;
  b.goal = 2;
  l.universe.bodies.push_back(b);
  // The service publishes only what the game can play, and that includes the launch template.
  l.bodyTemplate.mass = 1.0f;
  l.bodyTemplate.radius = 0.2f;
  return l;
}

// Another installation, speaking to the service without the game.
struct OtherPlayer {
  std::string id;
  std::string token;
};

// A new identity from the service; empty (and a failed expectation) when it gives none.
inline OtherPlayer NewOtherPlayer(testhttp::Client& service) {
  auto r = service.Post("/identity", "", "application/json");
  EXPECT_TRUE(r && r->status == 200);
  if (!r || r->status != 200) return {};
  auto j = nlohmann::json::parse(r->body);
  return {j["identityId"].get<std::string>(), j["token"].get<std::string>()};
}
// The service's HTTP status for another player's upload or favourite; 0 when it did not answer.
inline int OtherUpload(testhttp::Client& service, const OtherPlayer& who, const LevelData& level) {
  nlohmann::ordered_json body = {{"creationData", ToJson(level)}, {"userId", who.id}, {"timestamp", 0}};
  auto r = service.Post("/prod/levels", {{"Authorization", "Bearer " + who.token}}, body.dump(), "application/json");
  return r ? r->status : 0;
}
inline int OtherFavorite(testhttp::Client& service, const OtherPlayer& who, const std::string& levelId) {
  auto r = service.Post("/prod/levels/favorite/" + who.id + "/" + levelId, {{"Authorization", "Bearer " + who.token}},
                        "", "application/json");
  return r ? r->status : 0;
}

class GameTest : public HeadlessGame {
 protected:
  GameTest() : HeadlessGame("network") {}

  // One run of the game on the data folder; `root` is the service root ("" for none).
  void StartGame(const std::string& root) {
    http = LoopbackHttpSettings();
    options.serverUrl = root;
    ASSERT_NO_FATAL_FAILURE(Build());
    data = DataManager::instance();
    network = NetworkManager::instance();
    ASSERT_NE(data, nullptr);
    ASSERT_NE(network, nullptr);
    ASSERT_TRUE(WaitUntil([this] { return !data->syncing(); }));
  }

  // Runs an operation with a result callback to its end.
  std::optional<bool> Result(const std::function<void(NetworkManager::ResultCallback)>& op) {
    std::optional<bool> result;
    op([&result](bool ok) { result = ok; });
    WaitUntil([&result] { return result.has_value(); });
    return result;
  }

  // Runs a list operation to its end; the outer optional is empty when it never called back.
  std::optional<std::optional<LevelsData>> List(const std::function<void(NetworkManager::LevelsCallback)>& op) {
    std::optional<std::optional<LevelsData>> result;
    op([&result](std::optional<LevelsData> levels) { result = std::move(levels); });
    WaitUntil([&result] { return result.has_value(); });
    return result;
  }

  void SetFavoritePostProbability(double p) {
    std::string error;
    ASSERT_TRUE(ResourceManager::instance()->ApplyConstants(
        nlohmann::json{{"favorite_post_probability", p}}.dump(), &error))
        << error;
  }

  DataManager* data = nullptr;
  NetworkManager* network = nullptr;
};

// The real service's settings for a test: the game's own service on this device (a free loopback
// port, its threads) with its own SQLite file, every list read fresh, a resource store when
// `resourcesDir` is given, and otherwise the limits it runs with (rate limits, body count, upload
// size).
inline srv::ServerConfig TestServiceConfig(const fs::path& dir, const std::string& resourcesDir = "") {
  srv::ServerConfig config = EmbeddedServiceConfig(dir.string(), eng::Resources::AssetsDir());
  config.resourcesDir = resourcesDir;
  config.database = (dir / "server.sqlite").string();
  config.textCheckDir = TESSALY_TEXT_CHECK_DIR;
  config.listCacheMillis = 0;
  return config;
}

// Null (with the reason) when it cannot start.
inline std::unique_ptr<srv::LevelServer> StartTestService(const srv::ServerConfig& config, std::string* error) {
  auto server = std::make_unique<srv::LevelServer>(config);
  if (!server->Start(error)) return nullptr;
  return server;
}

// The service without rate limits, for tests that make many requests, and with flags counted from
// new identities, so that one test player's flag counts at once.
inline std::unique_ptr<srv::LevelServer> StartTestService(const fs::path& dir, int flagThreshold, std::string* error,
                                                          const std::string& resourcesDir = "") {
  srv::ServerConfig config = TestServiceConfig(dir, resourcesDir);
  config.flagThreshold = flagThreshold;
  config.flagIdentityAgeSeconds = 0;
  config.rateLimits = srv::RateLimits{{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}};
  return StartTestService(config, error);
}

// The real service, started for each test.
class ServiceTest : public GameTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.empty());
    std::string error;
    server = StartTestService(dir, flagThreshold, &error);
    ASSERT_NE(server, nullptr) << error;
    root = "http://127.0.0.1:" + std::to_string(server->port());
    direct = std::make_unique<testhttp::Client>("127.0.0.1", server->port());
    StartGame(root);
    ASSERT_TRUE(data->identityToken().has_value());
    ASSERT_EQ(network->apiUrl, root + "/prod/levels");
  }
  void TearDown() override {
    Stop();
    direct.reset();
    if (server) server->Stop();
  }

  OtherPlayer NewOtherPlayer() { return nettest::NewOtherPlayer(*direct); }
  int OtherUpload(const OtherPlayer& who, const LevelData& level) { return nettest::OtherUpload(*direct, who, level); }
  int OtherFavorite(const OtherPlayer& who, const std::string& levelId) {
    return nettest::OtherFavorite(*direct, who, levelId);
  }

  std::vector<std::string> Ids(const LevelsData& levels) {
    std::vector<std::string> ids;
    for (const LevelData& l : levels.levels) ids.push_back(l.id);
    return ids;
  }
  LevelsData Recent() {
    auto r = List([this](auto cb) { network->GetRecentPublicLevels(cb); });
    EXPECT_TRUE(r.has_value() && r->has_value());
    return r && *r ? **r : LevelsData{};
  }
  LevelsData Popular() {
    auto r = List([this](auto cb) { network->GetPopularPublicLevels(cb); });
    EXPECT_TRUE(r.has_value() && r->has_value());
    return r && *r ? **r : LevelsData{};
  }

  int flagThreshold = 1;
  std::unique_ptr<srv::LevelServer> server;
  std::unique_ptr<testhttp::Client> direct;
  std::string root;
};

}  // namespace nettest
