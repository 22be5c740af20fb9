/*
 * Appends analytics records as lines of JSON to files in one folder under the data folder. Start
 * settles that folder and decides which destinations are open: the mobile file needs a well-formed
 * app id, the app file a passed folder check, the engine file just a data folder. CustomEvent adds
 * the user's details to the parameters and passes them to the three senders in turn. The folder
 * check may run on its own thread, which hands its answer over through two atomics; Update, polled
 * from the frame, picks it up and logs a failure. The senders share the line, key and message
 * buffers, so they must run one after another on a single thread.
 */
#include "reporting/analytics_manager.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include "engine/kvstore.h"
#include "engine/threads.h"
#include "engine/log.h"
#include "engine/number_text.h"

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define TESSALY_HAS_BACKTRACE 1
#endif

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr const char* kAnalyticsFolder = "analytics";

// Exactly 32 lower-case hexadecimal digits; a capital letter or a dash makes the id invalid.
bool IsValidAppId(const std::string& id) {
  return id.size() == 32 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Appends `line` (one record and its newline) with a single write: every line is complete once the
// call returns. The folder is made only when the file cannot be opened for want of it, so that an
// event on a frame costs no allocation.
bool AppendText(const std::string& path, const std::string& line) {
  // O_APPEND puts the data at the current end of the file, so existing records are never
  // overwritten.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0 && errno == ENOENT) {
    std::error_code ec;
    // The error code is not read: if the folder could not be made, the second open fails too and
    // is reported below.
    fs::create_directories(fs::path(path).parent_path(), ec);
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  }
  if (fd < 0) {
    eng::Log::error("Could not open the analytics file {0}.", path);
    return false;
  }
  std::size_t written = 0;
  bool ok = true;
  // A write may take fewer bytes than asked. With 100 bytes to write and 60 taken, the next pass
  // offers the remaining 40 from offset 60.
  while (written < line.size()) {
    const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
    // A signal interrupted the call before anything was written, so the same bytes are offered
    // again.
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as a failure as well; otherwise the loop could spin without progress.
    if (n <= 0) {
      ok = false;
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(fd) != 0) ok = false;
  if (!ok) eng::Log::error("Could not write to the analytics file {0}.", path);
  return ok;
}

// Appends one record built as a JSON value (the records that are not sent during play).
bool AppendLine(const std::string& path, const Json& record) {
  // Texts from players may hold broken UTF-8; replace it rather than lose the record.
  return AppendText(path, record.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n');
}

// The app-analytics service's own check: it can run when its folder can be written.
AnalyticsDependencyStatus CheckFolder(const std::string& folder) {
  // The error-code overloads keep file system errors from throwing. This can run on the check
  // thread, where an escaping exception would end the program.
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) return AnalyticsDependencyStatus::UnavailableMissing;
  // Opening for append creates the file if needed and leaves existing records alone, so the probe
  // tests real write access without losing data.
  std::ofstream probe(fs::path(folder) / "app.jsonl", std::ios::app | std::ios::binary);
  return probe ? AnalyticsDependencyStatus::Available : AnalyticsDependencyStatus::UnavailableOther;
}

// Holds at most 32 frames, starting with this function's own; where backtraces are not available
// the array stays empty.
Json StackTrace() {
  Json frames = Json::array();
#ifdef TESSALY_HAS_BACKTRACE
  void* addresses[32];
  int n = backtrace(addresses, 32);
  if (char** symbols = backtrace_symbols(addresses, n)) {
    for (int i = 0; i < n; ++i) frames.push_back(symbols[i]);
    // The library returns the texts in one allocated block, so a single free releases them all.
    // The loop has already copied them into the array.
    free(symbols);
  }
#endif
  return frames;
}

// Whether two names are the same once their dots are underscores.
bool SameUnderscored(std::string_view a, std::string_view b) {
  // Compares in place, without building underscored copies: "a.b" equals "a_b", while "a.b" and
  // "ab" already differ in length.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] == '.' ? '_' : a[i];
    const char y = b[i] == '.' ? '_' : b[i];
    if (x != y) return false;
  }
  return true;
}

