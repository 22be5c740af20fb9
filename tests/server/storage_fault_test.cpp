// Storage faults are told, not hidden: a database that cannot be written at start ends the program,
// one lost under a running server fails writes and health, a shared-memory file that turns
// unwritable ends the server with a reason instead of a bus error, and a PostgreSQL server that goes
// down is the service's outage (503), used again as soon as it is back.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <thread>

#include "server_harness.h"

namespace srvtest {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCannotLock =
    "the file's immutable attribute cannot be set here (it takes root, or CAP_LINUX_IMMUTABLE, and a file "
    "system that has the attribute)";

class StorageFaultTest : public ServerTest {
 protected:
  void TearDown() override {
    ServerTest::TearDown();
    for (const auto& p : _locked) SetImmutable(p, false);
    for (const auto& p : _readOnly) fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
  }

  fs::path File(const char* name) const { return dir.path() / name; }

  // Makes a file unwritable even for root (the immutable attribute); false when this machine does
  // not allow it, and the test then skips.
  bool Lock(const fs::path& p) {
    if (!SetImmutable(p, true)) return false;
    _locked.insert(p);
    return true;
  }
  // At start a read-only mode does as well, for a user that is not root (root writes anyway).
  bool LockOrMakeReadOnly(const fs::path& p) {
    if (Lock(p)) return true;
    if (geteuid() == 0) return false;
    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    _readOnly.insert(p);
    return true;
  }

  int Status(const testhttp::Result& r) { return r ? r->status : -1; }
  int Health() { return Status(api->http().Get("/healthz")); }

 private:
  static bool SetImmutable(const fs::path& p, bool on) {
    int fd = open(p.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return ok;
  }
  std::set<fs::path> _locked, _readOnly;
};

TEST_P(StorageFaultTest, ADatabaseLostUnderTheServerFailsWritesAndHealth) {
  enum class Loss { Deleted, Replaced, WalDeleted };
  struct Case {
    const char* what;
    Loss loss;
  };
  const Case cases[] = {
      {"database file deleted", Loss::Deleted},
      {"database file replaced by another", Loss::Replaced},
      {"write-ahead log deleted", Loss::WalDeleted},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* f : {"levels.db", "levels.db-wal", "levels.db-shm", "other.db"}) fs::remove(File(f));
    StartServer();
    auto who = api->NewIdentity();
    ASSERT_TRUE(who);
    std::string kept = UploadNew(*who, 1);
    ASSERT_EQ(Health(), 200);
    switch (c.loss) {
      case Loss::Deleted: fs::remove(File("levels.db")); break;
      case Loss::Replaced:
        fs::copy_file(File("levels.db"), File("other.db"));
        fs::rename(File("other.db"), File("levels.db"));
        break;
      case Loss::WalDeleted: fs::remove(File("levels.db-wal")); break;
    }
    auto upload = api->Upload(*who, UploadBody(LevelRecord(LevelId(2)), who->id));
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->status, 503) << upload->body;
    EXPECT_EQ(Json::parse(upload->body, nullptr, false).value("error", ""), "unavailable");
    EXPECT_EQ(Status(api->Favorite(*who, who->id, kept, true)), 503);
    EXPECT_EQ(Status(api->http().Post("/identity", "", "application/json")), 503);
    EXPECT_EQ(Health(), 503);
    EXPECT_NE(server->log().find("levels.db"), std::string::npos) << "the log names the file";
    server->Signal(SIGTERM);
  }
}

