// A killed server loses nothing that it answered with 200.
#include <signal.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "server_harness.h"

namespace srvtest {
namespace {

class ReliabilityTest : public ServerTest {
 protected:
  // Four writers can store 4 * 60 = 240 levels, and the final check looks for them in one listing,
  // so the list limit must be higher than that.
  void SetUp() override { StartServer({"--list-limit", "1000"}); }
};

TEST_P(ReliabilityTest, EveryAnsweredUploadSurvivesSigkill) {
  auto who = api->NewIdentity();
  ASSERT_TRUE(who);
  constexpr int kWriters = 4;
  constexpr int kPerWriter = 60;
  constexpr int kKillAfter = 80;
  std::atomic<int> answered{0};
  std::mutex mutex;
  std::set<std::string> stored;
  int port = server->port();
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      Api client(port);
      for (int i = 0; i < kPerWriter; ++i) {
        // Ids stay distinct between writers while kPerWriter is below 1000: writer 2 starts at
        // 2001.
        std::string id = LevelId(w * 1000 + i + 1);
        auto res = client.Upload(*who, UploadBody(LevelRecord(id), who->id));
        if (!res) return;  // the server is gone
        if (res->status == 200) {
          std::lock_guard lock(mutex);
          // The id goes in before the count rises, so once the main thread reads 80 the set holds
          // at least 80 ids.
          stored.insert(id);
          ++answered;
        }
      }
    });
  }
  while (answered.load() < kKillAfter && server->alive()) std::this_thread::yield();
  int status = server->Signal(SIGKILL);
  // After the join no writer touches the set, so it is read without the lock.
  for (auto& t : writers) t.join();
  ASSERT_TRUE(WIFSIGNALED(status)) << "the server was still uploading when killed";
  ASSERT_GE(stored.size(), static_cast<std::size_t>(kKillAfter));

  RestartServer();
  auto listed = api->ListIds("recent");
  std::set<std::string> after(listed.begin(), listed.end());
  // Checked one way only: a level may be stored although the kill swallowed its answer.
  for (const auto& id : stored) EXPECT_TRUE(after.count(id)) << id << " was answered 200 but is gone";
  // The database is usable after the crash.
  EXPECT_EQ(api->Upload(*who, UploadBody(LevelRecord(LevelId(99999)), who->id))->status, 200);
}

SERVER_TEST_BACKENDS(ReliabilityTest);

}  // namespace
}  // namespace srvtest