// Engine analytics keep the map as it is (bools as bools, enum values by name); the app-analytics
// service knows integers, floating-point numbers and texts only, so its bools are 0 and 1.
enum class Bools { AsBools, AsNumbers };
// The visitor picks the JSON form from the type held, so a new alternative in AnalyticsValue needs
// an overload here and in AppendValueText. For true, the app file gets 1 and the engine file gets
// true.
void WriteValue(JsonLine& line, std::string_view key, const AnalyticsValue& value, Bools bools) {
  struct Visitor {
    JsonLine& line;
    std::string_view key;
    Bools bools;
    void operator()(bool v) const {
      if (bools == Bools::AsNumbers)
        line.Integer(key, v ? 1 : 0);
      else
        line.Bool(key, v);
    }
    void operator()(int v) const { line.Integer(key, v); }
    void operator()(std::int64_t v) const { line.Integer(key, v); }
    void operator()(float v) const { line.Float(key, static_cast<double>(v)); }
    void operator()(double v) const { line.Float(key, v); }
    void operator()(const std::string& v) const { line.String(key, v); }
    void operator()(const AnalyticsEnumName& v) const { line.String(key, v.name); }
  };
  std::visit(Visitor{line, key, bools}, value.value());
}

// The value as AnalyticsValue::Text gives it, appended.
void AppendValueText(std::string& out, const AnalyticsValue& value) {
  struct Visitor {
    std::string& out;
    void Number(std::int64_t v) const {
      // The longest 64-bit value, -9223372036854775808, takes 20 characters, so 24 are enough.
      char buffer[24];
      const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
      out.append(buffer, ec == std::errc() ? end : buffer);
    }
    void operator()(bool v) const { out += v ? "True" : "False"; }
    void operator()(int v) const { Number(v); }
    void operator()(std::int64_t v) const { Number(v); }
    void operator()(float v) const { out += eng::ShortestText(v); }
    void operator()(double v) const { out += eng::ShortestText(v); }
    void operator()(const std::string& v) const { out += v; }
    void operator()(const AnalyticsEnumName& v) const { out += v.name; }
  };
  std::visit(Visitor{out}, value.value());
}

// "name=value" per parameter in order, joined with "; ", appended.
void AppendParameters(std::string& out, const AnalyticsParams& parameters) {
  // The flag puts the separator before every parameter but the first: a whole number 3 and a true
  // bool give "level=3; won=True". An empty map appends nothing.
  bool first = true;
  for (const auto& [name, value] : parameters) {
    if (!first) out += "; ";
    first = false;
    out += name;
    out += '=';
    AppendValueText(out, value);
  }
}

}  // namespace

// The check thread holds a pointer to this object, and destroying a std::thread that is still
// joinable ends the program, so the join must come first.
AnalyticsManager::~AnalyticsManager() { JoinCheck(); }

// Blocks until the check has finished. After a join the thread is no longer joinable, so repeated
// calls from Update, OnDestroy and the destructor do nothing.
void AnalyticsManager::JoinCheck() {
  if (_checkThread.joinable()) _checkThread.join();
}

// Builds the path afresh on each call; the event senders go through EventFile, which keeps the
// built paths.
std::string AnalyticsManager::ServiceFile(const char* name) const {
  return (fs::path(_dataFolder) / kAnalyticsFolder / name).string();
}

const std::string& AnalyticsManager::EventFile(EventService service) {
  // The paths are rebuilt when the data folder has changed since they were made. The empty test
  // covers the first call with an empty data folder, when both folder names are equal but no path
  // exists yet. The returned reference points into this cache, so a later rebuild changes the text
  // behind it.
  if (_filesFolder != _dataFolder || _files[0].empty()) {
    _filesFolder = _dataFolder;
    _files[static_cast<int>(EventService::App)] = ServiceFile("app.jsonl");
    _files[static_cast<int>(EventService::Mobile)] = ServiceFile("mobile.jsonl");
    _files[static_cast<int>(EventService::Engine)] = ServiceFile("engine.jsonl");
  }
  return _files[static_cast<int>(service)];
}

