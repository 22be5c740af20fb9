/*
 * Runs ResourceManager on a temporary assets folder and, for the remote tests, against an HTTP
 * server on loopback. Start builds a scene in which the shipped files are loaded at once, while
 * the remote answers arrive only as frames tick. The tests then compare the five records, the
 * update events, the log and the requests the server saw. Remote files are judged one by one,
 * whereas a local load stops at its first bad file. The last two tests use a bare manager without
 * the fixture.
 */
#include "services/resource_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "engine/log.h"
#include "engine/resources.h"
#include "engine/scene.h"
#include "services/data_manager.h"
#include "services/scene_http.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using eng::LogCapture;
using eng::LogLevel;

namespace {

// Creates the parent folders first, because a file stream does not. An existing file is replaced,
// which lets a test change a shipped file midway, and the temporary stream is closed by the end of
// the statement, so the text is on disk on return.
void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A level that passes the playability check, with one black hole.
LevelData PlayableLevel(const std::string& title) {
  LevelData l;
  l.title = title;
  l.bodyTemplate.mass = 1.0f;
  l.bodyTemplate.radius = 0.12f;
  BodyData b;
  b.type = BodyType::BlackHole;
  b.mass = 10.0f;
  b.radius = 0.25f;
  b.goal = 1;
  l.universe.bodies.push_back(b);
  return l;
}

// Titles count from 1 and ids from 0: a count of 2 gives "Level 1" with builtin-0 and "Level 2"
// with builtin-1.
std::string LevelsJson(int count) {
  LevelsData levels;
  for (int i = 0; i < count; ++i) {
    LevelData l = PlayableLevel("Level " + std::to_string(i + 1));
    l.id = "builtin-" + std::to_string(i);
    levels.levels.push_back(l);
  }
  return ToJsonText(levels);
}

std::string HomeJson(const std::string& title) {
  return R"({"level":)" + ToJsonText(PlayableLevel(title)) + "}";
}

// The comma goes before each body but the first, so a count of 0 still gives a valid empty array.
// Masses run 1, 2, 3 and so on.
std::string PresetsJson(int count) {
  std::string out = R"({"bodies":[)";
  for (int i = 0; i < count; ++i) {
    BodyData b;
    b.mass = 1.0f + static_cast<float>(i);
    b.radius = 0.1f;
    out += (i ? "," : "") + ToJsonText(b);
  }
  return out + "]}";
}

// The shipped files, small and our own, so that the tests do not depend on the game's content.
const std::map<std::string, std::string> kShipped = {
    {"Strings", R"({"title_presets":"Presets","share_text":"Look","levelDescriptions":["One","Two"]})"},
    {"Constants", R"({"default_trail_duration":1.5,"kill_switch_on":false,"rating_show_after_level":4})"},
    {"Presets", PresetsJson(1)},
    {"Home", HomeJson("shipped home")},
    {"Levels", LevelsJson(1)},
};

class ResourceManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    // The assets folder is a setting shared by the whole process, so the old one is kept and put
    // back for the tests that follow.
    previousAssets = eng::Resources::AssetsDir();
    assets = MakeTempDir("assets");
    data = MakeTempDir("data");
    // With an empty path Ship would write into a Text folder under the working directory, so setup
    // stops here first.
    ASSERT_FALSE(assets.empty());
    ASSERT_FALSE(data.empty());
    for (const auto& [name, text] : kShipped) Ship(name, text);
    eng::Resources::SetAssetsDir(assets);
  }
  void TearDown() override {
    // The scene goes before the folders, since its DataManager works in the data folder that is
    // about to be removed.
    scene.reset();
    eng::Resources::SetAssetsDir(previousAssets);
    // With an error code the removal does not throw, so a leftover file cannot fail the test.
    std::error_code ec;
    fs::remove_all(assets, ec);
    fs::remove_all(data, ec);
  }

  void Ship(const std::string& name, const std::string& text) { WriteFile(fs::path(assets) / "Text" / (name + ".json"), text); }

  // A run of the game with the player in `segment` and the given store settings.
  ResourceManager* Start(const std::string& baseUrl, std::optional<std::string> segment = std::string("B"),
                         const std::string& version = "2.3.4", bool staging = false) {
    // On a second Start the new scene is built before the old one is destroyed. Pointers from the
    // earlier run are invalid from here on.
    scene = std::make_unique<eng::Scene>();
    scene->MakeCurrent();
    // Set before the manager is activated below, so that its first requests already use the
    // loopback settings.
    SceneHttpClient(*scene).setSettings(LoopbackHttpSettings());
    eng::GameObject* d = scene->CreateObject("Data");
    // The object is inactive while its component is added and set up, so the component does not
    // start before it knows its folder.
    d->SetActive(false);
    DataManager* dm = d->AddComponent<DataManager>();
    dm->dataFolder = data;
    d->SetActive(true);
    // The segment is part of the remote folder's path, so it must be known before the resource
    // manager starts.
    dm->setUserSegment(segment);
    eng::GameObject* o = scene->CreateObject("Resources");
    // Same order as above: base URL, version and bucket must be in place before activation, which
    // loads the shipped files and starts the remote loads.
    o->SetActive(false);
    ResourceManager* rm = o->AddComponent<ResourceManager>();
    rm->resourceBaseUrl = baseUrl;
    rm->appVersion = version;
    rm->staging = staging;
    o->SetActive(true);
    // Subscribed after creation, as the game manager and the level list are: only remote updates count.
    rm->OnUpdatedConstants.Add(this, [this] { ++constantsEvents; });
    rm->OnUpdatedLevels.Add(this, [this] { ++levelsEvents; });
    return rm;
  }

  // Ticks frames until no load is pending. A failed load counts as finished too: the tests with a
  // 404 or a closed port also get to zero. Callers must assert the result before they look at the
  // records.
  bool FramesUntilLoaded(ResourceManager* rm) {
    return RunUntil([this] { scene->Tick(1.0f / 60.0f); }, [rm] { return rm->pendingLoads() == 0; });
  }

  // Looks at something from each of the five records, so one replaced by mistake shows up. The
  // values must match kShipped. The checks are not fatal, so one call reports every mismatch.
  void ExpectShipped(const ResourceManager& rm) {
    EXPECT_EQ(rm.strings().text("title_presets"), "Presets");
    EXPECT_EQ(rm.constants().default_trail_duration, 1.5f);
    EXPECT_FALSE(rm.constants().kill_switch_on);
    EXPECT_EQ(rm.presets().bodies.size(), 1u);
    EXPECT_EQ(rm.home().level.title, "shipped home");
    EXPECT_EQ(rm.levels().levels.size(), 1u);
  }

  std::string previousAssets, assets, data;
  std::unique_ptr<eng::Scene> scene;
  // Start does not reset these counters; they begin at zero because each test gets a fixture of
  // its own.
  int constantsEvents = 0;
  int levelsEvents = 0;
};

