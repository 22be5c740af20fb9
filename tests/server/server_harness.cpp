/*
 * Runs the real server binary as a child process on a database of its own and talks to it over
 * HTTP. StartServer picks the database and builds the command line; RestartServer then spawns the
 * process, waits for its port to appear in a file and points a new Api at it. The log, the port
 * file and a SQLite database live in the test's temporary folder, and the arguments are kept, so a
 * restart finds the same data. An unavailable PostgreSQL skips the test, while a server that does
 * not start fails it.
 */
#include "server_harness.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

// POSIX leaves this declaration to the program. Spawn passes it on so the child inherits the
// test's environment.
extern char** environ;

namespace srvtest {
namespace fs = std::filesystem;

std::string BackendName(const testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Sqlite ? "sqlite" : "postgres";
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "tessaly-server-test.XXXXXX").string();
  // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy. If
  // it fails, _path stays empty and the destructor removes nothing.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data())) _path = buf.data();
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of a destructor.
  std::error_code ec;
  if (!_path.empty()) fs::remove_all(_path, ec);
}

namespace {

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

pid_t Spawn(const std::vector<std::string>& args, const fs::path& logFile) {
  std::vector<std::string> argv = {TESSALY_SERVER_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  // The pointers refer to the strings in argv, so they are taken only after the last insertion; a
  // later one could move the strings.
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output and error share one log. O_APPEND puts each write at the end, so the two
  // descriptors do not overwrite each other and a restart keeps the earlier run's lines.
  posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns its error instead of setting errno. POSIX also allows a failed exec to
  // appear as a child that exits with 127, which Start would notice as an early end.
  return rc == 0 ? pid : -1;
}

}  // namespace

// A file that cannot be opened reads as an empty string; Make and Start rely on that to detect a
// missing URL or port.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  // The temporary stream is closed at the end of the statement, so the file is complete when the
  // function returns.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Returns either a url or a skipReason, and ServerTest decides by the latter whether to skip.
TestDatabase TestDatabase::Make(Backend backend, const TempDir& dir) {
  TestDatabase db;
  if (backend == Backend::Sqlite) {
    db.url = "sqlite:" + (dir.path() / "levels.db").string();
    return db;
  }
  const char* state = std::getenv("TESSALY_TEST_POSTGRES_STATE");
  if (!state) {
    db.skipReason = "PostgreSQL runs only under ctest, whose fixture starts it (scripts/test-postgres.sh)";
    return db;
  }
  if (fs::exists(fs::path(state) / "skip")) {
    db.skipReason = Trim(ReadFile(fs::path(state) / "skip"));
    return db;
  }
  std::string admin = Trim(ReadFile(fs::path(state) / "url"));
  if (admin.empty()) {
    db.skipReason = "the PostgreSQL fixture left no connection URL";
    return db;
  }
  static std::atomic<int> counter{0};
  std::mt19937_64 rng(std::random_device{}());
  // The process id keeps parallel test programs apart, the counter separates databases within one
  // program, and the random part guards against leftovers from an earlier process with the same
  // id. Only lower-case letters, digits and underscores occur, so the name needs no quoting in
  // SQL.
  std::string name = "t_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" + std::to_string(rng() % 1000000);
  PGconn* conn = PQconnectdb(admin.c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    db.skipReason = std::string("cannot reach the PostgreSQL fixture: ") + PQerrorMessage(conn);
    // A connection object must be released even when connecting failed, and only after its error
    // message has been copied.
    PQfinish(conn);
    return db;
  }
  PGresult* res = PQexec(conn, ("CREATE DATABASE " + name).c_str());
  bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
  std::string error = PQresultErrorMessage(res);
  PQclear(res);
  PQfinish(conn);
  if (!ok) {
    db.skipReason = "cannot create a test database: " + error;
    return db;
  }
  // Swaps the last part of the URL for the new name: one ending in /postgres then ends in
  // /t_812_0_4711. The fixture's URL must therefore end with the database name.
  db.url = admin.substr(0, admin.rfind('/') + 1) + name;
  return db;
}

ServerProcess::ServerProcess(std::vector<std::string> args, fs::path workDir)
    : _args(std::move(args)), _dir(std::move(workDir)) {}

ServerProcess::~ServerProcess() {
  // Signal also waits for the end, so no child outlives its object.
  if (_pid > 0) Signal(SIGTERM);
}

bool ServerProcess::Start(std::string* error) {
  fs::path portFile = _dir / "port";
  std::error_code ec;
  // Without this, a restart in the same folder would read the previous server's port at once and
  // take the new one for ready.
  fs::remove(portFile, ec);
  // A copy, so that a second Start does not add --port-file twice.
  std::vector<std::string> args = _args;
  args.push_back("--port-file");
  args.push_back(portFile.string());
  _pid = Spawn(args, _dir / "server.log");
  if (_pid <= 0) {
    *error = "cannot start " TESSALY_SERVER_BINARY;
    return false;
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(portFile)) {
      // The file may exist before the number is in it; an empty file gives 0 and the loop goes on.
      _port = std::atoi(ReadFile(portFile).c_str());
      if (_port > 0) return true;
    }
    int status = 0;
    // Notices a server that ended at once, instead of waiting out the 20 s. The child is reaped
    // here, so its id must not be used again.
    if (waitpid(_pid, &status, WNOHANG) == _pid) {
      _pid = -1;
      *error = "tessaly-server ended at start:\n" + log();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  *error = "tessaly-server did not report its port:\n" + log();
  // The process is still running and _pid is kept, so the destructor stops it.
  return false;
}

// Returns the raw wait status, to be read with WIFSIGNALED and the like, or -1 when there is no
// child left. After 1000 polls of 5 ms, about 5 s, it falls back to SIGKILL, and the status then
// shows that signal.
int ServerProcess::Signal(int sig) {
  if (_pid <= 0) return -1;
  kill(_pid, sig);
  int status = 0;
  for (int i = 0; i < 1000; ++i) {
    if (waitpid(_pid, &status, WNOHANG) == _pid) {
      _pid = -1;
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(_pid, SIGKILL);
  waitpid(_pid, &status, 0);
  _pid = -1;
  return status;
}

bool ServerProcess::alive() {
  if (_pid <= 0) return false;
  int status = 0;
  // A successful wait reaps the child and its status cannot be fetched twice, so it is saved in
  // _endStatus; a later Signal returns -1.
  if (waitpid(_pid, &status, WNOHANG) == _pid) {
    _pid = -1;
    _endStatus = status;
    return false;
  }
  return true;
}

std::string ServerProcess::log() const { return ReadFile(_dir / "server.log"); }

// Returns the exit code, -1 when the program could not be started or was ended by a signal, and -2
// when it had to be stopped after 15 s. The output may be null.
int RunServerToEnd(const std::vector<std::string>& args, std::string* output) {
  TempDir dir;
  fs::path logFile = dir.path() / "out.log";
  pid_t pid = Spawn(args, logFile);
  if (pid <= 0) return -1;
  // A program that was expected to end but went on serving is stopped, so the test fails instead of hanging.
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      if (output) *output = ReadFile(logFile) + "\n(still running after 15 s; stopped)";
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (output) *output = ReadFile(logFile);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Api::Api(int port, std::string basePath) : _client("127.0.0.1", port), _base(std::move(basePath)) {
  _client.setTimeout(std::chrono::seconds(10));
}

testhttp::Headers Api::Auth(const Identity& who) const { return {{"Authorization", "Bearer " + who.token}}; }

std::optional<Identity> Api::NewIdentity() {
  auto res = _client.Post("/identity", "", "application/json; charset=UTF-8");
  if (!res || res->status != 200) return std::nullopt;
  // With exceptions turned off, malformed JSON gives a discarded value, which is_object then
  // rejects.
  Json body = Json::parse(res->body, nullptr, false);
  if (!body.is_object() || !body.contains("identityId") || !body.contains("token")) return std::nullopt;
  return Identity{body["identityId"].get<std::string>(), body["token"].get<std::string>()};
}

// Sends the header value exactly as given, and no header at all for nullopt.
testhttp::Result Api::PostIdentity(const std::optional<std::string>& authorization) {
  testhttp::Headers headers;
  if (authorization) headers.emplace_back("Authorization", *authorization);
  return _client.Post("/identity", headers, "", "application/json; charset=UTF-8");
}

std::optional<Identity> Api::RefreshIdentity(const Identity& who) {
  auto res = PostIdentity("Bearer " + who.token);
  if (!res || res->status != 200) return std::nullopt;
  Json body = Json::parse(res->body, nullptr, false);
  if (!body.is_object() || !body.contains("identityId") || !body.contains("token")) return std::nullopt;
  return Identity{body["identityId"].get<std::string>(), body["token"].get<std::string>()};
}

testhttp::Result Api::Upload(const Identity& who, const std::string& body) {
  return _client.Post(_base.c_str(), Auth(who), body, "application/json; charset=UTF-8");
}

testhttp::Result Api::Delete(const Identity& who, const std::string& levelId) {
  return _client.Delete((_base + "/" + levelId).c_str(), Auth(who));
}

// The token comes from who and the path from user, so a test can let the two disagree.
testhttp::Result Api::Favorite(const Identity& who, const std::string& user, const std::string& levelId, bool on) {
  std::string path = _base + "/favorite/" + user + "/" + levelId;
  return on ? _client.Post(path.c_str(), Auth(who), "", "application/json; charset=UTF-8")
            : _client.Delete(path.c_str(), Auth(who));
}

testhttp::Result Api::Flag(const Identity& who, const std::string& user, const std::string& levelId,
                          const std::string& from) {
  testhttp::Headers headers = Auth(who);
  if (!from.empty()) headers.emplace_back("X-Forwarded-For", from);
  return _client.Post((_base + "/flag/" + user + "/" + levelId).c_str(), headers, "", "application/json; charset=UTF-8");
}

// Gives nullopt when the listing failed and an empty vector when it held no items; ListIds turns
// both into an empty list.
std::optional<std::vector<ListedItem>> Api::List(const std::string& which) {
  auto res = _client.Get((_base + "/" + which).c_str());
  if (!res || res->status != 200) return std::nullopt;
  Json body = Json::parse(res->body, nullptr, false);
  if (!body.is_object() || !body.contains("Items") || !body["Items"].is_array()) return std::nullopt;
  std::vector<ListedItem> items;
  for (const auto& raw : body["Items"]) {
    ListedItem item;
    item.raw = raw;
    // The record arrives as JSON text inside a JSON string, so it is parsed a second time. Numbers
    // arrive as strings too, hence stoll.
    item.record = Json::parse(raw["creationData"]["S"].get<std::string>(), nullptr, false);
    item.numFavorites = std::stoll(raw["numFavorites"]["N"].get<std::string>());
    item.createdTimestamp = std::stoll(raw["createdTimestamp"]["N"].get<std::string>());
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<std::string> Api::ListIds(const std::string& which) {
  std::vector<std::string> ids;
  if (auto items = List(which))
    for (const auto& item : *items) ids.push_back(item.id());
  return ids;
}

std::string LevelId(int n) {
  char buf[40];
  // The number appears in hex at both ends: 10 gives 0000000a-0000-4000-8000-00000000000a. That is
  // 36 characters plus the terminator, which fits the 40 bytes.
  std::snprintf(buf, sizeof buf, "%08x-0000-4000-8000-%012x", static_cast<unsigned>(n), static_cast<unsigned>(n));
  return buf;
}

Json LevelRecord(const std::string& id, const std::string& title, int creationType) {
  Json body = {{"type", 1},           {"position", {{"x", 1.5}, {"y", -2}}},
               {"velocity", {{"x", 0}, {"y", 0}}}, {"dynamic", false},
               {"effect", 3},         {"absorbing", true},
               {"isZone", false},     {"mass", 10},
               {"color", {{"r", 1}, {"g", 0}, {"b", 0}, {"a", 1}}},
               {"radius", 0.25},      {"goal", 2},
               {"fixedOrientation", false}};
  Json record;
  record["id"] = id;
  record["creationType"] = creationType;
  record["visibility"] = 2;
  record["title"] = title;
  record["description"] = "Two planets round one hole";
  record["username"] = "ann";
  record["universe"] = {{"bodies", Json::array({body})},
                        {"boundary", {{"radius", 0}}},
                        {"holdToChangeSize", false},
                        {"collisionsDisabled", false}};
  // A copy of the one body in the universe, differing only in its type.
  Json tmpl = body;
  tmpl["type"] = 0;
  record["bodyTemplate"] = tmpl;
  return record;
}

std::string UploadBody(const Json& record, const std::string& userId, long long timestamp) {
  Json body;
  // The record goes up as a nested object, although List gets it back as a string.
  body["creationData"] = record;
  body["userId"] = userId;
  body["timestamp"] = timestamp;
  return body.dump();
}

void ServerTest::SetUp() {
  db = TestDatabase::Make(GetParam(), dir);
  if (!db.skipReason.empty()) GTEST_SKIP() << db.skipReason;
}

void ServerTest::StartServer(const std::vector<std::string>& extraArgs) {
  // A subclass with its own SetUp, such as ReliabilityTest, has not run the one above, so the
  // database is made here if there is none yet.
  if (db.url.empty()) db = TestDatabase::Make(GetParam(), dir);
  if (!db.skipReason.empty()) GTEST_SKIP() << db.skipReason;
  // Port 0 lets the system choose a free port, which is why Start has to read it from a file.
  args = {"--port", "0", "--db", db.url};
  for (const char* kind : {"upload", "upload-address", "favorite", "favorite-address", "flag", "flag-address",
                           "identity-address"}) {
    args.push_back(std::string("--rate-") + kind);
    args.push_back("off");
  }
  // The test's own options come after the "off" values, and the rate limit tests depend on the
  // later value winning.
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  RestartServer();
}

void ServerTest::RestartServer() {
  api.reset();
  // The assignment destroys the old ServerProcess, which stops its server and waits for it, before
  // Start launches the next one on the same database and port file.
  server = std::make_unique<ServerProcess>(args, dir.path());
  std::string error;
  ASSERT_TRUE(server->Start(&error)) << error;
  api = std::make_unique<Api>(server->port());
}

void ServerTest::TearDown() {
  // The server is null when the test was skipped before one was started.
  if (server && HasFailure()) std::cerr << "--- server log ---\n" << server->log();
  api.reset();
  server.reset();
}

std::string ServerTest::UploadNew(const Identity& who, int n, const std::string& title) {
  std::string id = LevelId(n);
  auto res = api->Upload(who, UploadBody(LevelRecord(id, title), who.id));
  // EXPECT, because ASSERT cannot be used in a function that returns a value; the id is returned
  // even if the upload failed.
  EXPECT_TRUE(res && res->status == 200) << (res ? res->body : res.error());
  return id;
}

}  // namespace srvtest
