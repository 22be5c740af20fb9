/*
 * Keeps the player's progress and this installation's service identity as text values in a
 * key-value store. Values of the main dataset pass through `_cache`: Get fills it on first use and
 * Set updates it before writing, while preferences and the identity go straight to the store.
 * Lists and launch records are parsed on reading and test-parsed before writing, and text that
 * does not parse is copied to a spare key. Awake opens the store first, since raising the unlocked
 * level and asking for the identity both read from it. The identity request finishes later, in
 * FinishSync.
 */
#include "services/data_manager.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/log.h"
#include "records/level_wire.h"
#include "records/outside_json.h"
#include "services/scene_http.h"

namespace {

// These strings are the keys under which values already sit in players' databases. Changing one
// makes the value stored under the old key read as absent, so a C++ name may change here but its
// text may not.
constexpr const char* kInstallTime = "InstallTime";
constexpr const char* kUserSegment = "UserSegment";
constexpr const char* kUsername = "Username";
constexpr const char* kMaxLevelUnlocked = "MaxLevelUnlocked";
constexpr const char* kUserCreatedLevels = "UserCreatedLevels";
constexpr const char* kUserPublicLevels = "UserPublicLevels";
constexpr const char* kFavoriteLevels = "FavoriteLevels";
constexpr const char* kFavoritedLevels = "FavoritedLevels";
constexpr const char* kMyLevels = "MyLevels";
constexpr const char* kFinishedLevels = "FinishedLevels";
constexpr const char* kRatingRequestSeen = "RatingRequestSeen";
constexpr const char* kSandboxIntroSeen = "SandboxIntroSeen";
constexpr const char* kSelectBodyTutorialSeen = "SelectBodyTutorialSeen";
constexpr const char* kNewLevelsFirstLaunchOver = "NewLevelsNotificationFirstLaunchOver";
constexpr const char* kNewestCreationTimestamp = "NewestCreationTimestamp";
constexpr const char* kBestLaunches = "BestLaunches";

// These two keys belong to the "Preferences" dataset and are read and written without `_cache`,
// unlike the keys above.
constexpr const char* kAudioMuted = "audioMuted";
constexpr const char* kCheckpoint = "Checkpoint";
// Id and token are one value, so that a write cut short never pairs an id with another id's token.
constexpr const char* kIdentityKey = "Current";

// Accepts only text that is a whole int from first to last character. "12" gives 12 and "-5" gives
// -5, while "12a" stops early with `ptr` short of `end` and gives nothing, as do " 12", "+12",
// empty text and numbers too large for an int.
std::optional<int> ParseInt(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

// Letter case is ignored, so "True", as SetBool writes it, and "true" both read as true. Other
// text, "1" included, gives nothing, which leaves the choice of a default to the caller.
std::optional<bool> ParseBool(const std::string& text) {
  std::string lower(text);
  // The parameter is unsigned char because std::tolower is undefined for negative values, which a
  // plain char can hold for bytes above 0x7F.
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "true") return true;
  if (lower == "false") return false;
  return std::nullopt;
}

// Reads one int or bool from a dataset without the "DataManager" cache (preferences).
template <typename T>
T ReadPreference(eng::KeyValueStore& store, const char* key, T absent,
                 std::optional<T> (*parse)(const std::string&)) {
  // A closed store, an absent key and an unreadable value all end in `absent`; only the unreadable
  // value is logged, since the other two are normal on a first start or in a throwaway game.
  if (!store.isOpen()) return absent;
  auto text = store.Get(DataManager::kPreferences, key);
  if (!text) return absent;
  if (auto v = parse(*text)) return *v;
  eng::Log::warn("Stored preference {0} has an unreadable value; using its default", key);
  return absent;
}

// Checks presence, type and length together, so a caller that gets true may take the field as a
// string without further tests. An empty string counts as missing.
bool ValidIdentityField(const nlohmann::ordered_json& answer, const char* name) {
  auto it = answer.find(name);
  return it != answer.end() && it->is_string() && !it->get_ref<const std::string&>().empty() &&
         it->get_ref<const std::string&>().size() <= wire::kMaxIdentityFieldBytes;
}

}  // namespace

