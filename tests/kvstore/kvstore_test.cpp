/*
 * Runs the key-value store and the choice of the data folder against real files, environment
 * variables and processes. Tests that need a working store get one opened in a temporary folder
 * that is deleted afterwards, while the failure tests open their own on missing, empty or damaged
 * paths. The durability test forks a writer, kills it in the middle of its work and compares what
 * the file holds with what the writer reported through a pipe. The commit listener, the
 * environment and the working directory belong to the whole process, so a test that changes one of
 * them puts it back.
 */
#include "engine/kvstore.h"
#include "engine/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>

namespace fs = std::filesystem;
using eng::KeyValueStore;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

namespace {

// Owns a directory for the life of one test. If it cannot be created, path stays empty, the test
// is marked failed and the destructor has nothing to delete.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "tessaly-kv-XXXXXX").string();
    // mkdtemp replaces the X characters in the string itself, so it needs a writable buffer, and
    // `pattern` holds the real name afterwards.
    if (mkdtemp(pattern.data())) path = pattern;
    EXPECT_FALSE(path.empty()) << "cannot create a temporary folder";
  }
  ~TempFolder() {
    // With an error_code, remove_all reports trouble instead of throwing, which in a destructor
    // would end the process.
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  fs::path path;
};

// Binary mode keeps the bytes as they are on disk, which the comparison of damaged files relies
// on. A file that cannot be opened reads as empty.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class KeyValueStoreTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(store.Open(file())) << file(); }
  std::string file() const { return (_folder.path / "tessaly.db").string(); }

  // The folder is declared before the store, so it is destroyed after it: the store goes first,
  // then its files are deleted.
  TempFolder _folder;
  KeyValueStore store;
};

TEST_F(KeyValueStoreTest, ValuesRoundTripAndOverwrite) {
  EXPECT_EQ(store.Get("DataManager", "MaxLevelUnlocked"), std::nullopt);
  ASSERT_TRUE(store.Set("DataManager", "MaxLevelUnlocked", "3"));
  EXPECT_EQ(store.Get("DataManager", "MaxLevelUnlocked"), "3");
  ASSERT_TRUE(store.Set("DataManager", "MaxLevelUnlocked", "12"));
  EXPECT_EQ(store.Get("DataManager", "MaxLevelUnlocked"), "12");
  // Writing the key twice must leave one entry, not two.
  EXPECT_THAT(store.Keys("DataManager"), ElementsAre("MaxLevelUnlocked"));
}

// Where files live in memory until copied out (the browser), the copy follows each committed write,
// and only those: a write that failed has nothing to keep, and reads change nothing.
std::vector<std::string> g_commits;
// The listener receives nothing but the path, so what it hears has to go into a global.
void RecordCommit(const std::string& path) { g_commits.push_back(path); }

TEST_F(KeyValueStoreTest, TheCommitListenerHearsEveryCommittedWriteAndNothingElse) {
  // The global outlives a test, so entries from an earlier run in the same process are dropped
  // first.
  g_commits.clear();
  KeyValueStore::SetCommitListener(RecordCommit);
  ASSERT_TRUE(store.Set("DataManager", "MaxLevelUnlocked", "1"));
  EXPECT_EQ(store.Get("DataManager", "MaxLevelUnlocked"), "1");
  (void)store.Keys("DataManager");
  ASSERT_TRUE(store.Remove("DataManager", "MaxLevelUnlocked"));
  ASSERT_TRUE(store.Clear("DataManager"));
  // Three entries for Set, Remove and Clear, in that order; the Get and Keys calls in between
  // added none.
  EXPECT_THAT(g_commits, ElementsAre(file(), file(), file()));
  store.Close();
  EXPECT_FALSE(store.Set("DataManager", "MaxLevelUnlocked", "2"));
  EXPECT_EQ(g_commits.size(), 3u);
  // The listener is set on the class and not on one store, so it would stay for later tests. After
  // this, even a successful write must leave the count at 3.
  KeyValueStore::SetCommitListener(nullptr);
  ASSERT_TRUE(store.Open(file()));
  ASSERT_TRUE(store.Set("DataManager", "MaxLevelUnlocked", "3"));
  EXPECT_EQ(g_commits.size(), 3u);
}

