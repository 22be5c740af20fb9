#pragma once
// Holds the current content of the five resource files: texts, tuned constants, body presets, the
// home universe and the built-in levels. The shipped copies are read at creation; before the first
// frame, fresher copies are fetched from the resource store and replace each record as it arrives.
//
// Settings are public fields read in Awake: add the component to an inactive object, set them, then
// activate it. With no resource store URL the game runs on the shipped files alone.
#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/behavior.h"
#include "engine/event.h"
#include "engine/http.h"
#include "engine/math.h"
#include "records/records.h"

class ResourceManager : public Singleton<ResourceManager> {
 public:
  // Every text the player sees. Texts are kept by key (the keys are the file's member names, listed
  // by Keys()); a key the file lacks reads as an empty text, as a missing member does in every record.
  struct Strings {
    // Every text key the game knows, in the order of the file's families.
    static const std::vector<std::string>& Keys();
    // The text of `key`; empty when the file has none or the key is not one of Keys().
    const std::string& text(const std::string& key) const;

    std::unordered_map<std::string, std::string> texts;
    std::vector<std::string> levelDescriptions;  // intro text of built-in level i at index i
    std::vector<std::string> presetNames;
    std::vector<std::string> presetDescriptions;
  };

  struct Constants {
    int rating_show_after_level = 0;
    std::string rating_url_android;
    std::string rating_url_ios;
    float scale_minScreenWidth = 0.0f;
    float scale_maxScreenWidth = 0.0f;
    float scale_minScaleFactor = 0.0f;
    float scale_maxScaleFactor = 0.0f;
    float scale_referenceDPI = 0.0f;
    float scale_fallbackDPI = 0.0f;
    float default_trail_duration = 0.0f;
    float hold_to_change_size_delay = 0.0f;
    float hold_to_change_size_period = 0.0f;
    float level_transition_animationDuration = 0.0f;
    float level_transition_maxTimeScale = 0.0f;
    float level_transition_maxPitch = 0.0f;
    bool custom_analytics_sandbox = false;
    std::string follow_twitter_url;
    std::string follow_facebook_url;
    bool kill_switch_on = false;
    std::string kill_switch_url_android;
    std::string kill_switch_url_ios;
    float favorite_post_probability = 0.0f;
    int sandbox_unlock_after_level = 0;
    // Planets ended without an orbit, in one level, before the solver's hint is offered.
    int level_hint_after_failed_launches = 0;
  };

  struct Presets {
    std::vector<BodyData> bodies;
  };

  struct Home {
    LevelData level;
  };

  // Settings.
  // Resource store base URL, without a trailing slash; empty: no remote copies are fetched.
  std::string resourceBaseUrl;
  // The application's version text, naming the store folder of this release.
  std::string appVersion = kAppVersion;
  // Fetch from the staging bucket instead of the released one.
  bool staging = false;
  // Read the shipped files again every frame (for editing them while the game runs).
  bool liveReload = false;
  // Client for the remote loads; null uses the scene's shared client, polled every frame.
  eng::HttpClient* http = nullptr;

  static constexpr const char* kAppVersion = "1.0.0";
  static constexpr const char* kBucket = "tessaly-resources";
  static constexpr const char* kStagingBucket = "tessaly-resources-staging";

  const Strings& strings() const { return _strings; }
  const Constants& constants() const { return _constants; }
  // The scene's current `default_trail_duration` (0 with no resource manager): the universe's
  // source for it, read at each use.
  static float CurrentDefaultTrailDuration();
  const Presets& presets() const { return _presets; }
  const Home& home() const { return _home; }
  const LevelsData& levels() const { return _levels; }
  // The built-in levels as the game shipped them, whatever the resource store sent since; null
  // when the shipped file did not read.
  const LevelsData* shippedLevels() const;
  // The 18-colour palette; a new array on every read.
  std::vector<eng::Color> colors() const;

  // The store folder of this release and segment: base/bucket/version/segment/ (the segment part is
  // empty until the player has one).
  std::string urlPrefix() const;

  eng::Event<> OnUpdatedConstants;
  eng::Event<> OnUpdatedLevels;

  // Reads the shipped files; the remote ones are asked for at Start, before the first frame.
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // Reads the five shipped files in order; stops with an error at the first missing or invalid one.
  void Load();
  // Starts fetching the five remote files; each replaces its record when it arrives valid.
  void Sync();
  // Fetches `url` plus a fresh "?v=" value; the callback gets the body, or nothing on any failure.
  // It runs in a later frame, from the HTTP client's poll.
  void Load(const std::string& url, std::function<void(std::optional<std::string>)> callback);
  // Remote loads started and not finished yet, counting the first sync while it is still due.
  std::size_t pendingLoads() const { return _pending.size() + (_syncDue ? 1 : 0); }

  // Parsers of each file's text; false (the record kept) when the text is not valid for it.
  bool ApplyStrings(const std::string& text, std::string* error);
  bool ApplyConstants(const std::string& text, std::string* error);
  bool ApplyPresets(const std::string& text, std::string* error);
  bool ApplyHome(const std::string& text, std::string* error);
  bool ApplyLevels(const std::string& text, std::string* error);

 private:
  // The five resource files, in the order both copies are read: the shipped "Text/<name>" and the
  // remote "<name>.json"; `after` is raised when a remote copy replaced the record.
  struct File {
    const char* name;
    bool (ResourceManager::*apply)(const std::string& text, std::string* error);
    eng::Event<> ResourceManager::*after;
  };
  static const std::array<File, 5>& Files();

  eng::HttpClient* Client();

  Strings _strings;
  Constants _constants;
  Presets _presets;
  Home _home;
  LevelsData _levels;
  // Set once the shipped levels are read; the shipped copy moves aside when another replaces it.
  bool _shippedLevelsRead = false;
  std::optional<LevelsData> _shippedLevels;
  eng::HttpClient* _http = nullptr;
  std::set<eng::HttpRequestId> _pending;
  bool _syncDue = false;
};