void DataManager::OpenStore() {
  // Resolved (and made, for this user alone) whatever the settings: a folder named by a flag may not
  // exist yet on a first start.
  std::string folder =
      eng::DataFolder::Resolve(dataFolder.empty() ? std::nullopt : std::optional<std::string>(dataFolder));
  // The store simply stays closed here. Values set later still live in `_cache` for this run, but
  // Set reports false for them.
  if (folder.empty()) {
    eng::Log::error("DataManager has no data folder; progress will not be kept");
  } else {
    std::string path = (std::filesystem::path(folder) / kDatabaseFileName).string();
    if (_store.Open(path)) {
      // The files hold the identity token: readable by this user only.
      for (const char* suffix : {"", "-wal", "-shm"}) {
        // With an empty suffix this is the database itself; "-wal" and "-shm" are the write-ahead
        // log and its shared index, which SQLite keeps beside it in WAL mode. They need not exist,
        // hence the check before the mode is changed.
        std::string file = path + suffix;
        if (std::filesystem::exists(file)) ::chmod(file.c_str(), S_IRUSR | S_IWUSR);
      }
    } else {
      eng::Log::error("DataManager could not open {0}; progress will not be kept", path);
    }
  }
}

// The order matters. The store must be open before the checkpoint preference and the cached token
// are read, and `_http` must be set before SyncUser, which gives up on a null client.
void DataManager::Awake() {
  if (persistent) OpenStore();
  GrandfatherCheckpoints();
  _http = http ? http : &SceneHttpClient(scene());
  SyncUser();
}

// Cancels a request still under way, because its callback would work on this component. Zero means
// that no request is pending, so it is both the test and the value left behind.
void DataManager::OnDestroy() {
  if (_http && _syncRequest != 0) _http->Cancel(_syncRequest);
  _syncRequest = 0;
}

std::optional<std::string> DataManager::Get(const std::string& key) {
  auto it = _cache.find(key);
  if (it != _cache.end()) return it->second;
  // Absence is cached too: a key with no value is stored in `_cache` as an empty optional, and
  // later calls find it there instead of asking the store again.
  std::optional<std::string> value = _store.isOpen() ? _store.Get(kDataset, key) : std::nullopt;
  _cache.emplace(key, value);
  return value;
}

// No value means the key is removed from the store. The cache changes before the write is tried,
// so for the rest of the run reads give the new value even when the result is false. Without
// `persistent` the cache is the only place written, and that counts as success.
bool DataManager::Set(const std::string& key, const std::optional<std::string>& value) {
  // The text is about to change without `_best` being told, so the parsed table must be rebuilt
  // before its next use. SetText leaves this flag alone because its caller updates `_best` itself.
  if (key == kBestLaunches) _bestRead = false;
  _cache[key] = value;
  if (!persistent) return true;
  if (!_store.isOpen()) {
    eng::Log::error("DataManager could not store {0}: no database", key);
    return false;
  }
  bool ok = value ? _store.Set(kDataset, key, *value) : _store.Remove(kDataset, key);
  if (!ok) eng::Log::error("DataManager could not store {0}", key);
  return ok;
}

