#include "reporting/analytics_manager.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/kvstore.h"
#include "engine/threads.h"
#include "engine/log.h"

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define TESSALY_HAS_BACKTRACE 1
#endif

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr const char* kAnalyticsFolder = "analytics";

std::string Underscored(std::string text) {
  std::replace(text.begin(), text.end(), '.', '_');
  return text;
}

bool IsValidAppId(const std::string& id) {
  return id.size() == 32 &&
         std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Appends one record; every line is complete and flushed before the call returns.
bool AppendLine(const std::string& path, const Json& record) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::app | std::ios::binary);
  if (!out) {
    eng::Log::error("Could not open the analytics file {0}.", path);
    return false;
  }
  // Texts from players may hold broken UTF-8; replace it rather than lose the record.
  out << record.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
  out.flush();
  if (!out) {
    eng::Log::error("Could not write to the analytics file {0}.", path);
    return false;
  }
  return true;
}

// The app-analytics service's own check: it can run when its folder can be written.
AnalyticsDependencyStatus CheckFolder(const std::string& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder, ec)) return AnalyticsDependencyStatus::UnavailableMissing;
  std::ofstream probe(fs::path(folder) / "app.jsonl", std::ios::app | std::ios::binary);
  return probe ? AnalyticsDependencyStatus::Available : AnalyticsDependencyStatus::UnavailableOther;
}

// Engine analytics keep the map as it is: bools as bools, enum values by name.
Json EngineValue(const AnalyticsValue& value) {
  struct Visitor {
    Json operator()(bool v) const { return v; }
    Json operator()(int v) const { return v; }
    Json operator()(std::int64_t v) const { return v; }
    Json operator()(float v) const { return v; }
    Json operator()(double v) const { return v; }
    Json operator()(const std::string& v) const { return v; }
    Json operator()(const AnalyticsEnumName& v) const { return v.name; }
  };
  return std::visit(Visitor{}, value.value());
}

// The app-analytics service knows integers, floating-point numbers and texts only.
Json AppValue(const AnalyticsValue& value) {
  struct Visitor {
    Json operator()(bool v) const { return v ? 1 : 0; }
    Json operator()(int v) const { return static_cast<std::int64_t>(v); }
    Json operator()(std::int64_t v) const { return v; }
    Json operator()(float v) const { return static_cast<double>(v); }
    Json operator()(double v) const { return v; }
    Json operator()(const std::string& v) const { return v; }
    Json operator()(const AnalyticsEnumName& v) const { return v.name; }
  };
  return std::visit(Visitor{}, value.value());
}

Json StackTrace() {
  Json frames = Json::array();
#ifdef TESSALY_HAS_BACKTRACE
  void* addresses[32];
  int n = backtrace(addresses, 32);
  if (char** symbols = backtrace_symbols(addresses, n)) {
    for (int i = 0; i < n; ++i) frames.push_back(symbols[i]);
    free(symbols);
  }
#endif
  return frames;
}

}  // namespace

AnalyticsManager::~AnalyticsManager() { JoinCheck(); }

void AnalyticsManager::JoinCheck() {
  if (_checkThread.joinable()) _checkThread.join();
}

std::string AnalyticsManager::ServiceFile(const char* name) const {
  return (fs::path(_dataFolder) / kAnalyticsFolder / name).string();
}

