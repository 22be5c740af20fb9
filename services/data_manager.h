#pragma once
// The player's progress, creations, favourites and one-time flags, kept on the device across runs,
// and this installation's identity at the level service.
//
// Everything lives in one SQLite file in the data folder: the dataset "DataManager" (one text value
// per key), the preference store (dataset "Preferences": "audioMuted", "Checkpoint") and the cached
// identity (dataset "Identity"). Every Set is committed before it returns.
//
// Settings are public fields read in Awake: add the component to an inactive object, set them, then
// activate it (or leave the defaults: the resolved data folder, no level service, the scene's HTTP
// client).
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/behavior.h"
#include "engine/http.h"
#include "engine/kvstore.h"
#include "records/records.h"

class DataManager : public Singleton<DataManager> {
 public:
  using LevelIds = ::LevelIds;

  // Settings.
  // Folder of the database file; empty resolves the data folder (flag, environment, per-user folder).
  std::string dataFolder;
  // False: no database is opened and values live only as long as the scene (throwaway games).
  bool persistent = true;
  // Level service base URL without a trailing slash; empty means there is no service to reach.
  std::string serviceBaseUrl;
  // Client used for the identity request; null uses the scene's shared client, polled every frame.
  eng::HttpClient* http = nullptr;

  static constexpr const char* kDatabaseFileName = "tessaly.sqlite";
  static constexpr const char* kDataset = "DataManager";
  static constexpr const char* kPreferences = "Preferences";
  static constexpr const char* kIdentity = "Identity";

  void Awake() override;
  void OnDestroy() override;

  // Whether the database file is open; when it is not, reads give absent values and writes fail.
  bool isOpen() const { return _store.isOpen(); }
  const std::string& databasePath() const { return _store.path(); }

  // Through the read cache: a key is read from the file at most once per run.
  std::optional<std::string> Get(const std::string& key);
  // Updates the cache, then writes (nothing removes the key). False, logged, when the write failed.
  bool Set(const std::string& key, const std::optional<std::string>& value);

  // An absent or unreadable value gives an empty list. An unreadable text is first kept aside under
  // the key KEY.Unreadable.N (the first free N), so the next write of the list loses none of it.
  LevelsData GetLevels(const std::string& key);
  // False, with nothing written, when the list's text would not read back (too many records or
  // bodies, or a text too long): such a write would empty the list for every later read.
  bool SetLevels(const LevelsData& levels, const std::string& key);

  static constexpr const char* kKeptAsideInfix = ".Unreadable.";
  static constexpr int kMaxKeptAside = 20;
  // How many unreadable stored texts this run has kept aside; the screens tell the player.
  int keptAsideCount() const { return _keptAsideCount; }

  // Typed properties. Reads of values that do not parse give the absent value and log a warning.
  int installTime();
  bool setInstallTime(int value);
  std::optional<std::string> userSegment();
  bool setUserSegment(const std::optional<std::string>& value);
  std::optional<std::string> username();
  bool setUsername(const std::optional<std::string>& value);
  int maxLevelUnlocked();
  bool setMaxLevelUnlocked(int value);
  LevelsData userCreatedLevels();
  bool setUserCreatedLevels(const LevelsData& value);
  LevelsData userPublicLevels();
  bool setUserPublicLevels(const LevelsData& value);
  LevelsData favoriteLevels();
  bool setFavoriteLevels(const LevelsData& value);
  std::vector<std::string> favoritedLevels();
  bool setFavoritedLevels(const std::vector<std::string>& ids);
  std::vector<std::string> myLevels();
  bool setMyLevels(const std::vector<std::string>& ids);
  std::vector<std::string> finishedLevels();
  bool setFinishedLevels(const std::vector<std::string>& ids);
  bool ratingRequestSeen();
  bool setRatingRequestSeen(bool value);
  bool sandboxIntroSeen();
  bool setSandboxIntroSeen(bool value);
  bool selectBodyTutorialSeen();
  bool setSelectBodyTutorialSeen(bool value);
  bool newLevelsNotificationFirstLaunchOver();
  bool setNewLevelsNotificationFirstLaunchOver(bool value);
  int newestCreationTimestamp();
  bool setNewestCreationTimestamp(int value);
  // The fewest launches each level was won with, by level id ("BestLaunches", a JSON object of ids
  // and whole numbers). A stored text that does not read is kept aside and reads as no records.
  std::map<std::string, int> bestLaunches();
  bool setBestLaunches(const std::map<std::string, int>& best);
  // The record of `levelId`, 0 when it has none.
  int bestLaunchesFor(const std::string& levelId);
  // Keeps `launches` as the record of `levelId` when it has none or a larger one; true when it did.
  bool RecordLaunches(const std::string& levelId, int launches);
  // Most levels with a record and longest id kept: outside input bounds, a played level is one entry.
  static constexpr size_t kMaxBestLaunches = 4096;
  static constexpr size_t kMaxBestLaunchesIdLength = 128;

  // Whole seconds since 1970-01-01 00:00 UTC, minus installTime.
  int timeSinceInstall();
  // The identity id the level service gave this installation, as cached; nothing before the first
  // successful contact.
  std::optional<std::string> userId();
  // The secret that goes with userId when talking to the level service. Never log it.
  std::optional<std::string> identityToken();

  // The preference store, outside the "DataManager" dataset.
  bool audioMuted();
  bool setAudioMuted(bool value);
  int checkpoint();
  bool setCheckpoint(int value);

  // Back to the fresh-install values for the progress keys; the other keys keep their values.
  void ResetValues();
  // Raises maxLevelUnlocked to the "Checkpoint" preference of earlier versions; never lowers it.
  void GrandfatherCheckpoints();
  // Asks the level service for this installation's identity and caches the answer: with a cached
  // identity, the same identity with a renewed token (the cached token in the Authorization header);
  // without one, or when the service refuses the cached token, a new identity. Logs "DataManager
  // sync success" or "DataManager sync failure".
  void SyncUser();
  // True while an identity request is under way.
  bool syncing() const { return _syncRequest != 0; }

 private:
  void OpenStore();
  int GetInt(const std::string& key);
  bool SetInt(const std::string& key, int value);
  bool GetBool(const std::string& key);
  bool SetBool(const std::string& key, bool value);
  std::vector<std::string> GetIds(const std::string& key);
  bool SetIds(const std::string& key, const std::vector<std::string>& ids);
  std::optional<std::string> IdentityField(const char* name);
  void FinishSync(const eng::HttpResponse& response, bool renewing);
  void KeepAside(const std::string& key, const std::string& text);
  template <typename Record>
  static bool ReadsBack(const std::string& key, const std::string& text);
  // Like Set, reusing the room of the cached text: a value written often costs no allocation.
  bool SetText(const std::string& key, const std::string& value);
  // The launch records as last read or written, sorted by id with room to grow.
  void KeepBestLaunchesRead();

  eng::KeyValueStore _store;
  std::unordered_map<std::string, std::optional<std::string>> _cache;
  eng::HttpClient* _http = nullptr;
  eng::HttpRequestId _syncRequest = 0;
  // The service refused the cached token: the next request asks for a new identity.
  bool _askForNewIdentity = false;
  int _keptAsideCount = 0;
  // The stored launch records read once and kept in step with every write, so that a win looks up
  // and keeps its count without parsing and building the table anew; reread when the stored text
  // is written any other way.
  std::vector<std::pair<std::string, int>> _best;
  bool _bestRead = false;
  std::string _bestText;
};
