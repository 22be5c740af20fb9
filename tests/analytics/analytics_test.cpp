/*
 * Sends events, screens, errors and session changes through the manager, then checks the JSON
 * lines in each service's file and the captured log text. The fixture's user supplies three common
 * parameters, time_since_install 5, max_level_unlocked 3 and user_segment A, which the expected
 * results list after the caller's own. The mobile file begins with a session start, so its first
 * event is at index 1. The tests outside the fixture class build their own scene, because they
 * need another dependency status, other settings or the manager's default check.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/log.h"
#include "records/records.h"
#include "tests/analytics/analytics_fixture.h"

using nlohmann::ordered_json;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Walks an ordered JSON object, so a comparison with the result checks the order in which the
// members were written as well as their presence.
std::vector<std::string> Keys(const ordered_json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
  return keys;
}

class AnalyticsTest : public ::testing::Test {
 protected:
  // Declared before the world, so it already captures while the scene starts and the dependency
  // check is answered.
  eng::LogCapture log;
  AnalyticsScene world;
};

TEST_F(AnalyticsTest, DottedNamesReachTheAppServiceWithUnderscoresAndTheOthersAsTheyAre) {
  ASSERT_TRUE(world.analytics->appAnalyticsReady());
  world.analytics->CustomEvent("level.save.success", AnalyticsParams{{"time.until_complete", 1234}});

  auto app = world.Records("app.jsonl");
  ASSERT_EQ(app.size(), 1u);
  EXPECT_EQ(app[0]["event"], "level_save_success");
  EXPECT_THAT(Keys(app[0]["params"]),
              ElementsAre("time_until_complete", "time_since_install", "max_level_unlocked", "user_segment"));
  // The app service keeps the integer an integer, while the mobile file below holds the same 1234
  // as the floating metric 1234.0.
  EXPECT_TRUE(app[0]["params"]["time_until_complete"].is_number_integer());
  EXPECT_EQ(app[0]["params"]["time_until_complete"], 1234);

  auto engine = world.Records("engine.jsonl");
  ASSERT_EQ(engine.size(), 1u);
  EXPECT_EQ(engine[0]["event"], "level.save.success");
  EXPECT_EQ(engine[0]["params"]["time.until_complete"], 1234);

  auto mobile = world.Records("mobile.jsonl");
  ASSERT_EQ(mobile.size(), 2u);  // the session start, then the event
  EXPECT_EQ(mobile[1]["event"], "level.save.success");
  EXPECT_TRUE(mobile[1]["metrics"]["time.until_complete"].is_number_float());
  EXPECT_DOUBLE_EQ(mobile[1]["metrics"]["time.until_complete"].get<double>(), 1234.0);
  EXPECT_EQ(mobile[1]["attributes"]["user_segment"], "A");
}

TEST_F(AnalyticsTest, MutedChangedLogLineListsTheCallersParameterFirst) {
  world.analytics->CustomEvent("settings.muted_changed", AnalyticsParams{{"value", true}});

  // Keeps the analytics lines alone, since the capture may hold other output. The expected count
  // of 4 is the caller's one parameter plus the three common ones.
  std::vector<std::string> analyticsLines;
  for (const auto& line : log.lines())
    if (line.text.find("Logging ") == 0 || line.text.find("[Analytics]") == 0) analyticsLines.push_back(line.text);
  EXPECT_THAT(analyticsLines,
              ElementsAre("Logging 4 params.",
                          "[Analytics] Logged custom event: settings.muted_changed "
                          "(value=True; time_since_install=5; max_level_unlocked=3; user_segment=A)"));
}

TEST_F(AnalyticsTest, EachServiceConvertsBoolsAndEnumsItsOwnWay) {
  // One parameter of each kind. 5000000000 does not fit in 32 bits, so a narrowing conversion on
  // the way to a file would show.
  AnalyticsParams params{{"favorite", true},
                         {"user_created", false},
                         {"creation_type", LevelCreationType::Exhibit},
                         {"id", "abc"},
                         {"scale", 1.5f},
                         {"big", 5000000000LL}};
  world.analytics->CustomEvent("level.flag", params);

  auto app = world.Records("app.jsonl").at(0)["params"];
  // Truth values become 1 and 0 for the app service, stay JSON booleans for the engine service,
  // and read True and False in the log; the enum is written by its name.
  EXPECT_EQ(app["favorite"], 1);
  EXPECT_EQ(app["user_created"], 0);
  EXPECT_EQ(app["creation_type"], "Exhibit");
  EXPECT_EQ(app["id"], "abc");
  EXPECT_DOUBLE_EQ(app["scale"].get<double>(), 1.5);
  EXPECT_EQ(app["big"], 5000000000LL);

  auto mobile = world.Records("mobile.jsonl").at(1);
  // ElementsAre allows no extras, so these two lines also state what the mobile service leaves
  // out: the booleans, the enum, the float and the 64-bit integer appear neither as attributes nor
  // as metrics.
  EXPECT_THAT(Keys(mobile["attributes"]), ElementsAre("id", "user_segment"));
  EXPECT_THAT(Keys(mobile["metrics"]), ElementsAre("time_since_install", "max_level_unlocked"));

  auto engine = world.Records("engine.jsonl").at(0)["params"];
  EXPECT_EQ(engine["favorite"], true);
  EXPECT_EQ(engine["creation_type"], "Exhibit");

  EXPECT_TRUE(log.Contains("(favorite=True; user_created=False; creation_type=Exhibit; id=abc; scale=1.5; "
                           "big=5000000000; time_since_install=5"));
}

// Each line of a service's file is the JSON library's own compact text of the record it holds, for
// every kind of value and for texts that need escaping or hold broken UTF-8.
TEST_F(AnalyticsTest, EveryLineIsTheLibrarysOwnTextOfItsRecord) {
  // The name value mixes quotes, a newline, a control byte, a valid two-byte character and a lone
  // lead byte. That last byte must come back as the replacement character, EF BF BD, in the final
  // check.
  AnalyticsParams params{{"flag", true},         {"count", -7},  {"big", 5000000000LL},
                         {"ratio", 0.1f},        {"tiny", 1e-7}, {"type", LevelCreationType::Exhibit},
                         {"name", "a \"b\"\n\x01\xC3\xA9 \xC3"}};
  world.analytics->CustomEvent("level.flag", params);
  world.analytics->LogScreen("Home");
  for (const char* file : {"app.jsonl", "mobile.jsonl", "engine.jsonl"}) {
    std::ifstream in(std::filesystem::path(world.folder.path()) / "analytics" / file);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
      ++lines;
      // Parsing a line and dumping it again must give the same bytes, so a difference in spacing,
      // escaping or number form shows up.
      EXPECT_EQ(line, ordered_json::parse(line).dump(-1, ' ', false, ordered_json::error_handler_t::replace)) << file;
    }
    // Without this a missing or empty file would pass, as the loop above would have compared
    // nothing.
    EXPECT_GE(lines, 1) << file;
  }
  EXPECT_EQ(world.Records("engine.jsonl").at(0)["params"]["name"], "a \"b\"\n\x01\xC3\xA9 \xEF\xBF\xBD");
}

// Names that meet once their dots are underscores are one parameter for the app service: in the
// place of the first, with the value of the last.
TEST_F(AnalyticsTest, NamesThatMeetOnceUnderscoredAreOneAppParameter) {
  // Both time.taken and time_taken end up as time_taken: the 3 overwrites the 1 but stays ahead of
  // tries. That makes two own parameters and three common ones, the 5 in the log, while the engine
  // file keeps all six names apart.
  world.analytics->CustomEvent("level.play", AnalyticsParams{{"time.taken", 1}, {"tries", 2}, {"time_taken", 3}});
  auto app = world.Records("app.jsonl").at(0)["params"];
  EXPECT_THAT(Keys(app), ElementsAre("time_taken", "tries", "time_since_install", "max_level_unlocked", "user_segment"));
  EXPECT_EQ(app["time_taken"], 3);
  EXPECT_TRUE(log.Contains("Logging 5 params."));
  EXPECT_THAT(Keys(world.Records("engine.jsonl").at(0)["params"]),
              ElementsAre("time.taken", "tries", "time_taken", "time_since_install", "max_level_unlocked", "user_segment"));
}

TEST_F(AnalyticsTest, CommonParametersReplaceSameNamedOnesAndChangeTheCallersMap) {
  // A named map, since the test looks at what the call leaves in it. The 99 gives way to the
  // user's 3 and two common parameters are added, so the size goes from 2 to 4.
  AnalyticsParams params{{"max_level_unlocked", 99}, {"value", 1}};
  world.analytics->CustomEvent("settings.show", params);
  ASSERT_NE(params.Find("max_level_unlocked"), nullptr);
  EXPECT_EQ(*params.Find("max_level_unlocked"), AnalyticsValue(3));
  EXPECT_EQ(*params.Find("user_segment"), AnalyticsValue("A"));
  EXPECT_EQ(params.size(), 4u);
}

TEST_F(AnalyticsTest, AnEventWithoutParametersCarriesTheCommonOnesOnly) {
  world.analytics->CustomEvent("about.show");
  auto engine = world.Records("engine.jsonl").at(0);
  EXPECT_THAT(Keys(engine["params"]), ElementsAre("time_since_install", "max_level_unlocked", "user_segment"));
  EXPECT_EQ(engine["params"]["time_since_install"], 5);
  // Before an identity is known the record has no user_id member at all.
  EXPECT_FALSE(engine.contains("user_id"));
}

TEST_F(AnalyticsTest, TheFirstEventAfterTheIdentityIsKnownSetsTheUserId) {
  world.analytics->CustomEvent("home.enter");
  world.user.identityId = "eu-west-1:1234";
  world.analytics->CustomEvent("home.enter");
  // An id once taken is kept: this later change reaches neither the third record nor userId().
  world.user.identityId = "someone-else";
  world.analytics->CustomEvent("home.enter");

  auto engine = world.Records("engine.jsonl");
  ASSERT_EQ(engine.size(), 3u);
  EXPECT_FALSE(engine[0].contains("user_id"));
  EXPECT_EQ(engine[1]["user_id"], "eu-west-1:1234");
  EXPECT_EQ(engine[2]["user_id"], "eu-west-1:1234");
  EXPECT_EQ(world.analytics->userId(), "eu-west-1:1234");
}

TEST_F(AnalyticsTest, ScreensAndNonFatalErrorsReachTheAppAndCrashServices) {
  world.user.identityId = "id-1";
  // Comes first because an event is what picks up the user id that the crash record is expected to
  // carry. It also takes index 0 of app.jsonl, which puts the screen at index 1.
  world.analytics->CustomEvent("home.enter");
  world.analytics->LogScreen("Home");
  world.analytics->LogCustomException("Upload", "timed out");

  EXPECT_EQ(world.Records("app.jsonl").at(1), ordered_json({{"screen", "Home"}}));
  EXPECT_TRUE(log.Contains("[Analytics] Logged screen: Home"));
  EXPECT_TRUE(log.Contains("Logging Custom Exception: Upload: timed out"));
  auto crashes = world.Records("crashes.jsonl");
  ASSERT_EQ(crashes.size(), 1u);
  EXPECT_EQ(crashes[0]["user_id"], "id-1");
  EXPECT_EQ(crashes[0]["message"], "Upload");
  EXPECT_EQ(crashes[0]["data"]["Reason: "], "timed out");
}

TEST_F(AnalyticsTest, AFailingEngineServiceIsReportedAsACategoryEventAndANonFatalError) {
  // A folder where the engine service's file should be makes every write fail.
  std::filesystem::create_directories(std::filesystem::path(world.folder.path()) / "analytics" / "engine.jsonl");
  world.analytics->CustomEvent("level.end");

  auto app = world.Records("app.jsonl");
  ASSERT_EQ(app.size(), 2u);
  // Compares the whole record: the failure event keeps its dotted name and carries the reason
  // alone, without the common parameters that CustomEvent adds.
  EXPECT_EQ(app[1], ordered_json({{"event", "engine_analytics.failure"}, {"params", {{"reason", "WriteFailed"}}}}));
  auto crashes = world.Records("crashes.jsonl");
  ASSERT_EQ(crashes.size(), 1u);
  EXPECT_EQ(crashes[0]["message"], "Analytics Error");
  EXPECT_EQ(crashes[0]["data"]["Reason: "], "WriteFailed");
  EXPECT_TRUE(log.Contains("[Analytics] Logged custom event: level.end"));
}

TEST_F(AnalyticsTest, SessionTimeIsPausedAndResumedWithTheFocus) {
  world.analytics->RecordSession(false);
  // The repeated loss of focus must add nothing. Start, pause and resume make three records,
  // although RecordSession is called three times after the start.
  world.analytics->RecordSession(false);
  world.analytics->RecordSession(true);
  auto mobile = world.Records("mobile.jsonl");
  ASSERT_EQ(mobile.size(), 3u);
  EXPECT_EQ(mobile[0]["session"], "start");
  EXPECT_EQ(mobile[1]["session"], "pause");
  EXPECT_TRUE(mobile[1]["time_in_use_ms"].is_number_integer());
  EXPECT_EQ(mobile[2]["session"], "resume");
}

TEST(AnalyticsFormat, ParametersAreJoinedInOrder) {
  EXPECT_EQ(AnalyticsManager::FormatParameters({}), "");
  // A repeated name keeps its first place and takes the last value, so a=1 followed later by a=2
  // is printed as a=2 in front.
  EXPECT_EQ(AnalyticsManager::FormatParameters({{"a", 1}, {"b", false}, {"c", "x"}, {"a", 2}}), "a=2; b=False; c=x");
}

TEST(AnalyticsUnavailable, WithoutTheAppServiceScreensAndErrorsOnlyLog) {
  // Must exist before the scene, because the dependency error is logged while the AnalyticsScene
  // constructor ticks.
  eng::LogCapture log;
  AnalyticsScene world(AnalyticsDependencyStatus::UnavailableMissing);
  EXPECT_FALSE(world.analytics->appAnalyticsReady());
  EXPECT_TRUE(log.Contains("Could not resolve all analytics dependencies: UnavailableMissing", eng::LogLevel::Error));

  world.analytics->CustomEvent("level.enter", AnalyticsParams{{"entered_id", "x"}});
  world.analytics->LogScreen("Level");
  world.analytics->LogCustomException("Upload", "timed out");

  EXPECT_TRUE(world.Records("app.jsonl").empty());
  EXPECT_TRUE(world.Records("crashes.jsonl").empty());
  // The engine service does not wait on the app service's check, so the event still reaches its
  // file.
  EXPECT_EQ(world.Records("engine.jsonl").size(), 1u);
  EXPECT_TRUE(log.Contains("[Analytics] Logged screen: Level"));
  EXPECT_FALSE(log.Contains("Logging Custom Exception"));
  // The event would have four parameters, one own and three common, but the line that counts them
  // belongs to the app service and stays out with it.
  EXPECT_FALSE(log.Contains("Logging 4 params."));
}

TEST(AnalyticsSettingsTest, AnInvalidAppIdTurnsMobileAnalyticsOffWithoutLoggingIt) {
  eng::LogCapture log;
  AnalyticsSettings settings;
  settings.appId = "NOT-A-VALID-ID";
  AnalyticsScene world(AnalyticsDependencyStatus::Available, settings);
  EXPECT_FALSE(world.analytics->hasMobileAnalytics());
  world.analytics->CustomEvent("about.show");
  world.analytics->RecordSession(false);
  EXPECT_TRUE(world.Records("mobile.jsonl").empty());
  EXPECT_EQ(world.Records("engine.jsonl").size(), 1u);
  // Searches each captured line, those from start-up included, for the rejected id.
  for (const auto& line : log.lines()) EXPECT_THAT(line.text, Not(HasSubstr("NOT-A-VALID-ID")));
}

TEST(AnalyticsDefaultCheck, TheAppServiceIsReadyWhenItsFolderCanBeWritten) {
  TempFolder folder;
  eng::Scene scene;
  scene.MakeCurrent();
  // Built by hand because AnalyticsScene would replace the dependency check; here the manager's
  // own check runs against the folder.
  auto* analytics = scene.CreateObject("Analytics")->AddComponent<AnalyticsManager>();
  analytics->setDataFolder(folder.path());
  scene.Tick(0.0f);
  // Polls at most 5000 times with a millisecond's sleep, so a check that never answers ends the
  // wait instead of hanging the run.
  for (int i = 0; i < 5000 && !analytics->dependencyCheckAnswered(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(analytics->appAnalyticsReady());
  analytics->LogScreen("Home");
  EXPECT_EQ(ReadRecords(folder.path(), "app.jsonl").size(), 1u);
}

}  // namespace