// A resource store on loopback: files by path, and the requests it saw.
class RemoteTest : public ResourceManagerTest {
 protected:
  void SetUp() override {
    ResourceManagerTest::SetUp();
    // The handler does not run on the test's thread, so what it shares with the test is guarded by
    // the mutex.
    loop.emplace([this](const srv::Request& req) {
      if (req.method != "GET") return TextResponse(404, "");
      std::lock_guard<std::mutex> lock(mutex);
      // Recorded before the lookup, so requests answered with 404 are counted as well.
      requested.push_back(req.path);
      versions.push_back(QueryValue(req.query, "v"));
      auto it = files.find(req.path);
      if (it == files.end()) return TextResponse(404, "");
      return TextResponse(200, it->second, "application/json");
    });
  }
  void TearDown() override {
    scene.reset();
    // The server must be stopped here. It is declared before the mutex and maps its handler uses,
    // and members are destroyed in reverse order, so otherwise it would outlive them.
    loop.reset();
    ResourceManagerTest::TearDown();
  }

  // Folder and name are simply joined, so the folder has to end in a slash and the name needs its
  // extension. Files from earlier calls stay unless the path is the same. Takes the mutex, so the
  // caller must not hold it.
  void Serve(const std::string& folder, const std::map<std::string, std::string>& byName) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [name, text] : byName) files[folder + name] = text;
  }

  std::optional<LoopbackServer> loop;
  std::mutex mutex;
  std::map<std::string, std::string> files;
  std::vector<std::string> requested;
  // Filled in step with requested: the same index is the same request.
  std::vector<std::string> versions;
};