void AnalyticsManager::Start() {
  // A folder set beforehand is kept.
  if (_dataFolder.empty()) _dataFolder = eng::DataFolder::Resolve(std::nullopt);

  // A negative status means no answer yet. Together with the joinable test this keeps a second
  // Start from launching another check, whether the first is still running or has been answered.
  if (!_checkThread.joinable() && _checkStatus.load() < 0) {
    DependencyCheck check = _dependencyCheck ? _dependencyCheck : DependencyCheck(CheckFolder);
    // The lambda gets its own copy of the folder, so the check thread never reads _dataFolder
    // while the main thread might change it.
    std::string folder = _dataFolder.empty() ? std::string() : (fs::path(_dataFolder) / kAnalyticsFolder).string();
    // The answer only sets the handle; anything that logs waits for the main thread.
    auto run = [this, check = std::move(check), folder] {
      AnalyticsDependencyStatus status =
          folder.empty() ? AnalyticsDependencyStatus::UnavailableMissing : check(folder);
      // The ready flag is set before the status, so once Update sees an answer the flag already
      // agrees with it.
      if (status == AnalyticsDependencyStatus::Available) _appReady.store(true);
      _checkStatus.store(static_cast<int>(status));
    };
    // Without threads the check runs now; its answer is still reported from the frame hook.
    if (eng::kThreadsAvailable) {
      _checkThread = std::thread(std::move(run));
    } else {
      run();
    }
  }

  // Independent of the folder check: mobile records can be written while that check is still
  // running.
  _mobileReady = !_dataFolder.empty() && IsValidAppId(_settings.appId);
  if (!_mobileReady) {
    eng::Log::error("Mobile analytics are off: {0}",
                    _dataFolder.empty() ? "there is no data folder." : "the analytics app id is not valid.");
    // Leaves the session not running and writes no start record; RecordSession then returns early
    // as well.
    return;
  }
  _sessionRunning = true;
  _sessionResumed = std::chrono::steady_clock::now();
  AppendLine(ServiceFile("mobile.jsonl"), Json{{"session", "start"}});
}

// Cheap to call on each frame: it returns at once until the check has answered, and again after
// the one report. Storing the status is the check's last step, so the join here hardly waits.
void AnalyticsManager::Update() {
  if (_checkReported) return;
  int status = _checkStatus.load();
  if (status < 0) return;
  _checkReported = true;
  JoinCheck();
  if (status != static_cast<int>(AnalyticsDependencyStatus::Available))
    eng::Log::error("Could not resolve all analytics dependencies: {0}",
                    eng::ToString(static_cast<AnalyticsDependencyStatus>(status)));
}

void AnalyticsManager::OnDestroy() { JoinCheck(); }

void AnalyticsManager::CustomEvent(const std::string& eventName) {
  AnalyticsParams parameters;
  // The map has to be a named variable, since the overload that does the work takes it by
  // reference and adds to it.
  CustomEvent(eventName, parameters);
}

void AnalyticsManager::CustomEvent(const std::string& eventName, AnalyticsParams&& parameters) {
  // Inside the function the named parameter is an lvalue, so this picks the reference overload
  // rather than calling itself.
  CustomEvent(eventName, parameters);
}

