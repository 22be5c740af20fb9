// The game on the level service it runs itself, as a player without a service URL has it.
#include <gtest/gtest.h>

#include <string>

#include "app/embedded_service.h"
#include "engine/resources.h"
#include "levels/levels.h"
#include "tests/network/network_fixture.h"

namespace nettest {
namespace {

class EmbeddedServiceTest : public HeadlessGame {
 protected:
  EmbeddedServiceTest() : HeadlessGame("embedded") {}
  void TearDown() override {
    // The game's connections close before the service stops.
    Stop();
    embedded.reset();
  }
  std::unique_ptr<EmbeddedLevelService> embedded = std::make_unique<EmbeddedLevelService>();
};

TEST_F(EmbeddedServiceTest, TheFirstRequestsArriveWithoutWaitingOnAnIdleConnection) {
  std::string error;
  ASSERT_TRUE(embedded->Start(dataDir.string(), eng::Resources::AssetsDir(), &error)) << error;
  // The service holds an idle connection open for 5 s. With requests allowed 4 s, one that waited
  // for a connection the service was holding idle for another request fails instead of arriving.
  http = LoopbackHttpSettings();
  http->totalTimeoutMs = 4000;
  options.serverUrl = embedded->rootUrl();
  ASSERT_NO_FATAL_FAILURE(Build());
  bool recent = false, popular = false;
  game.recentLevels->OnRefreshSuccess.Add(this, [&recent] { recent = true; });
  game.popularLevels->OnRefreshSuccess.Add(this, [&popular] { popular = true; });
  DataManager* data = DataManager::instance();
  ASSERT_TRUE(WaitUntil([&] {
    return !data->syncing() && (recent || game.recentLevels->lastRefreshFailed()) &&
           (popular || game.popularLevels->lastRefreshFailed());
  }));
  EXPECT_TRUE(recent);
  EXPECT_TRUE(popular);
  EXPECT_TRUE(data->userId().has_value());
}

}  // namespace
}  // namespace nettest