TEST_F(KeyValueStoreTest, DatasetsAreSeparate) {
  ASSERT_TRUE(store.Set("DataManager", "Id", "device"));
  ASSERT_TRUE(store.Set("User", "Id", "cloud"));
  ASSERT_TRUE(store.Set("User", "Favorites", "[]"));
  EXPECT_EQ(store.Get("DataManager", "Id"), "device");
  EXPECT_EQ(store.Get("User", "Id"), "cloud");
  EXPECT_EQ(store.Get("DataManager", "Favorites"), std::nullopt);
  EXPECT_THAT(store.Keys("DataManager"), ElementsAre("Id"));
  // Favorites was written after Id but is expected first, because ElementsAre checks order: keys
  // come back sorted, not in order of writing.
  EXPECT_THAT(store.Keys("User"), ElementsAre("Favorites", "Id"));
  EXPECT_THAT(store.Keys("Nobody"), IsEmpty());
}

TEST_F(KeyValueStoreTest, AwkwardKeysAndValuesSurviveUnchanged) {
  // The zero byte is appended as a character, since a plain literal converted to a string would
  // end there.
  const std::string nul = std::string("before") + '\0' + "after";
  struct Case { std::string dataset; std::string key; std::string value; };
  const Case cases[] = {
      {"DataManager", "Grüße", "Ünïcødé ✓ 🌍 日本語"},
      {"DataManager", "it's \"quoted\"", "'single' and \"double\" and `back`"},
      {"DataManager", "'); DROP TABLE entries; --", "x'); DELETE FROM entries; --"},
      {"DataManager", "%", "_"},
      {"DataManager", "", ""},
      {"DataManager", nul, nul},
      {"' OR '1'='1", "k", "dataset names are bound too"},
      {"DataManager", "big", std::string(1 << 20, 'b')},
  };
  // Everything is written before anything is read, so an entry that harmed another would be
  // noticed below.
  for (const auto& c : cases) ASSERT_TRUE(store.Set(c.dataset, c.key, c.value)) << c.key;
  for (const auto& c : cases) {
    auto got = store.Get(c.dataset, c.key);
    ASSERT_TRUE(got) << c.key;
    EXPECT_EQ(*got, c.value) << c.key;
  }
  EXPECT_THAT(store.Keys("DataManager"),
              UnorderedElementsAre("Grüße", "it's \"quoted\"", "'); DROP TABLE entries; --", "%", "", nul, "big"));
  EXPECT_THAT(store.Keys("' OR '1'='1"), ElementsAre("k"));
  // Wildcards in a key must not match other keys.
  ASSERT_TRUE(store.Remove("DataManager", "%"));
  // Seven keys less one. If % acted as a wildcard, the other keys would have gone with it.
  EXPECT_EQ(store.Keys("DataManager").size(), 6u);
}

TEST_F(KeyValueStoreTest, RemoveAndClearTouchOnlyWhatTheyName) {
  // Both datasets get the same keys, so a removal that ignored the dataset would show up in User.
  for (const char* key : {"a", "b", "c"}) {
    ASSERT_TRUE(store.Set("DataManager", key, key));
    ASSERT_TRUE(store.Set("User", key, key));
  }
  EXPECT_TRUE(store.Remove("DataManager", "b"));
  EXPECT_TRUE(store.Remove("DataManager", "b"));  // already gone is still success
  EXPECT_EQ(store.Get("DataManager", "b"), std::nullopt);
  EXPECT_THAT(store.Keys("DataManager"), ElementsAre("a", "c"));
  EXPECT_TRUE(store.Clear("DataManager"));
  EXPECT_THAT(store.Keys("DataManager"), IsEmpty());
  EXPECT_THAT(store.Keys("User"), ElementsAre("a", "b", "c"));
}

TEST_F(KeyValueStoreTest, ReopenedStoreSeesTheData) {
  ASSERT_TRUE(store.Set("DataManager", "LevelIds", "[1,2,3]"));
  ASSERT_TRUE(store.Set("User", "Name", "Ada"));
  {
    // A second connection while the first is still open reads committed writes from the log.
    KeyValueStore other;
    ASSERT_TRUE(other.Open(file()));
    EXPECT_EQ(other.Get("DataManager", "LevelIds"), "[1,2,3]");
  }
  // Closing first means that the values read below come from the file and not from the open
  // connection.
  store.Close();
  EXPECT_FALSE(store.isOpen());
  KeyValueStore reopened;
  ASSERT_TRUE(reopened.Open(file()));
  EXPECT_EQ(reopened.Get("DataManager", "LevelIds"), "[1,2,3]");
  EXPECT_EQ(reopened.Get("User", "Name"), "Ada");
}