void DataManager::KeepAside(const std::string& key, const std::string& text) {
  // Under the first free numbered key beside it, unless this very text is kept already: the next
  // write of the list replaces it, and nothing else is ever to be lost with it.
  for (int n = 1; n <= kMaxKeptAside; ++n) {
    // The first copy of an unreadable "FavoriteLevels" goes to "FavoriteLevels.Unreadable.1", a
    // different unreadable text later to "FavoriteLevels.Unreadable.2".
    const std::string aside = key + kKeptAsideInfix + std::to_string(n);
    const std::optional<std::string> kept = Get(aside);
    // The damaged text stays under its own key until the list is next written, so every read of
    // the list comes here again. Without this match each read would use up another number.
    if (kept && *kept == text) return;
    if (kept) continue;
    if (Set(aside, text)) {
      eng::Log::warn("Stored {0} cannot be read; its text is kept under {1}", key, aside);
      ++_keptAsideCount;
    } else {
      eng::Log::error("Stored {0} cannot be read, and its text could not be kept aside", key);
    }
    return;
  }
  // Reached only when all the numbered keys hold other texts. This one is then not copied, and the
  // next write of the list replaces it.
  eng::Log::error("Stored {0} cannot be read; {1} earlier unreadable texts of it are kept already", key, kMaxKeptAside);
}

// Parses the text just as a later read will and throws the result away. A writer can produce text
// beyond the reader's limits; checking before Set means that neither the cache nor the store has
// changed when the answer is false.
template <typename Record>
bool DataManager::ReadsBack(const std::string& key, const std::string& text) {
  Record check;
  std::string error;
  if (FromJsonText(text, check, &error)) return true;
  eng::Log::error("DataManager does not store {0}: the reader would refuse it ({1}); the stored value stays", key, error);
  return false;
}

LevelsData DataManager::GetLevels(const std::string& key) {
  auto text = Get(key);
  if (!text) return {};
  LevelsData levels;
  std::string error;
  if (!FromJsonText(*text, levels, &error)) {
    // The caller gets an empty list and may well save it back with an entry added, so the old text
    // has to be copied before returning.
    eng::Log::warn("Stored {0} is not a valid list of levels ({1}); reading it as empty", key, error);
    KeepAside(key, *text);
    return {};
  }
  return levels;
}

bool DataManager::SetLevels(const LevelsData& levels, const std::string& key) {
  std::string text = ToJsonText(levels);
  if (!ReadsBack<LevelsData>(key, text)) return false;
  // `text` is moved only after ReadsBack has looked at it; nothing may use it after this call.
  return Set(key, std::move(text));
}

// Gives 0 both for a key never written and for text that is not a number, so callers cannot tell
// these from a stored 0. Unreadable numbers are only logged, not kept aside as lists are.
int DataManager::GetInt(const std::string& key) {
  auto text = Get(key);
  if (!text) return 0;
  if (auto v = ParseInt(*text)) return *v;
  eng::Log::warn("Stored {0} is not a whole number; reading it as 0", key);
  return 0;
}

bool DataManager::SetInt(const std::string& key, int value) { return Set(key, std::to_string(value)); }

bool DataManager::GetBool(const std::string& key) {
  auto text = Get(key);
  if (!text) return false;
  if (auto v = ParseBool(*text)) return *v;
  eng::Log::warn("Stored {0} is neither True nor False; reading it as False", key);
  return false;
}

bool DataManager::SetBool(const std::string& key, bool value) { return Set(key, std::string(value ? "True" : "False")); }

std::vector<std::string> DataManager::GetIds(const std::string& key) {
  auto text = Get(key);
  if (!text) return {};
  LevelIds ids;
  std::string error;
  if (!FromJsonText(*text, ids, &error)) {
    eng::Log::warn("Stored {0} is not a valid list of ids ({1}); reading it as empty", key, error);
    KeepAside(key, *text);
    return {};
  }
  // A member of a local is not moved by a plain return, so the explicit move spares a copy of the
  // whole list.
  return std::move(ids.ids);
}

bool DataManager::SetIds(const std::string& key, const std::vector<std::string>& ids) {
  LevelIds record;
  record.ids = ids;
  std::string text = ToJsonText(record);
  if (!ReadsBack<LevelIds>(key, text)) return false;
  return Set(key, std::move(text));
}