TEST_P(StorageFaultTest, ADatabaseThatCannotBeWrittenAtStartEndsTheProgram) {
  StartServer();
  auto who = api->NewIdentity();
  ASSERT_TRUE(who);
  // Killed, so that the write-ahead log and the shared-memory file stay behind as after a crash.
  server->Signal(SIGKILL);
  struct Case {
    const char* what;
    const char* file;
  };
  const Case cases[] = {
      {"database file", "levels.db"},
      {"shared-memory file", "levels.db-shm"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(fs::exists(File(c.file)));
    if (!LockOrMakeReadOnly(File(c.file))) GTEST_SKIP() << kCannotLock;
    std::string out;
    EXPECT_EQ(RunServerToEnd({"--port", "0", "--db", db.url}, &out), 1) << out;
    EXPECT_NE(out.find("cannot be written"), std::string::npos) << out;
    TearDown();
  }
}

TEST_P(StorageFaultTest, ASharedMemoryFileThatTurnsUnwritableEndsTheServerWithAReason) {
  StartServer();
  auto who = api->NewIdentity();
  ASSERT_TRUE(who);
  UploadNew(*who, 1);
  if (!Lock(File("levels.db-shm"))) GTEST_SKIP() << kCannotLock;
  // The next writes touch the shared memory; none of them may be answered as stored.
  for (int i = 2; i < 20 && server->alive(); ++i) {
    auto r = api->Upload(*who, UploadBody(LevelRecord(LevelId(i)), who->id));
    if (r) {
      EXPECT_NE(r->status, 200) << i;
    }
  }
  if (server->alive()) {
    EXPECT_EQ(Health(), 503) << "still running, so it must say it cannot write";
  }
  // Should a write still reach the mapped file between the check and the write, the bus error that
  // follows ends the server with the reason: the same path as a bus error sent from outside.
  int status = server->alive() ? server->Signal(SIGBUS) : server->endStatus();
  EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_NE(server->log().find("levels.db-shm"), std::string::npos) << server->log();
  EXPECT_NE(server->log().find("bus error"), std::string::npos) << server->log();
}

SERVER_TEST_SQLITE(StorageFaultTest);

// A PostgreSQL server of the test's own (scripts/test-postgres.sh), which the test stops and starts
// again under the running service.
class DatabaseOutageTest : public ServerTest {
 protected:
  void SetUp() override {
    if (Script("start") != 0) GTEST_SKIP() << "scripts/test-postgres.sh start failed";
    if (fs::exists(_state / "skip")) GTEST_SKIP() << ReadText(_state / "skip");
    db.url = ReadText(_state / "url");
    ASSERT_FALSE(db.url.empty());
    StartServer({"--list-cache-ms", "0"});
  }
  void TearDown() override {
    ServerTest::TearDown();
    Script("stop");
  }

  int Script(const char* action) {
    std::string command = std::string(TESSALY_TEST_POSTGRES_SCRIPT) + " " + action + " '" + _state.string() + "' >/dev/null";
    return std::system(command.c_str());
  }
  // The first line of a file the script wrote.
  static std::string ReadText(const fs::path& p) {
    std::string text = ReadFile(p);
    return text.substr(0, text.find('\n'));
  }
  static int Status(const testhttp::Result& r) { return r ? r->status : -1; }
  static std::string Error(const testhttp::Result& r) {
    return r ? Json::parse(r->body, nullptr, false).value("error", "") : r.error();
  }

 private:
  fs::path _state = dir.path() / "postgres";
};

TEST_P(DatabaseOutageTest, ADatabaseServerThatIsDownIsAnOutageUntilItIsBack) {
  auto who = api->NewIdentity();
  ASSERT_TRUE(who);
  std::string before = UploadNew(*who, 1);
  ASSERT_EQ(Status(api->http().Get("/healthz")), 200);

  ASSERT_EQ(Script("pause"), 0);
  struct Case {
    const char* what;
    testhttp::Result result;
  };
  Case cases[] = {
      {"upload", api->Upload(*who, UploadBody(LevelRecord(LevelId(2)), who->id))},
      {"favourite", api->Favorite(*who, who->id, before, true)},
      {"flag", api->Flag(*who, who->id, before)},
      {"delete", api->Delete(*who, before)},
      {"recent list", api->http().Get(api->base() + "/recent")},
      {"new identity", api->http().Post("/identity", "", "application/json")},
      {"health", api->http().Get("/healthz")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Status(c.result), 503) << (c.result ? c.result->body : c.result.error());
    if (std::string(c.what) != "health") {
      EXPECT_EQ(Error(c.result), "unavailable");
    }
  }
  EXPECT_TRUE(server->alive());

  ASSERT_EQ(Script("resume"), 0);
  EXPECT_EQ(Status(api->http().Get("/healthz")), 200);
  std::string after = UploadNew(*who, 3);
  EXPECT_EQ(api->ListIds("recent"), (std::vector<std::string>{after, before}));
}

INSTANTIATE_TEST_SUITE_P(OwnPostgres, DatabaseOutageTest, testing::Values(Backend::Postgres), BackendName);

}  // namespace
}  // namespace srvtest