TEST(KeyValueStoreFailures, ClosedStoreReportsFailure) {
  KeyValueStore store;
  eng::LogCapture log;
  EXPECT_FALSE(store.Set("DataManager", "k", "v"));
  EXPECT_EQ(store.Get("DataManager", "k"), std::nullopt);
  EXPECT_FALSE(store.Remove("DataManager", "k"));
  EXPECT_FALSE(store.Clear("DataManager"));
  EXPECT_THAT(store.Keys("DataManager"), IsEmpty());
  // One message for each of the five calls above, including the reads, whose empty results alone
  // would look like missing data.
  EXPECT_EQ(log.Count("the store is not open"), 5);

  TempFolder folder;
  // Open does not create missing parent folders, and an empty path is refused as well.
  EXPECT_FALSE(store.Open((folder.path / "missing" / "tessaly.db").string()));
  EXPECT_FALSE(store.Open(""));
  EXPECT_FALSE(store.isOpen());
}

// Builds a real store with enough rows to span many pages and returns its bytes.
std::string ValidStoreBytes(const fs::path& file) {
  {
    // The inner scope ends the store before the file is read, so the bytes are taken when no
    // connection is open.
    KeyValueStore store;
    EXPECT_TRUE(store.Open(file.string()));
    // 200 values of 300 bytes come to at least 60000 bytes, well past offset 12288, where the page
    // damage below cuts the file; substr would throw on a shorter one.
    for (int i = 0; i < 200; ++i) store.Set("DataManager", "key" + std::to_string(i), std::string(300, 'v'));
  }
  return ReadFile(file);
}

TEST(KeyValueStoreFailures, DamagedFilesAreRefusedAndLeftAsTheyAre) {
  // A fixed seed gives the same garbage in each run, so a failure can be repeated.
  std::mt19937 random(7);
  auto garbage = [&](std::size_t n) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xff);
    return bytes;
  };
  struct Case { const char* name; std::function<std::string(const std::string& valid)> damage; };
  // The last two cases keep part of a valid store. One keeps the first 4096 bytes and replaces the
  // rest; the other replaces bytes 8192 to 12287 and keeps both sides, so the length is unchanged
  // and the beginning looks right.
  const Case cases[] = {
      {"garbage", [&](const std::string&) { return garbage(20000); }},
      {"text", [](const std::string&) { return std::string("{\"MaxLevelUnlocked\": 3}\n"); }},
      {"garbage pages after a valid header",
       [&](const std::string& valid) { return valid.substr(0, 4096) + garbage(valid.size() - 4096); }},
      {"one page overwritten",
       [&](const std::string& valid) { return valid.substr(0, 8192) + garbage(4096) + valid.substr(12288); }},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    fs::path file = folder.path / "tessaly.db";
    std::string damaged = c.damage(ValidStoreBytes(file));
    WriteFile(file, damaged);
    // The capture starts after the valid store was built, so its lines come from the attempts on
    // the damaged file.
    eng::LogCapture log;
    KeyValueStore store;
    EXPECT_FALSE(store.Open(file.string())) << c.name;
    EXPECT_FALSE(store.isOpen()) << c.name;
    ASSERT_FALSE(log.lines().empty()) << c.name;
    EXPECT_EQ(log.lines().back().level, eng::LogLevel::Error) << c.name;
    EXPECT_THAT(log.lines().back().text, testing::HasSubstr(file.string())) << c.name;
    EXPECT_EQ(store.Get("DataManager", "key1"), std::nullopt) << c.name;
    EXPECT_FALSE(store.Set("DataManager", "key1", "v")) << c.name;
    // Refusing is not enough: the file must be byte for byte the same, so that whatever can still
    // be recovered from it is not lost.
    EXPECT_EQ(ReadFile(file), damaged) << c.name << ": the damaged file was changed";
  }
}

// The value the writer stores under key i: long enough that some span several pages, and every
// byte depends on i, so a torn or mixed write cannot pass for a good one.
std::string ValueFor(std::uint32_t i) {
  std::string piece = std::to_string(i) + ":";
  // Lengths range from 200 to 12199: key 0 gives 200, key 1 gives 8119, key 2 gives 200 + 15838 %
  // 12000 = 4038. The product is unsigned, so it wraps for large keys without harm.
  std::size_t length = 200 + (i * 7919u) % 12000u;
  std::string value;
  // The loop adds whole pieces and may run past `length` by less than one piece, which the reserve
  // allows for.
  value.reserve(length + piece.size());
  while (value.size() < length) value += piece;
  return value;
}