namespace {
// The stored records: an object of ids and counts of at least one, within the limits; nothing
// when the text is anything else.
std::optional<std::map<std::string, int>> ReadBestLaunches(const std::string& text) {
  nlohmann::ordered_json j;
  if (!ParseJsonObject(text, j, nullptr, DataManager::kMaxBestLaunches)) return std::nullopt;
  std::map<std::string, int> out;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it.key().empty() || it.key().size() > DataManager::kMaxBestLaunchesIdLength) return std::nullopt;
    // A number written with a fraction, such as 3.0, is a float to the parser and is refused.
    if (!it.value().is_number_integer()) return std::nullopt;
    const long long n = it.value().get<long long>();
    // The range is tested on the 64-bit value, so the cast to int below cannot cut anything off.
    // {"a":3,"b":0} fails here on "b", and "a" is dropped with it.
    if (n < 1 || n > 1000000) return std::nullopt;
    out.emplace(it.key(), static_cast<int>(n));
  }
  return out;
}
}  // namespace

std::map<std::string, int> DataManager::bestLaunches() {
  auto text = Get(kBestLaunches);
  if (!text) return {};
  std::optional<std::map<std::string, int>> best = ReadBestLaunches(*text);
  if (!best) {
    eng::Log::warn("Stored {0} is not a record of launches by level; reading it as empty", kBestLaunches);
    KeepAside(kBestLaunches, *text);
    return {};
  }
  return std::move(*best);
}

bool DataManager::setBestLaunches(const std::map<std::string, int>& best) {
  nlohmann::json j = nlohmann::json::object();
  for (const auto& [id, n] : best) j[id] = n;
  // With `replace`, bytes in an id that are not valid UTF-8 become the replacement character; the
  // default handler would throw. The finished text then goes through ReadBestLaunches, so an id
  // that is empty or too long or a count outside 1 to 1000000 leaves the stored value alone.
  std::string text = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (!ReadBestLaunches(text)) {
    eng::Log::error("DataManager does not store {0}: the reader would refuse it; the stored value stays", kBestLaunches);
    return false;
  }
  return Set(kBestLaunches, std::move(text));
}

// Does not clear `_bestRead` as Set does: a caller that writes the launch records through here
// must already have made the same change in `_best`.
bool DataManager::SetText(const std::string& key, const std::string& value) {
  std::optional<std::string>& cached = _cache[key];
  // Assigning into the existing string keeps its buffer, so a text no longer than the room it has
  // is copied without a new allocation. The first write of a key has no string yet and creates
  // one.
  if (cached) cached->assign(value);
  else cached.emplace(value);
  if (!persistent) return true;
  if (!_store.isOpen()) {
    eng::Log::error("DataManager could not store {0}: no database", key);
    return false;
  }
  const bool ok = _store.Set(kDataset, key, value);
  if (!ok) eng::Log::error("DataManager could not store {0}", key);
  return ok;
}

void DataManager::KeepBestLaunchesRead() {
  if (_bestRead) return;
  const std::map<std::string, int> best = bestLaunches();
  // std::map hands out its entries in id order, so the vector starts out sorted, as the binary
  // searches below require.
  _best.assign(best.begin(), best.end());
  // Leaves room so that new levels seldom move the table: 10 records reserve 64 places, 100
  // reserve 200, and 3000 are held to the limit of 4096.
  _best.reserve(std::min(kMaxBestLaunches, std::max<size_t>(64, _best.size() * 2)));
  _bestRead = true;
}