// The caller's map is changed: the three user parameters are still in it after the call. Without a
// user source they are written with the default values of AnalyticsUser.
void AnalyticsManager::CustomEvent(const std::string& eventName, AnalyticsParams& parameters) {
  AnalyticsUser user = _userSource ? _userSource() : AnalyticsUser{};
  // The first non-empty identity is kept for good; a later change of user does not replace it.
  // Events sent before it is known carry no user id in the engine file.
  if (_userId.empty() && !user.identityId.empty()) {
    _userId = user.identityId;
    _engineUserId = _userId;
  }

  // Names made once, and room for all three at once: fewer allocations on the frame of an event.
  static const std::string kTimeSinceInstall = "time_since_install";
  static const std::string kMaxLevelUnlocked = "max_level_unlocked";
  static const std::string kUserSegment = "user_segment";
  parameters.Reserve(parameters.size() + 3);
  parameters.Set(kTimeSinceInstall, user.timeSinceInstall);
  parameters.Set(kMaxLevelUnlocked, user.maxLevelUnlocked);
  parameters.Set(kUserSegment, std::move(user.userSegment));

  if (_mobileReady) SendMobileEvent(eventName, parameters);
  // Until the folder check has passed, events skip the app file; they are not queued for later.
  if (_appReady.load()) SendAppEvent(eventName, parameters);

  // Needs no ready flag here, because SendEngineEvent itself refuses when there is no data folder.
  EngineAnalyticsResult result = SendEngineEvent(eventName, parameters);
  if (result != EngineAnalyticsResult::Ok) {
    // Neither call goes back through CustomEvent, so a lasting engine failure cannot recurse.
    CategoryEvent(_settings.engineFailureCategory, "reason", eng::ToString(result), 1);
    LogCustomException("Analytics Error", eng::ToString(result));
  }

  // Built after the senders have run, because SendAppEvent uses the same buffer for its own
  // message.
  _message.assign("[Analytics] Logged custom event: ");
  _message += eventName;
  _message += " (";
  AppendParameters(_message, parameters);
  _message += ')';
  eng::Log::Write(eng::LogLevel::Info, _message);
}

// Walks the parameters twice because texts and numbers go into separate objects: a text mode
// "easy" and an int score 7 give mode under attributes and score under metrics. Parameters of
// other types, such as bools, are left out.
void AnalyticsManager::SendMobileEvent(const std::string& eventName, const AnalyticsParams& parameters) {
  // Texts are attributes and whole numbers metrics; the service takes nothing else.
  _line.Begin();
  _line.String("event", eventName);
  _line.BeginObject("attributes");
  for (const auto& [name, value] : parameters)
    if (const std::string* text = value.get<std::string>()) _line.String(name, *text);
  _line.EndObject();
  _line.BeginObject("metrics");
  // A double holds any 32-bit int exactly, so the conversion loses nothing.
  for (const auto& [name, value] : parameters)
    if (const int* i = value.get<int>()) _line.Float(name, static_cast<double>(*i));
  _line.EndObject();
  AppendText(EventFile(EventService::Mobile), _line.End());
}

void AnalyticsManager::SendAppEvent(const std::string& eventName, const AnalyticsParams& parameters) {
  _key.assign(eventName);
  std::replace(_key.begin(), _key.end(), '.', '_');
  _line.Begin();
  _line.String("event", _key);
  if (!parameters.empty()) {
    // Names that meet once underscored are one parameter: in the place of the first, with the value
    // of the last.
    std::size_t count = 0;
    _line.BeginObject("params");
    // With a.b=1, c=2, a_b=3 in that order, the first pass finds the later a_b and writes a_b as
    // 3, the second writes c as 2, and the third is skipped as seen; count ends at 2. The search
    // is quadratic but allocates no set of names, which suits short parameter lists.
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
      bool seen = false;
      for (auto earlier = parameters.begin(); earlier != it && !seen; ++earlier)
        seen = SameUnderscored(earlier->first, it->first);
      if (seen) continue;
      const AnalyticsValue* last = &it->second;
      for (auto later = std::next(it); later != parameters.end(); ++later)
        if (SameUnderscored(later->first, it->first)) last = &later->second;
      _key.assign(it->first);
      std::replace(_key.begin(), _key.end(), '.', '_');
      WriteValue(_line, _key, *last, Bools::AsNumbers);
      ++count;
    }
    _line.EndObject();
    _message.assign("Logging ");
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, count);
    _message.append(digits, ec == std::errc() ? end : digits);
    _message += " params.";
    eng::Log::Write(eng::LogLevel::Info, _message);
  }
  // An event without parameters is still recorded, just without a "params" member.
  AppendText(EventFile(EventService::App), _line.End());
}