TEST_F(RemoteTest, RemoteFilesReplaceEveryRecordAndRaiseTheEvents) {
  Serve("/tessaly-resources/2.3.4/B/",
        {{"Strings.json", R"({"title_presets":"Body presets","presetNames":["Moon"],"levelDescriptions":["Remote one"]})"},
         // Lacks most keys: they take zero values, not the shipped ones.
         {"Constants.json", R"({"kill_switch_on":true,"rating_show_after_level":9,"unknown_key":"ignored"})"},
         {"Presets.json", PresetsJson(3)},
         {"Home.json", HomeJson("remote home")},
         {"Levels.json", LevelsJson(4)}});
  // A folder of another segment that must not be read.
  Serve("/tessaly-resources/2.3.4/A/", {{"Constants.json", R"({"rating_show_after_level":1})"}});
  // Created before Start, because the first loading lines are written while the manager starts.
  LogCapture log;
  ResourceManager* rm = Start(loop->base());
  ExpectShipped(*rm);  // nothing arrives before the frames run
  ASSERT_TRUE(FramesUntilLoaded(rm));

  EXPECT_EQ(rm->strings().text("title_presets"), "Body presets");
  // The shipped text was "Look". A remote file replaces the whole record and is not merged into
  // it, so a key it lacks becomes empty.
  EXPECT_EQ(rm->strings().text("share_text"), "");
  EXPECT_THAT(rm->strings().presetNames, testing::ElementsAre("Moon"));
  EXPECT_THAT(rm->strings().levelDescriptions, testing::ElementsAre("Remote one"));
  EXPECT_TRUE(rm->constants().kill_switch_on);
  EXPECT_EQ(rm->constants().rating_show_after_level, 9);
  // Shipped as 1.5 and missing from the remote file, hence zero.
  EXPECT_EQ(rm->constants().default_trail_duration, 0.0f);
  EXPECT_EQ(rm->presets().bodies.size(), 3u);
  EXPECT_EQ(rm->home().level.title, "remote home");
  EXPECT_EQ(rm->levels().levels.size(), 4u);
  EXPECT_EQ(constantsEvents, 1);
  EXPECT_EQ(levelsEvents, 1);

  EXPECT_EQ(log.Count("Loading URL: " + loop->base() + "/tessaly-resources/2.3.4/B/"), 5);
  EXPECT_EQ(log.Count("Successfully loaded URL: " + loop->base() + "/tessaly-resources/2.3.4/B/"), 5);
  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_THAT(requested, testing::UnorderedElementsAre(
                             "/tessaly-resources/2.3.4/B/Strings.json", "/tessaly-resources/2.3.4/B/Constants.json",
                             "/tessaly-resources/2.3.4/B/Presets.json", "/tessaly-resources/2.3.4/B/Home.json",
                             "/tessaly-resources/2.3.4/B/Levels.json"));
  // Each request drew its own number between 0 and 1, and the log shows the URL it went to.
  std::set<std::string> distinct(versions.begin(), versions.end());
  // A set drops duplicates, so equal sizes mean that no number was used twice.
  EXPECT_EQ(distinct.size(), versions.size());
  for (const std::string& v : versions) {
    double value = std::stod(v);
    EXPECT_GE(value, 0.0) << v;
    EXPECT_LE(value, 1.0) << v;
    // Once in the loading line and once in the success line.
    EXPECT_EQ(log.Count("?v=" + v), 2) << v;
  }
}

