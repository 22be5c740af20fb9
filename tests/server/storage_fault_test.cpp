// Storage faults are told, not hidden: a database that cannot be written at start ends the program,
// one lost under a running server fails writes and health, a shared-memory file that turns
// unwritable ends the server with a reason instead of a bus error.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "server_harness.h"

namespace srvtest {
namespace {

namespace fs = std::filesystem;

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
    if (!LockOrMakeReadOnly(File(c.file))) GTEST_SKIP() << "this machine does not let the test make a file unwritable";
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
  if (!Lock(File("levels.db-shm"))) GTEST_SKIP() << "this machine does not let the test make a file unwritable";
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

}  // namespace
}  // namespace srvtest