// Keeps dots in event and parameter names, unlike the app file. The two refusals come before the
// line is begun, so nothing is written for them.
EngineAnalyticsResult AnalyticsManager::SendEngineEvent(const std::string& eventName,
                                                        const AnalyticsParams& parameters) {
  if (_dataFolder.empty()) return EngineAnalyticsResult::NotInitialized;
  if (eventName.empty()) return EngineAnalyticsResult::InvalidData;
  _line.Begin();
  _line.String("event", eventName);
  _line.BeginObject("params");
  for (const auto& [name, value] : parameters) WriteValue(_line, name, value, Bools::AsBools);
  _line.EndObject();
  if (!_engineUserId.empty()) _line.String("user_id", _engineUserId);
  return AppendText(EventFile(EventService::Engine), _line.End()) ? EngineAnalyticsResult::Ok
                                                                  : EngineAnalyticsResult::WriteFailed;
}

// The value appears in the log text alone; the record holds the label under the action's name.
void AnalyticsManager::CategoryEvent(const std::string& category, const std::string& action,
                                     const std::string& label, std::int64_t value) {
  // The doubled braces make "params" an object with one member; with single braces the library
  // would build an array of two texts.
  if (_appReady.load()) AppendLine(ServiceFile("app.jsonl"), Json{{"event", category}, {"params", {{action, label}}}});
  eng::Log::info("[Analytics] Category event: category={0}; action={1}; label={2}; value={3}", category, action,
                 label, value);
}

void AnalyticsManager::LogScreen(const std::string& screenName) {
  // The record depends on the folder check, but the log message below is written either way.
  if (_appReady.load()) {
    _line.Begin();
    _line.String("screen", screenName);
    AppendText(EventFile(EventService::App), _line.End());
  }
  _message.assign("[Analytics] Logged screen: ");
  _message += screenName;
  eng::Log::Write(eng::LogLevel::Info, _message);
}

void AnalyticsManager::LogCustomException(const std::string& name, const std::string& reason) {
  // Before the folder check has passed, the exception is dropped without even a log message.
  if (!_appReady.load()) return;
  eng::Log::info("Logging Custom Exception: {0}: {1}", name, reason);
  // The user id is an empty text until an event has supplied an identity. The stack trace is taken
  // here, so it shows who called this function, not where the failure first arose.
  Json record{{"user_id", _userId},
              {"non_fatal", true},
              {"message", name},
              {"data", {{"Reason: ", reason}}},
              {"stack_trace", StackTrace()}};
  AppendLine(ServiceFile("crashes.jsonl"), record);
}

// Acts on changes of focus alone: a repeated gain or loss returns without a record. Start already
// counts as a gain, so a focus call right after it writes nothing.
void AnalyticsManager::RecordSession(bool focus) {
  if (!_mobileReady) return;
  auto now = std::chrono::steady_clock::now();
  if (focus) {
    if (_sessionRunning) return;
    _sessionRunning = true;
    _sessionResumed = now;
    AppendLine(ServiceFile("mobile.jsonl"), Json{{"session", "resume"}});
    return;
  }
  if (!_sessionRunning) return;
  _sessionRunning = false;
  // Time since the last start or resume, not the whole session: resumed at 10 s and paused at 14.5
  // s gives 4500. The steady clock keeps changes to the system time out of it.
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - _sessionResumed).count();
  AppendLine(ServiceFile("mobile.jsonl"), Json{{"session", "pause"}, {"time_in_use_ms", static_cast<std::int64_t>(ms)}});
}

// Gives the same text that CustomEvent puts between the parentheses of its log message.
std::string AnalyticsManager::FormatParameters(const AnalyticsParams& parameters) {
  std::string out;
  AppendParameters(out, parameters);
  return out;
}