void AnalyticsManager::Start() {
  if (_dataFolder.empty()) _dataFolder = eng::DataFolder::Resolve(std::nullopt);

  if (!_checkThread.joinable() && _checkStatus.load() < 0) {
    DependencyCheck check = _dependencyCheck ? _dependencyCheck : DependencyCheck(CheckFolder);
    std::string folder = _dataFolder.empty() ? std::string() : (fs::path(_dataFolder) / kAnalyticsFolder).string();
    // The answer only sets the handle; anything that logs waits for the main thread.
    auto run = [this, check = std::move(check), folder] {
      AnalyticsDependencyStatus status =
          folder.empty() ? AnalyticsDependencyStatus::UnavailableMissing : check(folder);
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

  _mobileReady = !_dataFolder.empty() && IsValidAppId(_settings.appId);
  if (!_mobileReady) {
    eng::Log::error("Mobile analytics are off: {0}",
                    _dataFolder.empty() ? "there is no data folder." : "the analytics app id is not valid.");
    return;
  }
  _sessionRunning = true;
  _sessionResumed = std::chrono::steady_clock::now();
  AppendLine(ServiceFile("mobile.jsonl"), Json{{"session", "start"}});
}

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
  CustomEvent(eventName, parameters);
}

void AnalyticsManager::CustomEvent(const std::string& eventName, AnalyticsParams&& parameters) {
  CustomEvent(eventName, parameters);
}

void AnalyticsManager::CustomEvent(const std::string& eventName, AnalyticsParams& parameters) {
  AnalyticsUser user = _userSource ? _userSource() : AnalyticsUser{};
  if (_userId.empty() && !user.identityId.empty()) {
    _userId = user.identityId;
    _engineUserId = _userId;
  }

  parameters.Set("time_since_install", user.timeSinceInstall);
  parameters.Set("max_level_unlocked", user.maxLevelUnlocked);
  parameters.Set("user_segment", user.userSegment);

  if (_mobileReady) SendMobileEvent(eventName, parameters);
  if (_appReady.load()) SendAppEvent(eventName, parameters);

  EngineAnalyticsResult result = SendEngineEvent(eventName, parameters);
  if (result != EngineAnalyticsResult::Ok) {
    CategoryEvent(_settings.engineFailureCategory, "reason", eng::ToString(result), 1);
    LogCustomException("Analytics Error", eng::ToString(result));
  }

  eng::Log::info("[Analytics] Logged custom event: {0} ({1})", eventName, FormatParameters(parameters));
}

void AnalyticsManager::SendMobileEvent(const std::string& eventName, const AnalyticsParams& parameters) {
  Json attributes = Json::object();
  Json metrics = Json::object();
  for (const auto& [name, value] : parameters) {
    if (const int* i = value.get<int>())
      metrics[name] = static_cast<double>(*i);
    else if (const std::string* s = value.get<std::string>())
      attributes[name] = *s;
  }
  AppendLine(ServiceFile("mobile.jsonl"),
             Json{{"event", eventName}, {"attributes", std::move(attributes)}, {"metrics", std::move(metrics)}});
}

void AnalyticsManager::SendAppEvent(const std::string& eventName, const AnalyticsParams& parameters) {
  Json record{{"event", Underscored(eventName)}};
  if (!parameters.empty()) {
    Json params = Json::object();
    for (const auto& [name, value] : parameters) params[Underscored(name)] = AppValue(value);
    eng::Log::info("Logging {0} params.", params.size());
    record["params"] = std::move(params);
  }
  AppendLine(ServiceFile("app.jsonl"), record);
}

EngineAnalyticsResult AnalyticsManager::SendEngineEvent(const std::string& eventName,
                                                        const AnalyticsParams& parameters) {
  if (_dataFolder.empty()) return EngineAnalyticsResult::NotInitialized;
  if (eventName.empty()) return EngineAnalyticsResult::InvalidData;
  Json params = Json::object();
  for (const auto& [name, value] : parameters) params[name] = EngineValue(value);
  Json record{{"event", eventName}, {"params", std::move(params)}};
  if (!_engineUserId.empty()) record["user_id"] = _engineUserId;
  return AppendLine(ServiceFile("engine.jsonl"), record) ? EngineAnalyticsResult::Ok
                                                         : EngineAnalyticsResult::WriteFailed;
}

void AnalyticsManager::CategoryEvent(const std::string& category, const std::string& action,
                                     const std::string& label, std::int64_t value) {
  if (_appReady.load()) AppendLine(ServiceFile("app.jsonl"), Json{{"event", category}, {"params", {{action, label}}}});
  eng::Log::info("[Analytics] Category event: category={0}; action={1}; label={2}; value={3}", category, action,
                 label, value);
}

void AnalyticsManager::LogScreen(const std::string& screenName) {
  if (_appReady.load()) AppendLine(ServiceFile("app.jsonl"), Json{{"screen", screenName}});
  eng::Log::info("[Analytics] Logged screen: {0}", screenName);
}

void AnalyticsManager::LogCustomException(const std::string& name, const std::string& reason) {
  if (!_appReady.load()) return;
  eng::Log::info("Logging Custom Exception: {0}: {1}", name, reason);
  Json record{{"user_id", _userId},
              {"non_fatal", true},
              {"message", name},
              {"data", {{"Reason: ", reason}}},
              {"stack_trace", StackTrace()}};
  AppendLine(ServiceFile("crashes.jsonl"), record);
}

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
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - _sessionResumed).count();
  AppendLine(ServiceFile("mobile.jsonl"), Json{{"session", "pause"}, {"time_in_use_ms", static_cast<std::int64_t>(ms)}});
}

std::string AnalyticsManager::FormatParameters(const AnalyticsParams& parameters) {
  std::string out;
  for (const auto& [name, value] : parameters) {
    if (!out.empty()) out += "; ";
    out += name;
    out += '=';
    out += value.Text();
  }
  return out;
}