// Each file fails in its own way: a text that is a number, JSON that is cut off, a 404, a level
// whose body has no mass or radius, and a levels member that is not a list. None of them may
// disturb a record or raise an event.
TEST_F(RemoteTest, InvalidRemoteFilesAreRejectedAndTheCurrentRecordsStay) {
  Serve("/tessaly-resources/2.3.4/B/",
        {{"Strings.json", R"({"title_presets":5})"},
         {"Constants.json", R"({"kill_switch_on":true,)"},
         // Presets.json is not served: a 404.
         {"Home.json", R"({"level":{"universe":{"bodies":[{"mass":0,"radius":0}]}}})"},
         {"Levels.json", R"({"levels":"all of them"})"}});
  LogCapture log;
  ResourceManager* rm = Start(loop->base());
  ASSERT_TRUE(FramesUntilLoaded(rm));
  ExpectShipped(*rm);
  EXPECT_EQ(constantsEvents, 0);
  EXPECT_EQ(levelsEvents, 0);
  // Presets.json is left out because its 404 ends the load before there is any content to check.
  for (const char* name : {"Strings.json", "Constants.json", "Home.json", "Levels.json"})
    EXPECT_TRUE(log.Contains(std::string("Remote ") + name + " is not valid", LogLevel::Error)) << name;
  EXPECT_TRUE(log.Contains("404", LogLevel::Error));
  // Success here is about the transfer only: the four rejected files were still fetched, and only
  // the 404 is not counted.
  EXPECT_EQ(log.Count("Successfully loaded URL: "), 4);
}

// Remote files go through the same guarded reader as every other outside JSON: a member nested
// beyond the depth limit, or an object wider than the member limit, is refused before it is parsed,
// even in a member the game would ignore.
TEST_F(RemoteTest, RemoteFilesBeyondTheJsonLimitsAreRejectedAndTheCurrentRecordsStay) {
  // Builds one object with the keys k0 to k299, so 300 members against a limit of 256.
  std::string wide = "{";
  for (int i = 0; i < 300; ++i) wide += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  wide += "}";
  // The 65 nested arrays alone pass the limit of 64. In both files the other member is fine and
  // the excess sits under a key the game does not know, so only the limits can be the reason for
  // refusal.
  Serve("/tessaly-resources/2.3.4/B/",
        {{"Strings.json", R"({"title_presets":"Deep","ignored":)" + std::string(65, '[') + std::string(65, ']') + "}"},
         {"Constants.json", R"({"kill_switch_on":true,"ignored":)" + wide + "}"}});
  LogCapture log;
  ResourceManager* rm = Start(loop->base());
  ASSERT_TRUE(FramesUntilLoaded(rm));
  ExpectShipped(*rm);
  EXPECT_EQ(constantsEvents, 0);
  EXPECT_TRUE(log.Contains("Remote Strings.json is not valid", LogLevel::Error));
  EXPECT_TRUE(log.Contains("nested deeper than 64 levels", LogLevel::Error));
  EXPECT_TRUE(log.Contains("Remote Constants.json is not valid", LogLevel::Error));
  EXPECT_TRUE(log.Contains("an object has more than 256 members", LogLevel::Error));
}