// One run: a child writes until it is killed; returns the last index it reported, or -1.
long KillWriterAndCheck(const fs::path& file, std::chrono::milliseconds delay) {
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "pipe failed";
    return -1;
  }
  pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    return -1;
  }
  if (child == 0) {
    close(fds[0]);
    KeyValueStore store;
    // The child leaves through _exit so that it does not run the test program's exit handlers or
    // flush its copied buffers. The codes 2, 3 and 4 tell which step failed and appear in the
    // parent's message.
    if (!store.Open(file.string())) _exit(2);
    for (std::uint32_t i = 0; i < 10000000; ++i) {
      if (!store.Set("stream", std::to_string(i), ValueFor(i))) _exit(3);
      if (!store.Set("latest", "value", ValueFor(i))) _exit(3);
      // The index is sent after both writes have returned, so an index in the pipe is a promise
      // that its data is stored. Four bytes are written to a pipe in one piece, so a kill cannot
      // split them.
      if (write(fds[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) _exit(4);
    }
    _exit(0);
  }
  // The parent gives up its copy of the writing end; otherwise the last reads would wait forever,
  // since the pipe would never report its end.
  close(fds[1]);

  // Read while the child writes so that it never blocks on a full pipe, then kill it wherever it is.
  std::string reported;
  char buffer[4096];
  auto killAt = std::chrono::steady_clock::now() + delay;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(killAt - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fds[0], POLLIN, 0};
    // The timeout is the time left until the kill, so a silent child cannot delay it.
    if (poll(&p, 1, static_cast<int>(left.count())) > 0) {
      ssize_t n = read(fds[0], buffer, sizeof buffer);
      // End of file here means that the child stopped early. The status check below then reports
      // it.
      if (n <= 0) break;
      reported.append(buffer, static_cast<std::size_t>(n));
    }
  }
  kill(child, SIGKILL);
  int status = 0;
  // A signal may interrupt the wait, which is then simply repeated.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // Indices sent just before the kill are still in the pipe. Leaving them there would set `last`
  // too low and make good data look like values never reached.
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) reported.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << "the writer ended on its own, exit code " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);

  // Four bytes per index, counted from 0: 40 bytes mean ten indices, so the last is 9. No bytes
  // give -1.
  long last = static_cast<long>(reported.size() / sizeof(std::uint32_t)) - 1;
  KeyValueStore store;
  if (!store.Open(file.string())) {
    ADD_FAILURE() << "the store cannot be opened after the writer was killed";
    return last;
  }
  // Every write that returned is there and whole; the one in flight is either whole or absent.
  std::set<long> present;
  for (const std::string& key : store.Keys("stream")) {
    long i = std::stol(key);
    present.insert(i);
    // Index last + 1 may be present, because the kill can fall after its write and before its
    // report.
    EXPECT_LE(i, last + 1) << "a value the writer never reached";
    EXPECT_EQ(store.Get("stream", key), ValueFor(static_cast<std::uint32_t>(i))) << "key " << i << " is damaged";
  }
  // Gaps are counted and reported once with the first of them, since a lost tail could otherwise
  // print thousands of failures.
  long lost = 0;
  long firstLost = -1;
  for (long i = 0; i <= last; ++i) {
    if (present.count(i)) continue;
    if (firstLost < 0) firstLost = i;
    ++lost;
  }
  EXPECT_EQ(lost, 0) << "returned writes were lost, the first is " << firstLost << " of 0.." << last;
  auto latest = store.Get("latest", "value");
  EXPECT_TRUE(latest || last < 0) << "returned overwrite was lost";
  if (latest) {
    // The writer stores an index under `stream` before it overwrites `latest`, so a value of last
    // + 1 is accepted here if its stream entry exists too.
    bool newest = *latest == ValueFor(static_cast<std::uint32_t>(last + 1)) && present.count(last + 1);
    EXPECT_TRUE((last >= 0 && *latest == ValueFor(static_cast<std::uint32_t>(last))) || newest)
        << "the overwritten value is neither the last returned one nor the one in flight";
  }
  return last;
}

