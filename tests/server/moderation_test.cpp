// Flags that one person cannot turn into a weapon, and the operator's command for flagged creations.
#include <signal.h>
#include <sqlite3.h>

#include <thread>

#include "server/client_address.h"
#include "server_harness.h"

namespace srvtest {
namespace {

TEST(ClientAddress, ForwardedForIsReadOnlyFromTrustedProxiesAndFromTheRight) {
  auto proxies = srv::AddressRanges::Parse("127.0.0.0/8, ::1, 10.1.0.0/16", nullptr);
  ASSERT_TRUE(proxies);
  struct Case {
    const char* what;
    const char* peer;
    const char* forwardedFor;  // null: no header
    // The switch for using the header at all; it is separate from whether the peer is in the
    // trusted ranges, and both must hold.
    bool trusted;
    const char* expected;
  };
  const Case cases[] = {
      {"no header", "127.0.0.1", nullptr, true, "127.0.0.1"},
      {"one entry from the proxy", "127.0.0.1", "203.0.113.5", true, "203.0.113.5"},
      {"the client's own entries are left of the proxy's", "127.0.0.1", "1.2.3.4, 203.0.113.5", true, "203.0.113.5"},
      {"a chain of trusted proxies is walked", "127.0.0.1", "203.0.113.5, 10.1.2.3", true, "203.0.113.5"},
      {"not a trusted peer", "198.51.100.1", "203.0.113.5", true, "198.51.100.1"},
      {"trust switched off", "127.0.0.1", "203.0.113.5", false, "127.0.0.1"},
      {"garbage entry", "127.0.0.1", "not-an-address", true, "127.0.0.1"},
      {"IPv6 entry", "::1", "2001:db8::7", true, "2001:db8::7"},
      {"empty header", "127.0.0.1", "", true, "127.0.0.1"},
  };
  for (const auto& c : cases) {
    // The local string keeps the pointer valid during the call. A missing header is passed as
    // null, so it stays a different case from an empty one.
    std::string header = c.forwardedFor ? c.forwardedFor : "";
    EXPECT_EQ(srv::ClientAddress(c.peer, c.forwardedFor ? &header : nullptr, c.trusted, *proxies), c.expected) << c.what;
  }
  std::string error;
  // An IPv4 prefix can be at most 32 bits long and an IPv6 prefix at most 128, so /33 and /129 are
  // each one too many.
  for (const char* bad : {"10.0.0.0/33", "nonsense", "::1/129", "1.2.3.4/x"})
    EXPECT_FALSE(srv::AddressRanges::Parse(bad, &error)) << bad;
}

// Addresses are grouped before hashing. An IPv4 address written in mapped IPv6 form hashes like
// the plain one, and IPv6 addresses are compared by their first 64 bits: 2001:db8:1:2::5 shares a
// group with everything under 2001:db8:1:2, while 2001:db8:1:3::5 differs in the fourth block and
// is counted apart.
TEST(ClientAddress, OneSubscriberIsOneAddressGroup) {
  const std::pair<const char*, const char*> same[] = {
      {"198.51.100.7", "::ffff:198.51.100.7"},
      {"2001:db8:1:2::5", "2001:db8:1:2:ffff:ffff:ffff:ffff"},
  };
  const std::pair<const char*, const char*> apart[] = {
      {"198.51.100.7", "198.51.100.8"},
      {"2001:db8:1:2::5", "2001:db8:1:3::5"},
  };
  srv::AddressHasher hasher("key");
  for (auto [a, b] : same) EXPECT_EQ(hasher.Hash(a), hasher.Hash(b)) << a << " " << b;
  for (auto [a, b] : apart) EXPECT_NE(hasher.Hash(a), hasher.Hash(b)) << a << " " << b;
  // The key must change the result; hashes made under different keys cannot be matched with each
  // other.
  EXPECT_NE(srv::AddressHasher("other key").Hash("198.51.100.7"), hasher.Hash("198.51.100.7"));
  EXPECT_EQ(hasher.Hash("198.51.100.7").find("198"), std::string::npos);
}

// Helpers for the flag tests. They are reused by the storage and moderation fixtures below, which
// derive from this class.
class FlagTest : public ServerTest {
 protected:
  // Reads both lists and records a failure if only one of them holds the id, so each call also
  // checks that hiding applies to recent and popular alike. The tests that use it turn the list
  // cache off, so a flag shows in the very next call.
  bool Listed(const std::string& id) {
    auto recent = api->ListIds("recent"), popular = api->ListIds("popular");
    bool inRecent = std::find(recent.begin(), recent.end(), id) != recent.end();
    bool inPopular = std::find(popular.begin(), popular.end(), id) != popular.end();
    EXPECT_EQ(inRecent, inPopular) << "both lists agree";
    return inRecent;
  }
  // A function that returns a value cannot use ASSERT, so a failed request is recorded and an
  // empty identity returned; the test goes on and its later requests fail too.
  Identity New() {
    auto who = api->NewIdentity();
    EXPECT_TRUE(who);
    return who ? *who : Identity{};
  }
  int FlagAs(const Identity& who, const std::string& id, const std::string& from = "") {
    auto r = api->Flag(who, who.id, id, from);
    return r ? r->status : -1;
  }
};

// The identity age is left at its default here, unlike in the other flag tests. Six flags arrive
// in two rounds, and the second round alone brings three distinct addresses, enough for the
// threshold of 3 if young identities counted.
TEST_P(FlagTest, FreshIdentitiesHideNothing) {
  StartServer({"--flag-threshold", "3", "--list-cache-ms", "0", "--trust-forwarded-for"});
  Identity ann = New();
  std::string id = UploadNew(ann, 1);
  // Three identities made a moment ago from one address: one person.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(FlagAs(New(), id), 200);
  EXPECT_TRUE(Listed(id));
  // Nor from three addresses: the identities are younger than the hour a flag needs.
  for (const char* from : {"198.51.100.1", "198.51.100.2", "198.51.100.3"}) EXPECT_EQ(FlagAs(New(), id, from), 200);
  EXPECT_TRUE(Listed(id));
}

// Each step flags with a new identity, so only the address can keep a flag from counting. After
// the six steps the number of counting addresses is 1, 1, 1, 2, 2 and 3, and the creation
// disappears at the third.
TEST_P(FlagTest, EachAddressCountsOnce) {
  StartServer({"--flag-threshold", "3", "--flag-identity-age", "0", "--list-cache-ms", "0", "--trust-forwarded-for"});
  Identity ann = New();
  std::string id = UploadNew(ann, 1);
  struct Step {
    const char* from;
    bool listedAfter;
  };
  const Step steps[] = {
      {"198.51.100.7", true},
      {"198.51.100.7", true},           // another identity, same address
      {"::ffff:198.51.100.7", true},    // the same address written as IPv6
      {"2001:db8:1:2::5", true},        // the second address
      {"2001:db8:1:2:ffff::9", true},   // the same /64 network
      {"203.0.113.9", false},           // the third address: hidden
  };
  for (const auto& s : steps) {
    EXPECT_EQ(FlagAs(New(), id, s.from), 200) << s.from;
    EXPECT_EQ(Listed(id), s.listedAfter) << s.from;
  }
  EXPECT_EQ(FlagAs(ann, id, "203.0.113.10"), 200) << "flagging a hidden creation is still answered";
}

TEST_P(FlagTest, AYoungIdentitysFlagCountsWhenRepeatedOnceItIsOldEnough) {
  StartServer({"--flag-threshold", "1", "--flag-identity-age", "1", "--list-cache-ms", "0"});
  Identity ann = New();
  std::string id = UploadNew(ann, 1);
  Identity carl = New();
  // carl was made a moment ago and is younger than the one second required, so this flag is
  // accepted with 200 but does not count, even at a threshold of 1.
  EXPECT_EQ(FlagAs(carl, id), 200);
  EXPECT_TRUE(Listed(id));
  // Slightly longer than the required age of one second, so that carl is old enough for the second
  // attempt.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // The same user flags the same creation again. Were the repeat dropped as a duplicate of the
  // first, the creation would stay listed; its age has to be judged anew.
  EXPECT_EQ(FlagAs(carl, id), 200);
  EXPECT_FALSE(Listed(id));
}

TEST_P(FlagTest, ForwardedForFromAPeerThatIsNoTrustedProxyIsIgnored) {
  // The test connects from 127.0.0.1, which is not the proxy named here.
  StartServer({"--flag-threshold", "2", "--flag-identity-age", "0", "--list-cache-ms", "0", "--trust-forwarded-for",
               "--trusted-proxies", "192.0.2.1"});
  Identity ann = New();
  std::string id = UploadNew(ann, 1);
  // Two different forwarded addresses would reach the threshold of 2 if the header were believed.
  // Since the peer is outside the trusted range, both flags fall to one address and the count
  // stays at 1.
  EXPECT_EQ(FlagAs(New(), id, "198.51.100.1"), 200);
  EXPECT_EQ(FlagAs(New(), id, "198.51.100.2"), 200);
  EXPECT_TRUE(Listed(id)) << "both flags came from 127.0.0.1";
}

SERVER_TEST_BACKENDS(FlagTest);

// A fixture of its own because these tests open levels.db directly, which makes sense only with
// the SQLite backend.
class FlagStorageTest : public FlagTest {};

// SQLite in write-ahead mode may keep recent changes in the -wal file until a checkpoint, so a
// search of the main file alone could miss them.
std::string FileBytes(const std::filesystem::path& dir) {
  return ReadFile(dir / "levels.db") + ReadFile(dir / "levels.db-wal");
}

TEST_P(FlagStorageTest, AddressesAreKeptOnlyAsKeyedHashesThatHoldAcrossRestarts) {
  WriteFile(dir.path() / "address.key", "a key of this service\n");
  StartServer({"--flag-threshold", "2", "--flag-identity-age", "0", "--list-cache-ms", "0", "--trust-forwarded-for",
               "--address-key-file", (dir.path() / "address.key").string()});
  Identity ann = New();
  std::string id = UploadNew(ann, 1);
  EXPECT_EQ(FlagAs(New(), id, "203.0.113.77"), 200);
  server->Signal(SIGTERM);
  std::string bytes = FileBytes(dir.path());
  // This makes the next check meaningful: if the stored id could not be found in these bytes, the
  // absence of the address would prove nothing.
  ASSERT_NE(bytes.find(id), std::string::npos) << "the creation is stored";
  EXPECT_EQ(bytes.find("203.0.113.77"), std::string::npos);
  EXPECT_EQ(server->log().find("203.0.113.77"), std::string::npos) << "nor logged";

  RestartServer();
  // A new identity from the earlier address. Had the hash changed with the restart, this would
  // count as a second address and hide the creation at the threshold of 2.
  EXPECT_EQ(FlagAs(New(), id, "203.0.113.77"), 200);
  EXPECT_TRUE(Listed(id)) << "the same address after a restart is still one address";
  EXPECT_EQ(FlagAs(New(), id, "203.0.113.78"), 200);
  EXPECT_FALSE(Listed(id));
}

// A database written before flags knew addresses: its flags keep counting as they did, and new ones
// count by address on top.
TEST_P(FlagStorageTest, ADatabaseFromBeforeAddressesKeepsItsFlagsAndTakesNewOnes) {
  const std::string id = LevelId(1);
  {
    // Builds the older database by hand before the server starts. Its flag table has no place for
    // an address, and the level row carries num_flags = 1 to match the single flag row.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "levels.db").c_str(), &db), SQLITE_OK);
    std::string sql =
        "CREATE TABLE tessaly_levels (id TEXT PRIMARY KEY, owner_id TEXT NOT NULL, creation_type INTEGER NOT NULL,"
        " visibility INTEGER NOT NULL, creation_data TEXT NOT NULL, created_ms BIGINT NOT NULL,"
        " num_favorites BIGINT NOT NULL DEFAULT 0, num_flags BIGINT NOT NULL DEFAULT 0);"
        "CREATE TABLE tessaly_flags (creation_id TEXT NOT NULL, user_id TEXT NOT NULL, created_ms BIGINT NOT NULL,"
        " PRIMARY KEY (creation_id, user_id));"
        "INSERT INTO tessaly_levels VALUES ('" + id + "', 'local:old', 1, 2, '" + LevelRecord(id).dump() +
        "', 1700000000000, 0, 1);"
        "INSERT INTO tessaly_flags VALUES ('" + id + "', 'local:someone', 1700000001000);";
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    // The test's own connection is closed before the server opens the same file.
    sqlite3_close(db);
  }
  StartServer({"--flag-threshold", "2", "--flag-identity-age", "0", "--list-cache-ms", "0", "--trust-forwarded-for"});
  EXPECT_TRUE(Listed(id)) << "one flag of two";
  EXPECT_EQ(FlagAs(New(), id, "198.51.100.8"), 200);
  EXPECT_FALSE(Listed(id)) << "the old flag and a new address";
  std::string out;
  // The command must agree with the server. The old flag has no address yet is included, so one
  // old flag and one new address are reported as 2 counting addresses.
  EXPECT_EQ(RunServerToEnd({"moderate", "list", "--db", db.url, "--flag-threshold", "2"}, &out), 0) << out;
  EXPECT_NE(out.find(id + "  hidden  2 counting addresses, 2 flags"), std::string::npos) << out;
}

SERVER_TEST_SQLITE(FlagStorageTest);

class ModerateTest : public FlagTest {
 protected:
  // Runs the command to its end and returns its exit status. {"restore", id} becomes moderate
  // restore id --db url --flag-threshold 1; words is taken by value, so the caller's list stays
  // unchanged.
  int Moderate(std::vector<std::string> words, std::string* output) {
    words.insert(words.begin(), "moderate");
    words.push_back("--db");
    words.push_back(db.url);
    words.push_back("--flag-threshold");
    words.push_back("1");
    return RunServerToEnd(words, output);
  }
};

// Follows flagged creations through the operator's command while the server keeps running on the
// same database, so each change made by the command must show in the server's next list.
TEST_P(ModerateTest, OperatorListsRestoresAndRemovesFlaggedCreations) {
  StartServer({"--flag-threshold", "1", "--flag-identity-age", "0", "--list-cache-ms", "0", "--trust-forwarded-for"});
  Identity ann = New();
  std::string kept = UploadNew(ann, 1, "Spiral");
  // U+202E turns the text after it right to left on a terminal. The listing below has to print it
  // as visible characters.
  std::string removed = UploadNew(ann, 2, "Bad\u202Eorbit");
  std::string clean = UploadNew(ann, 3);
  // One address flags kept and two flag removed. Both are hidden at the threshold of 1, and the
  // different counts fix their order in the listing.
  EXPECT_EQ(FlagAs(New(), kept, "198.51.100.1"), 200);
  EXPECT_EQ(FlagAs(New(), removed, "198.51.100.1"), 200);
  EXPECT_EQ(FlagAs(New(), removed, "198.51.100.2"), 200);
  ASSERT_EQ(api->ListIds("recent"), std::vector<std::string>{clean});

  std::string out;
  ASSERT_EQ(Moderate({"list"}, &out), 0) << out;
  EXPECT_NE(out.find("2 flagged creations"), std::string::npos) << out;
  EXPECT_NE(out.find(removed + "  hidden  2 counting addresses, 2 flags"), std::string::npos) << out;
  EXPECT_NE(out.find(kept + "  hidden  1 counting address, 1 flag"), std::string::npos) << out;
  EXPECT_NE(out.find("\"Spiral\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"Bad\\u{202E}orbit\""), std::string::npos) << "a player's direction control is shown, not obeyed";
  EXPECT_EQ(out.find(clean), std::string::npos);
  // find gives positions in the output, so the smaller one is printed first. The checks above have
  // shown that both ids are there.
  EXPECT_LT(out.find(removed), out.find(kept)) << "most counting addresses first";

  ASSERT_EQ(Moderate({"restore", kept}, &out), 0) << out;
  EXPECT_TRUE(Listed(kept));
  // A flag from an address not used before would be enough to hide it again at the threshold of 1,
  // so this shows that the operator's decision outlasts new flags.
  EXPECT_EQ(FlagAs(New(), kept, "198.51.100.3"), 200);
  EXPECT_TRUE(Listed(kept)) << "a kept creation stays listed";
  ASSERT_EQ(Moderate({"remove", removed}, &out), 0) << out;
  // The restored creation returns to its old place: clean was uploaded after kept and stays ahead
  // of it.
  EXPECT_EQ(api->ListIds("recent"), (std::vector<std::string>{clean, kept}));
  EXPECT_EQ(api->Flag(ann, ann.id, removed)->status, 404) << "gone from storage";

  ASSERT_EQ(Moderate({"list"}, &out), 0) << out;
  // A restored creation remains in the operator's listing, with "kept" in place of "hidden",
  // whereas a removed one is gone from it.
  EXPECT_NE(out.find(kept + "  kept  "), std::string::npos) << out;
  EXPECT_EQ(out.find(removed), std::string::npos) << out;

  struct Bad {
    std::vector<std::string> words;
    int status;
    const char* messagePart;
  };
  // Exit status 1 means that a well-formed command could not be carried out, and 2 that its words
  // were wrong. The first entry repeats the removal that succeeded above.
  const Bad bad[] = {
      {{"remove", removed}, 1, "no creation has the id"},
      {{"restore", "not-a-level"}, 2, "is not a level id"},
      {{"restore"}, 2, "needs a LEVEL_ID"},
      {{"purge"}, 2, "unknown action"},
  };
  for (const auto& b : bad) {
    EXPECT_EQ(Moderate(b.words, &out), b.status) << b.words[0];
    EXPECT_NE(out.find(b.messagePart), std::string::npos) << out;
  }
  EXPECT_EQ(RunServerToEnd({"moderate", "list", "--db", "sqlite:/nonexistent/dir/x.db"}, &out), 1);
  EXPECT_NE(out.find("cannot open the SQLite database"), std::string::npos) << out;
  // A misspelled file name in a directory that does exist. SQLite creates a missing file by
  // default, which would turn the typing error into an empty database with nothing flagged; the
  // command has to fail instead.
  const std::string typo = (dir.path() / "levles.db").string();
  EXPECT_EQ(RunServerToEnd({"moderate", "list", "--db", "sqlite:" + typo}, &out), 1);
  EXPECT_NE(out.find("cannot open the SQLite database"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(typo)) << "no empty database is left behind";
}

SERVER_TEST_BACKENDS(ModerateTest);

}  // namespace
}  // namespace srvtest
