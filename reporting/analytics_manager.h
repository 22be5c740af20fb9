#pragma once
// The one door to the analytics services and the crash-report service.
//
// Each service writes what it would send as JSON lines in its own file below the data folder:
// analytics/app.jsonl, analytics/mobile.jsonl, analytics/engine.jsonl and analytics/crashes.jsonl.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "core/analytics_params.h"
#include "core/analytics_sink.h"
#include "core/behavior.h"
#include "reporting/json_line.h"

// Settings of the services. Never logged.
struct AnalyticsSettings {
  // The game's id at the mobile-analytics service: 32 lower-case hexadecimal digits.
  std::string appId = "5e0c1b9a7d3f4e6a8b2c0d9e7f1a3b5c";
  // Category of the app-analytics event sent when the engine analytics service refuses an event.
  std::string engineFailureCategory = "engine_analytics.failure";
};

// What the events carry about the player; filled by the user data store.
struct AnalyticsUser {
  int timeSinceInstall = 0;  // seconds
  int maxLevelUnlocked = 0;
  std::string userSegment;  // "A" or "B"
  std::string identityId;   // the cached identity id; empty until known
};

enum class AnalyticsDependencyStatus : int { Available = 0, UnavailableMissing = 1, UnavailableOther = 2 };
template <>
struct eng::EnumNames<AnalyticsDependencyStatus> {
  static constexpr std::array<const char*, 3> names{"Available", "UnavailableMissing", "UnavailableOther"};
};

enum class EngineAnalyticsResult : int { Ok = 0, NotInitialized = 1, InvalidData = 2, WriteFailed = 3 };
template <>
struct eng::EnumNames<EngineAnalyticsResult> {
  static constexpr std::array<const char*, 4> names{"Ok", "NotInitialized", "InvalidData", "WriteFailed"};
};

class AnalyticsManager : public Singleton<AnalyticsManager>, public AnalyticsSink {
 public:
  using DependencyCheck = std::function<AnalyticsDependencyStatus(const std::string& analyticsFolder)>;
  using UserSource = std::function<AnalyticsUser()>;

  AnalyticsManager() = default;
  ~AnalyticsManager() override;

  // A throwaway game (the solver's, say) runs without analytics: reporting to nobody is no fault.
  static AnalyticsManager* instance() { return find(); }

  // Settings; set them before the start hook.
  void setDataFolder(std::string path) { _dataFolder = std::move(path); }
  // The folder in use; resolved to the player's data folder at start when none was set.
  const std::string& dataFolder() const { return _dataFolder; }
  void setSettings(AnalyticsSettings settings) { _settings = std::move(settings); }
  void setUserSource(UserSource source) { _userSource = std::move(source); }
  // Replaces the app-analytics service's own check (the analytics folder can be written). It runs on
  // a background thread and must touch nothing but its argument.
  void setDependencyCheck(DependencyCheck check) { _dependencyCheck = std::move(check); }

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Sends an event to every service. The caller's map gets the common parameters.
  void CustomEvent(const std::string& eventName);
  void CustomEvent(const std::string& eventName, AnalyticsParams& parameters);
  void CustomEvent(const std::string& eventName, AnalyticsParams&& parameters) override;
  void LogScreen(const std::string& screenName);
  // A non-fatal error for the crash-report service.
  void LogCustomException(const std::string& name, const std::string& reason);
  // The application gained (true) or lost (false) the input focus.
  void RecordSession(bool focus) override;

  // "name=value" per parameter in order, joined with "; ".
  static std::string FormatParameters(const AnalyticsParams& parameters);

  bool appAnalyticsReady() const { return _appReady.load(); }
  // True once the dependency check has answered (whatever the answer).
  bool dependencyCheckAnswered() const { return _checkStatus.load() >= 0; }
  bool hasMobileAnalytics() const { return _mobileReady; }
  const std::string& userId() const { return _userId; }

 private:
  void CategoryEvent(const std::string& category, const std::string& action, const std::string& label,
                     std::int64_t value);
  EngineAnalyticsResult SendEngineEvent(const std::string& eventName, const AnalyticsParams& parameters);
  void SendMobileEvent(const std::string& eventName, const AnalyticsParams& parameters);
  void SendAppEvent(const std::string& eventName, const AnalyticsParams& parameters);
  std::string ServiceFile(const char* name) const;
  // The files of the services that hear every event, kept while the data folder stays the same.
  enum class EventService { App = 0, Mobile = 1, Engine = 2 };
  const std::string& EventFile(EventService service);
  void JoinCheck();

  std::string _dataFolder;
  AnalyticsSettings _settings;
  UserSource _userSource;
  DependencyCheck _dependencyCheck;

  std::thread _checkThread;
  std::atomic<int> _checkStatus{-1};  // AnalyticsDependencyStatus once answered
  std::atomic<bool> _appReady{false};
  bool _checkReported = false;

  bool _mobileReady = false;
  bool _sessionRunning = false;
  std::chrono::steady_clock::time_point _sessionResumed;

  std::string _userId;
  std::string _engineUserId;

  // Buffers kept between events, so that an event sent during play allocates nothing once they
  // have grown: the record being written, a log line, a parameter's name for the app service.
  JsonLine _line;
  std::string _message;
  std::string _key;
  std::string _filesFolder;
  std::string _files[3];
};
