#include "services/resource_manager.h"

#include <nlohmann/json.hpp>

#include "engine/resources.h"

using nlohmann::ordered_json;

namespace {
template <typename T>
bool ReadMember(const ordered_json& obj, const char* key, T& out, std::string* error) {
  auto it = obj.find(key);
  if (it == obj.end()) return true;  // a missing key keeps the zero value
  if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) { if (error) *error = std::string(key) + ": expected true or false"; return false; }
    out = it->get<bool>();
  } else if constexpr (std::is_same_v<T, int>) {
    if (!it->is_number_integer()) { if (error) *error = std::string(key) + ": expected a whole number"; return false; }
    out = it->get<int>();
  } else if constexpr (std::is_same_v<T, float>) {
    if (!it->is_number()) { if (error) *error = std::string(key) + ": expected a number"; return false; }
    double d = it->get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 3.4e38) { if (error) *error = std::string(key) + ": number out of range"; return false; }
    out = static_cast<float>(d);
  } else {
    if (!it->is_string()) { if (error) *error = std::string(key) + ": expected a text"; return false; }
    out = it->get<std::string>();
  }
  return true;
}

bool ParseObject(const std::string& text, ordered_json& out, std::string* error) {
  out = ordered_json::parse(text, nullptr, false);
  if (out.is_discarded() || !out.is_object()) {
    if (error) *error = "not a JSON object";
    return false;
  }
  return true;
}
}  // namespace

void ResourceManager::Awake() { Load(); }

std::vector<eng::Color> ResourceManager::colors() const {
  static constexpr int kPalette[18][3] = {
      {120, 233, 7},  {255, 88, 230}, {124, 168, 255}, {210, 124, 255}, {255, 124, 168}, {255, 146, 124},
      {140, 216, 63}, {60, 206, 255}, {101, 153, 255}, {203, 101, 255}, {232, 92, 140},  {255, 127, 101},
      {123, 209, 38}, {85, 194, 216}, {85, 130, 216},  {172, 85, 216},  {216, 85, 130},  {216, 107, 85},
  };
  std::vector<eng::Color> out;
  out.reserve(18);
  for (auto& c : kPalette) out.push_back({c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, 1.0f});
  return out;
}

bool ResourceManager::ApplyConstants(const std::string& text, std::string* error) {
  ordered_json j;
  if (!ParseObject(text, j, error)) return false;
  Constants c;
  bool ok = ReadMember(j, "rating_show_after_level", c.rating_show_after_level, error) &&
            ReadMember(j, "rating_url_android", c.rating_url_android, error) &&
            ReadMember(j, "rating_url_ios", c.rating_url_ios, error) &&
            ReadMember(j, "scale_minScreenWidth", c.scale_minScreenWidth, error) &&
            ReadMember(j, "scale_maxScreenWidth", c.scale_maxScreenWidth, error) &&
            ReadMember(j, "scale_minScaleFactor", c.scale_minScaleFactor, error) &&
            ReadMember(j, "scale_maxScaleFactor", c.scale_maxScaleFactor, error) &&
            ReadMember(j, "scale_referenceDPI", c.scale_referenceDPI, error) &&
            ReadMember(j, "scale_fallbackDPI", c.scale_fallbackDPI, error) &&
            ReadMember(j, "default_trail_duration", c.default_trail_duration, error) &&
            ReadMember(j, "hold_to_change_size_delay", c.hold_to_change_size_delay, error) &&
            ReadMember(j, "hold_to_change_size_period", c.hold_to_change_size_period, error) &&
            ReadMember(j, "level_transition_animationDuration", c.level_transition_animationDuration, error) &&
            ReadMember(j, "level_transition_maxTimeScale", c.level_transition_maxTimeScale, error) &&
            ReadMember(j, "level_transition_maxPitch", c.level_transition_maxPitch, error) &&
            ReadMember(j, "custom_analytics_sandbox", c.custom_analytics_sandbox, error) &&
            ReadMember(j, "follow_twitter_url", c.follow_twitter_url, error) &&
            ReadMember(j, "follow_facebook_url", c.follow_facebook_url, error) &&
            ReadMember(j, "kill_switch_on", c.kill_switch_on, error) &&
            ReadMember(j, "kill_switch_url_android", c.kill_switch_url_android, error) &&
            ReadMember(j, "kill_switch_url_ios", c.kill_switch_url_ios, error) &&
            ReadMember(j, "favorite_post_probability", c.favorite_post_probability, error) &&
            ReadMember(j, "sandbox_unlock_after_level", c.sandbox_unlock_after_level, error);
  if (!ok) return false;
  _constants = c;
  return true;
}

bool ResourceManager::ApplyPresets(const std::string& text, std::string* error) {
  ordered_json j;
  if (!ParseObject(text, j, error)) return false;
  Presets p;
  if (auto it = j.find("bodies"); it != j.end()) {
    if (!it->is_array()) { if (error) *error = "bodies: expected a list"; return false; }
    for (const auto& b : *it) {
      BodyData d;
      if (!FromJson(b, d, error) || !ValidateForPlay(d, error)) return false;
      p.bodies.push_back(d);
    }
  }
  _presets = std::move(p);
  return true;
}

bool ResourceManager::ApplyHome(const std::string& text, std::string* error) {
  ordered_json j;
  if (!ParseObject(text, j, error)) return false;
  Home h;
  if (auto it = j.find("level"); it != j.end())
    if (!FromJson(*it, h.level, error) || !ValidateForPlay(h.level, error)) return false;
  _home = std::move(h);
  return true;
}

bool ResourceManager::ApplyLevels(const std::string& text, std::string* error) {
  LevelsData levels;
  if (!FromJsonText(text, levels, error)) return false;
  for (const LevelData& l : levels.levels)
    if (!ValidateForPlay(l, error)) return false;
  _levels = std::move(levels);
  return true;
}

void ResourceManager::Load() {
  struct File {
    const char* path;
    bool (ResourceManager::*apply)(const std::string&, std::string*);
    eng::Event<>* after;
  };
  const File files[] = {
      {"Text/Constants", &ResourceManager::ApplyConstants, &OnUpdatedConstants},
      {"Text/Presets", &ResourceManager::ApplyPresets, nullptr},
      {"Text/Home", &ResourceManager::ApplyHome, nullptr},
      {"Text/Levels", &ResourceManager::ApplyLevels, &OnUpdatedLevels},
  };
  for (const File& f : files) {
    auto text = eng::Resources::ReadText(f.path);
    std::string error;
    if (text && !(this->*f.apply)(*text, &error)) eng::Log::error("Resource {0} is not valid: {1}", f.path, error);
    if (f.after && f.after->size() > 0) f.after->Invoke();
  }
}
