#pragma once
// Runs the real tessaly-server binary on loopback with a temporary database and talks to it over HTTP.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/http_test_client.h"

namespace srvtest {

using Json = nlohmann::ordered_json;
using TestHeaders = testhttp::Headers;

enum class Backend { Sqlite, Postgres };

std::string BackendName(const testing::TestParamInfo<Backend>& info);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return _path; }

 private:
  std::filesystem::path _path;
};

// A database of its own for one test: a SQLite file in `dir`, or a new database on the PostgreSQL that
// the ctest fixture started. `skipReason` is set when the backend cannot be had.
struct TestDatabase {
  std::string url;
  std::string skipReason;
  static TestDatabase Make(Backend backend, const TempDir& dir);
};

class ServerProcess {
 public:
  ServerProcess(std::vector<std::string> args, std::filesystem::path workDir);
  ~ServerProcess();

  // Spawns the server and waits until it has written its port file.
  bool Start(std::string* error);
  // Sends `sig` and waits for the process to end; returns its wait status.
  int Signal(int sig);
  bool alive();
  // The wait status once alive() has seen the process end; -1 before.
  int endStatus() const { return _endStatus; }
  int port() const { return _port; }
  std::string log() const;

 private:
  std::vector<std::string> _args;
  std::filesystem::path _dir;
  pid_t _pid = -1;
  int _port = 0;
  int _endStatus = -1;
};

// A file's bytes ("" when it cannot be read), and a file written whole, its folders made first.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// Runs tessaly-server with `args` to its end (stopping it after 15 s: -2); returns the exit code and
// fills `output` with what it wrote.
int RunServerToEnd(const std::vector<std::string>& args, std::string* output);

struct Identity {
  std::string id;
  std::string token;
};

struct ListedItem {
  Json raw;             // the item as sent
  Json record;          // creationData.S read as JSON
  long long numFavorites = -1;
  long long createdTimestamp = -1;
  std::string id() const { return record.value("id", ""); }
};

class Api {
 public:
  explicit Api(int port, std::string basePath = "/prod/levels");

  testhttp::Client& http() { return _client; }
  const std::string& base() const { return _base; }

  std::optional<Identity> NewIdentity();
  // POST /identity with `authorization` as the Authorization header (nothing: no header).
  testhttp::Result PostIdentity(const std::optional<std::string>& authorization);
  // The identity a refresh with `who`'s token answers; nothing unless the answer is 200.
  std::optional<Identity> RefreshIdentity(const Identity& who);
  testhttp::Result Upload(const Identity& who, const std::string& body);
  testhttp::Result Delete(const Identity& who, const std::string& levelId);
  testhttp::Result Favorite(const Identity& who, const std::string& userInPath, const std::string& levelId, bool on);
  // `from`, when given, is sent as X-Forwarded-For: the client address a proxy in front would name.
  testhttp::Result Flag(const Identity& who, const std::string& userInPath, const std::string& levelId,
                       const std::string& from = "");
  // "recent" or "popular"; nothing when the answer is not 200 or not a list answer.
  std::optional<std::vector<ListedItem>> List(const std::string& which);
  std::vector<std::string> ListIds(const std::string& which);

 private:
  testhttp::Headers Auth(const Identity& who) const;
  testhttp::Client _client;
  std::string _base;
};

// The level id form with a number in it, for readable tests.
std::string LevelId(int n);
// A valid public level record.
Json LevelRecord(const std::string& id, const std::string& title = "Orbits", int creationType = 1);
std::string UploadBody(const Json& record, const std::string& userId, long long timestamp = 1700000000);

// Starts one server per test; the parameter picks the database.
class ServerTest : public testing::TestWithParam<Backend> {
 protected:
  // Skips the test when its database cannot be had, before the test body would use a server that
  // never started. Fixtures with a SetUp of their own check IsSkipped() after StartServer().
  void SetUp() override;
  // Rate limits are off unless `extraArgs` sets them; later flags win over earlier ones.
  void StartServer(const std::vector<std::string>& extraArgs = {});
  void RestartServer();
  void TearDown() override;

  // Uploads a fresh level owned by `who` and expects 200.
  std::string UploadNew(const Identity& who, int n, const std::string& title = "Orbits");

  TempDir dir;
  TestDatabase db;
  std::vector<std::string> args;
  std::unique_ptr<ServerProcess> server;
  std::unique_ptr<Api> api;
};

// Instantiates a ServerTest-derived suite for both databases.
#define SERVER_TEST_BACKENDS(Suite)                                                                       \
  INSTANTIATE_TEST_SUITE_P(Sqlite, Suite, testing::Values(srvtest::Backend::Sqlite), srvtest::BackendName); \
  INSTANTIATE_TEST_SUITE_P(Postgres, Suite, testing::Values(srvtest::Backend::Postgres), srvtest::BackendName)

#define SERVER_TEST_SQLITE(Suite) \
  INSTANTIATE_TEST_SUITE_P(Sqlite, Suite, testing::Values(srvtest::Backend::Sqlite), srvtest::BackendName)

}  // namespace srvtest