namespace {
// Allows only printable ASCII without the space. RecordLaunches depends on this when it writes
// JSON by hand, since control characters and non-ASCII bytes, which would need more care than a
// backslash, cannot occur.
bool PlainId(const std::string& id) {
  return !id.empty() && id.size() <= DataManager::kMaxBestLaunchesIdLength &&
         std::all_of(id.begin(), id.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}
}  // namespace

int DataManager::bestLaunchesFor(const std::string& levelId) {
  KeepBestLaunchesRead();
  const auto it = std::lower_bound(_best.begin(), _best.end(), levelId,
                                   [](const std::pair<std::string, int>& e, const std::string& id) { return e.first < id; });
  // The search gives the first id not less than the one wanted, which may be a different id or the
  // end, so the match has to be checked.
  return it != _best.end() && it->first == levelId ? it->second : 0;
}

// With {"a":5} stored, recording 3 for "a" writes {"a":3}, recording 7 changes nothing and returns
// false, and recording 4 for "b" adds an entry. False can also mean that the write failed.
bool DataManager::RecordLaunches(const std::string& levelId, int launches) {
  // Ids are the service's and the shipped levels' plain ASCII; anything else is not kept.
  if (launches < 1 || !PlainId(levelId)) return false;
  KeepBestLaunchesRead();
  auto it = std::lower_bound(_best.begin(), _best.end(), levelId,
                             [](const std::pair<std::string, int>& e, const std::string& id) { return e.first < id; });
  const bool known = it != _best.end() && it->first == levelId;
  if (known && it->second <= launches) return false;
  // A record the table's own writer would refuse, or a table read with ids that are not plain,
  // takes the careful way, which checks the text before it is stored.
  if (launches > 1000000 || (!known && _best.size() >= kMaxBestLaunches) ||
      !std::all_of(_best.begin(), _best.end(), [](const auto& e) { return PlainId(e.first); })) {
    // Works on a copy, so `_best` keeps its old contents if setBestLaunches refuses the result. If
    // it accepts, Set clears `_bestRead` and the next use rereads the table.
    std::map<std::string, int> best(_best.begin(), _best.end());
    best[levelId] = launches;
    return setBestLaunches(best);
  }
  // `it` is still valid because `_best` has not changed since the search, and inserting exactly
  // there keeps the ids sorted.
  if (known) it->second = launches;
  else _best.insert(it, {levelId, launches});
  // The text the JSON writer makes of the table: ids in byte order, and in plain ASCII ids only the
  // quote and the backslash escaped.
  _bestText.clear();
  // `_bestText` is a member so that its buffer is reused from one win to the next. For a=3 and b=4
  // the loop builds {"a":3,"b":4}.
  _bestText += '{';
  // Counts on this path are at most 1000000, seven digits, so std::to_chars cannot run out of
  // room. It writes no terminating zero, hence the append up to `written.ptr`.
  char digits[16];
  for (const auto& [id, n] : _best) {
    // Only the opening brace is there before the first entry, so a size above 1 means that an
    // entry has been written and a comma is due.
    if (_bestText.size() > 1) _bestText += ',';
    _bestText += '"';
    for (char c : id) {
      if (c == '"' || c == '\\') _bestText += '\\';
      _bestText += c;
    }
    _bestText += "\":";
    const auto written = std::to_chars(digits, digits + sizeof digits, n);
    _bestText.append(digits, written.ptr);
  }
  _bestText += '}';
  const bool ok = SetText(kBestLaunches, _bestText);
  _bestRead = true;
  return ok;
}

int DataManager::installTime() { return GetInt(kInstallTime); }
bool DataManager::setInstallTime(int value) { return SetInt(kInstallTime, value); }
std::optional<std::string> DataManager::userSegment() { return Get(kUserSegment); }
bool DataManager::setUserSegment(const std::optional<std::string>& value) { return Set(kUserSegment, value); }
std::optional<std::string> DataManager::username() { return Get(kUsername); }
bool DataManager::setUsername(const std::optional<std::string>& value) { return Set(kUsername, value); }
int DataManager::maxLevelUnlocked() { return GetInt(kMaxLevelUnlocked); }
bool DataManager::setMaxLevelUnlocked(int value) { return SetInt(kMaxLevelUnlocked, value); }
LevelsData DataManager::userCreatedLevels() { return GetLevels(kUserCreatedLevels); }
bool DataManager::setUserCreatedLevels(const LevelsData& value) { return SetLevels(value, kUserCreatedLevels); }
LevelsData DataManager::userPublicLevels() { return GetLevels(kUserPublicLevels); }
bool DataManager::setUserPublicLevels(const LevelsData& value) { return SetLevels(value, kUserPublicLevels); }
LevelsData DataManager::favoriteLevels() { return GetLevels(kFavoriteLevels); }
bool DataManager::setFavoriteLevels(const LevelsData& value) { return SetLevels(value, kFavoriteLevels); }
std::vector<std::string> DataManager::favoritedLevels() { return GetIds(kFavoritedLevels); }
bool DataManager::setFavoritedLevels(const std::vector<std::string>& ids) { return SetIds(kFavoritedLevels, ids); }
std::vector<std::string> DataManager::myLevels() { return GetIds(kMyLevels); }
bool DataManager::setMyLevels(const std::vector<std::string>& ids) { return SetIds(kMyLevels, ids); }
std::vector<std::string> DataManager::finishedLevels() { return GetIds(kFinishedLevels); }
bool DataManager::setFinishedLevels(const std::vector<std::string>& ids) { return SetIds(kFinishedLevels, ids); }
bool DataManager::ratingRequestSeen() { return GetBool(kRatingRequestSeen); }
bool DataManager::setRatingRequestSeen(bool value) { return SetBool(kRatingRequestSeen, value); }
bool DataManager::sandboxIntroSeen() { return GetBool(kSandboxIntroSeen); }
bool DataManager::setSandboxIntroSeen(bool value) { return SetBool(kSandboxIntroSeen, value); }
bool DataManager::selectBodyTutorialSeen() { return GetBool(kSelectBodyTutorialSeen); }
bool DataManager::setSelectBodyTutorialSeen(bool value) { return SetBool(kSelectBodyTutorialSeen, value); }
bool DataManager::newLevelsNotificationFirstLaunchOver() { return GetBool(kNewLevelsFirstLaunchOver); }
bool DataManager::setNewLevelsNotificationFirstLaunchOver(bool value) { return SetBool(kNewLevelsFirstLaunchOver, value); }
int DataManager::newestCreationTimestamp() { return GetInt(kNewestCreationTimestamp); }
bool DataManager::setNewestCreationTimestamp(int value) { return SetInt(kNewestCreationTimestamp, value); }

// An install time of 1700000000 read at 1700000090 gives 90. While no install time is stored it
// counts as 0, and the result is the plain Unix time.
int DataManager::timeSinceInstall() {
  auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return static_cast<int>(now.count() - static_cast<long long>(installTime()));
}

// Reads the store anew on each call and never puts the identity in `_cache`. Only the field asked
// for is checked; text that is not a JSON object, or lacks a usable field, counts as no identity,
// which leads SyncUser to request a new one.
std::optional<std::string> DataManager::IdentityField(const char* name) {
  if (!_store.isOpen()) return std::nullopt;
  auto text = _store.Get(kIdentity, kIdentityKey);
  if (!text) return std::nullopt;
  nlohmann::ordered_json stored;
  std::string why;
  if (!ParseJsonObject(*text, stored, &why) || !ValidIdentityField(stored, name)) {
    eng::Log::warn("The cached identity is unreadable; it will be asked for again");
    return std::nullopt;
  }
  return stored[name].get<std::string>();
}

std::optional<std::string> DataManager::userId() { return IdentityField("identityId"); }
std::optional<std::string> DataManager::identityToken() { return IdentityField("token"); }

bool DataManager::audioMuted() { return ReadPreference<bool>(_store, kAudioMuted, false, &ParseBool); }
// Fails whenever the store is closed, also when `persistent` is false, because preferences have no
// cache to fall back on.
bool DataManager::setAudioMuted(bool value) {
  return _store.isOpen() && _store.Set(kPreferences, kAudioMuted, value ? "True" : "False");
}
int DataManager::checkpoint() { return ReadPreference<int>(_store, kCheckpoint, 0, &ParseInt); }
bool DataManager::setCheckpoint(int value) {
  return _store.isOpen() && _store.Set(kPreferences, kCheckpoint, std::to_string(value));
}

void DataManager::ResetValues() {
  // Each setter writes on its own, so this is a series of separate writes and not one transaction.
  // Their results are not looked at; a failed one is only logged.
  setInstallTime(0);
  setUserSegment(std::nullopt);
  setMaxLevelUnlocked(0);
  setUserCreatedLevels(LevelsData{});
  setRatingRequestSeen(false);
  setSandboxIntroSeen(false);
  setSelectBodyTutorialSeen(false);
}

// A checkpoint of 7 with level 3 unlocked raises the level to 7, while 3 against 7 does nothing. A
// missing checkpoint reads as 0 and so raises nothing above the default.
void DataManager::GrandfatherCheckpoints() {
  int old = checkpoint();
  // Only write when it raises the value, so that a normal start leaves the file untouched.
  if (old > maxLevelUnlocked()) setMaxLevelUnlocked(old);
}

// The cached identity is renewed rather than replaced: its token goes in the Authorization header
// (never in a body) and the service answers the same identity with a renewed token. The old token
// stays in the store, and keeps working at the service, until the renewed one has been written
// here. Only a token the service refuses makes this installation ask for a new identity.
void DataManager::SyncUser() {
  // One request at a time: a second call while one is pending does nothing, so two answers cannot
  // compete to be stored.
  if (_syncRequest != 0) return;
  if (serviceBaseUrl.empty() || _http == nullptr) {
    eng::Log::info("DataManager sync failure");
    return;
  }
  eng::HttpHeaders headers;
  // After a refusal the old token is still in the store, so the flag is what keeps it from being
  // sent again.
  std::optional<std::string> token = _askForNewIdentity ? std::nullopt : identityToken();
  if (token) headers.emplace_back("Authorization", "Bearer " + *token);
  // The answer may arrive after this component is gone. The callback tests this weak pointer
  // before it touches `this`.
  std::weak_ptr<int> weak = life();
  // Fixed when the request is sent, because FinishSync reads a 401 differently depending on
  // whether a token went with it.
  const bool renewing = token.has_value();
  _syncRequest = _http->Post(serviceBaseUrl + "/identity", headers, "",
                             [this, weak, renewing](const eng::HttpResponse& r) {
                               if (weak.expired()) return;
                               FinishSync(r, renewing);
                             });
}

void DataManager::FinishSync(const eng::HttpResponse& response, bool renewing) {
  // Must come first: SyncUser returns at once while this is not 0, so the retry below would
  // otherwise never be sent.
  _syncRequest = 0;
  // The retry goes out without a token, so `renewing` is false when its answer comes. A second 401
  // then falls through to the failure below, and the two cannot loop.
  if (renewing && response.ok && response.status == 401) {
    eng::Log::warn("The level service no longer knows this installation's identity; asking for a new one");
    _askForNewIdentity = true;
    SyncUser();
    return;
  }
  if (!response.ok || response.status != 200) {
    eng::Log::info("DataManager sync failure");
    return;
  }
  wire::IdentityAnswer answer;
  std::string error;
  if (!wire::ReadIdentityAnswer(response.body, answer, &error)) {
    eng::Log::warn("DataManager: the identity answer is not valid ({0})", error);
    eng::Log::info("DataManager sync failure");
    return;
  }
  // Compared before the write below, since userId reads the stored identity and would afterwards
  // give the new one.
  if (renewing && userId() != answer.identityId)
    eng::Log::warn("The level service answered the renewal with another identity; using it");
  nlohmann::json identity = {{"identityId", answer.identityId}, {"token", answer.token}};
  bool stored = _store.isOpen() && _store.Set(kIdentity, kIdentityKey, identity.dump());
  // Cleared only once the new identity is in the store. If the write fails, the refused token is
  // still the stored one, and the next SyncUser must go on leaving it out.
  if (stored) _askForNewIdentity = false;
  eng::Log::info(stored ? "DataManager sync success" : "DataManager sync failure");
}