// Each case changes one or more parts of the path. A player without a segment leaves that part
// empty, which gives the double slash in the last folder.
TEST_F(RemoteTest, TheFolderFollowsBucketVersionAndSegment) {
  struct Case { bool staging; const char* version; std::optional<std::string> segment; const char* folder; };
  const Case cases[] = {
      {false, "2.3.4", std::string("A"), "/tessaly-resources/2.3.4/A/"},
      {true, "2.3.4", std::string("B"), "/tessaly-resources-staging/2.3.4/B/"},
      {false, "3.0", std::nullopt, "/tessaly-resources/3.0//"},
  };
  for (const Case& c : cases) {
    {
      // The lock must end with this block, since Serve takes the same mutex and it cannot be
      // locked twice by one thread.
      std::lock_guard<std::mutex> lock(mutex);
      files.clear();
      requested.clear();
    }
    // The title is the folder itself, so the title that arrives tells which folder was read.
    Serve(c.folder, {{"Home.json", HomeJson(c.folder)}});
    ResourceManager* rm = Start(loop->base(), c.segment, c.version, c.staging);
    EXPECT_EQ(rm->urlPrefix(), loop->base() + c.folder);
    ASSERT_TRUE(FramesUntilLoaded(rm));
    EXPECT_EQ(rm->home().level.title, c.folder);
    std::lock_guard<std::mutex> lock(mutex);
    // Only Home.json is served; the other four requests get a 404 but were recorded.
    EXPECT_EQ(requested.size(), 5u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    for (const std::string& path : requested) EXPECT_EQ(path.rfind(c.folder, 0), 0u) << path;
  }
}

TEST_F(ResourceManagerTest, WithNothingListeningTheShippedRecordsStay) {
  std::string closed;
  {
    // This server lives just long enough to be given a port. After the block its address is still
    // well formed, but connections to it fail.
    LoopbackServer briefly([](const srv::Request&) { return TextResponse(404, ""); });
    closed = briefly.base();
  }
  LogCapture log;
  ResourceManager* rm = Start(closed);
  ASSERT_TRUE(FramesUntilLoaded(rm));
  EXPECT_EQ(log.Count("Loading URL: " + closed), 5);
  int errors = 0;
  // The comparison adds 1 for an error line and 0 for others; one error per file is expected.
  for (const auto& line : log.lines()) errors += line.level == LogLevel::Error;
  EXPECT_EQ(errors, 5);
  EXPECT_EQ(log.Count("Successfully loaded URL"), 0);
  ExpectShipped(*rm);
  EXPECT_EQ(constantsEvents, 0);
  EXPECT_EQ(levelsEvents, 0);
}

TEST_F(ResourceManagerTest, ShippedFilesLoadInOrderAndStopAtTheFirstBadOne) {
  // With an empty base URL this test works on the shipped files alone.
  ResourceManager* rm = Start("");
  ExpectShipped(*rm);
  EXPECT_THAT(rm->strings().levelDescriptions, testing::ElementsAre("One", "Two"));

  Ship("Strings", R"({"title_presets":"New presets"})");
  Ship("Constants", R"({"default_trail_duration":2})");
  // A bodies member that is an object instead of a list makes this file the bad one.
  Ship("Presets", R"({"bodies":{}})");
  // This file is valid and has three levels, so a count that stays at 1 shows that loading stopped
  // before it, not that it was refused.
  Ship("Levels", LevelsJson(3));
  LogCapture log;
  rm->Load();
  EXPECT_EQ(rm->strings().text("title_presets"), "New presets");
  EXPECT_EQ(rm->constants().default_trail_duration, 2.0f);
  // The event belongs to the constants alone: it is raised although a later file in the same load
  // fails.
  EXPECT_EQ(constantsEvents, 1);
  // Presets is bad: it and everything after it keep their records, and no levels event is raised.
  EXPECT_EQ(rm->presets().bodies.size(), 1u);
  EXPECT_EQ(rm->levels().levels.size(), 1u);
  EXPECT_EQ(levelsEvents, 0);
  EXPECT_TRUE(log.Contains("Text/Presets", LogLevel::Error));

  fs::remove(fs::path(assets) / "Text" / "Presets.json");
  // Clears the lines of the first load, so that the message below can only come from the second.
  log.Clear();
  rm->Load();
  EXPECT_TRUE(log.Contains("Text/Presets is missing", LogLevel::Error));
  EXPECT_EQ(rm->levels().levels.size(), 1u);
}

TEST_F(ResourceManagerTest, LiveReloadReadsTheShippedFilesEveryFrame) {
  ResourceManager* rm = Start("");
  scene->Tick(1.0f / 60.0f);
  EXPECT_EQ(constantsEvents, 0);
  rm->liveReload = true;
  scene->Tick(1.0f / 60.0f);
  scene->Tick(1.0f / 60.0f);
  // Two frames, two events, though no file has changed: live reload raises them on every read
  // without comparing.
  EXPECT_EQ(constantsEvents, 2);
  EXPECT_EQ(levelsEvents, 2);
  Ship("Constants", R"({"kill_switch_on":true})");
  scene->Tick(1.0f / 60.0f);
  EXPECT_TRUE(rm->constants().kill_switch_on);
}

TEST(ResourceStrings, TextsByKeyAndTheirLists) {
  const auto& keys = ResourceManager::Strings::Keys();
  // No key may be listed twice; a duplicate would make the set smaller than the list.
  EXPECT_EQ(keys.size(), std::set<std::string>(keys.begin(), keys.end()).size());
  EXPECT_THAT(keys, testing::Contains("new_creations_notification_show"));
  EXPECT_THAT(keys, testing::Contains("sandbox_publish_publishing_error_text"));

  eng::Scene scene;
  scene.MakeCurrent();
  ResourceManager rm;
  std::string error;
  // An unknown key does not make the file invalid. It is dropped, and asking for it later gives an
  // empty text, as for a known key that was not set.
  ASSERT_TRUE(rm.ApplyStrings(R"({"kill_switch_title":"Update","not_a_key":"x","presetDescriptions":["Small"]})", &error))
      << error;
  EXPECT_EQ(rm.strings().text("kill_switch_title"), "Update");
  EXPECT_EQ(rm.strings().text("kill_switch_body"), "");
  EXPECT_EQ(rm.strings().text("not_a_key"), "");
  EXPECT_THAT(rm.strings().presetDescriptions, testing::ElementsAre("Small"));

  // The second text must occur in the error, so that a bad file can be traced to its place.
  // Indexes count from 0: in ["a",3] the number is presetNames[1].
  struct Case { const char* text; const char* where; };
  const Case bad[] = {
      {R"(["kill_switch_title"])", "object"},
      {R"({"presetNames":["a",3]})", "presetNames[1]"},
      {R"({"levelDescriptions":"a"})", "levelDescriptions"},
      {R"({"share_url":null})", "share_url"},
  };
  for (const Case& c : bad) {
    // Emptied for each case, so that a message left from the case before cannot satisfy the check.
    error.clear();
    EXPECT_FALSE(rm.ApplyStrings(c.text, &error)) << c.text;
    EXPECT_THAT(error, testing::HasSubstr(c.where)) << c.text;
    // A refused text changes nothing: the value applied before the loop is still there.
    EXPECT_EQ(rm.strings().text("kill_switch_title"), "Update") << c.text;
  }
}

TEST(ResourceColors, EighteenFixedColoursOnEveryRead) {
  ResourceManager rm;
  std::vector<eng::Color> colors = rm.colors();
  ASSERT_EQ(colors.size(), 18u);
  EXPECT_EQ(colors[0], (eng::Color{120 / 255.0f, 233 / 255.0f, 7 / 255.0f, 1.0f}));
  EXPECT_EQ(colors[17], (eng::Color{216 / 255.0f, 107 / 255.0f, 85 / 255.0f, 1.0f}));
  // Changes only the test's own list; the next read must still give the original colour, with 233
  // of 255 as its green.
  colors[0] = {0, 0, 0, 0};
  EXPECT_EQ(rm.colors()[0].g, 233 / 255.0f);
}

}  // namespace
