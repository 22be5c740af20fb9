#pragma once
// Holds the current content of the five resource files: texts, tuned constants, body presets, the
// home universe and the built-in levels.
#include <string>
#include <vector>

#include "core/behavior.h"
#include "engine/event.h"
#include "engine/math.h"
#include "simulation/records.h"

class ResourceManager : public Singleton<ResourceManager> {
 public:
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
  };

  struct Presets {
    std::vector<BodyData> bodies;
  };

  struct Home {
    LevelData level;
  };

  const Constants& constants() const { return _constants; }
  const Presets& presets() const { return _presets; }
  const Home& home() const { return _home; }
  const LevelsData& levels() const { return _levels; }
  // The 18-colour palette; a new array on every read.
  std::vector<eng::Color> colors() const;

  eng::Event<> OnUpdatedConstants;
  eng::Event<> OnUpdatedLevels;

  void Awake() override;
  // Reads the shipped files.
  void Load();

  // Parsers of each file's text; false (the record kept) when the text is not valid for it.
  bool ApplyConstants(const std::string& text, std::string* error);
  bool ApplyPresets(const std::string& text, std::string* error);
  bool ApplyHome(const std::string& text, std::string* error);
  bool ApplyLevels(const std::string& text, std::string* error);

 private:
  Constants _constants;
  Presets _presets;
  Home _home;
  LevelsData _levels;
};