TEST(KeyValueStoreDurability, KilledWriterLosesNoReturnedWrite) {
  // The seed differs from run to run, so the kills land at different points over time; the trace
  // prints the delay used.
  std::random_device seed;
  std::mt19937 random(seed());
  long totalReported = 0;
  for (int base : {15, 40, 70, 110, 160, 220}) {
    TempFolder folder;
    // Adds 0 to 24 ms, so the first run is killed after 15 to 39 ms and the last after 220 to 244
    // ms.
    auto delay = std::chrono::milliseconds(base + static_cast<int>(random() % 25));
    SCOPED_TRACE("kill after " + std::to_string(delay.count()) + " ms");
    long last = KillWriterAndCheck(folder.path / "tessaly.db", delay);
    // `last` is an index, so one more is the count; a run without reports returns -1 and adds 0.
    totalReported += last + 1;
    if (HasFatalFailure()) return;
  }
  // Without any returned writes the runs above would have checked nothing.
  EXPECT_GT(totalReported, 0);
}

// Keeps the variables that choose the data folder and restores them afterwards.
class DataFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // An optional keeps an unset variable apart from an empty one, so that TearDown can restore
      // either.
      _saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < std::size(kNames); ++i) {
      if (_saved[i]) {
        setenv(kNames[i], _saved[i]->c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }
  static void Set(const char* name, const fs::path& value) { setenv(name, value.c_str(), 1); }

  // _saved is filled in this order and read back by the same index.
  static constexpr const char* kNames[] = {"TESSALY_DATA_DIR", "XDG_DATA_HOME", "HOME"};
  std::vector<std::optional<std::string>> _saved;
  TempFolder temp;
};

TEST_F(DataFolderTest, ChoosesFlagThenVariableThenUserFolder) {
  const fs::path root = temp.path;
  struct Case {
    const char* name;
    std::optional<std::string> flag;
    std::optional<fs::path> dataDir, xdg, home;
    fs::path expected;
  };
  const Case cases[] = {
      {"flag wins", (root / "flag" / "nested").string(), root / "env", root / "xdg", root / "home",
       root / "flag" / "nested"},
      {"empty flag is ignored", std::string(), root / "env", root / "xdg", root / "home", root / "env"},
      {"variable", std::nullopt, root / "env", root / "xdg", root / "home", root / "env"},
      {"xdg", std::nullopt, std::nullopt, root / "xdg", root / "home", root / "xdg" / "tessaly"},
      {"relative xdg is ignored", std::nullopt, std::nullopt, fs::path("rel"), root / "home",
       root / "home" / ".local" / "share" / "tessaly"},
      {"home", std::nullopt, std::nullopt, std::nullopt, root / "home", root / "home" / ".local" / "share" / "tessaly"},
  };
  for (const auto& c : cases) {
    // Values from the previous case would otherwise remain. HOME needs no reset because each case
    // supplies it, and the dereference below depends on that.
    unsetenv("TESSALY_DATA_DIR");
    unsetenv("XDG_DATA_HOME");
    if (c.dataDir) Set("TESSALY_DATA_DIR", *c.dataDir);
    if (c.xdg) Set("XDG_DATA_HOME", *c.xdg);
    Set("HOME", *c.home);
    std::string got = eng::DataFolder::Resolve(c.flag);
    EXPECT_EQ(got, c.expected.string()) << c.name;
    // Resolve also has to create the folder: for the first case neither `flag` nor `nested` exists
    // beforehand.
    EXPECT_TRUE(fs::is_directory(c.expected)) << c.name;
  }
}

TEST_F(DataFolderTest, RelativeFlagBecomesAbsolute) {
  fs::path before = fs::current_path();
  fs::current_path(temp.path);
  std::string got = eng::DataFolder::Resolve(std::string("data/"));
  // The working directory is restored before the checks, so a failure cannot leave later tests in
  // a deleted folder.
  fs::current_path(before);
  // The result is absolute and has lost the trailing slash of `data/`.
  EXPECT_EQ(got, (temp.path / "data").string());
  EXPECT_TRUE(fs::is_directory(temp.path / "data"));
}

TEST_F(DataFolderTest, AFileInTheWayIsAnError) {
  WriteFile(temp.path / "occupied", "not a folder");
  eng::LogCapture log;
  EXPECT_EQ(eng::DataFolder::Resolve((temp.path / "occupied").string()), "");
  // Here the file stands where a parent folder would be needed, so creating the path fails one
  // level higher. Both attempts return an empty string, log one message each and leave the file's
  // content alone.
  EXPECT_EQ(eng::DataFolder::Resolve((temp.path / "occupied" / "below").string()), "");
  EXPECT_EQ(log.Count("Data folder"), 2);
  EXPECT_EQ(ReadFile(temp.path / "occupied"), "not a folder");
}

}  // namespace
