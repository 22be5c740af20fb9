/*
 * Turns five JSON texts into typed records, each swapped in whole once its text has passed its
 * checks. Awake reads the shipped copies through Load(), Start calls Sync(), and the HTTP
 * callbacks later feed the remote copies to the same Apply methods through the table in Files().
 * An Apply method fills a local record and assigns the member last, so a refused text leaves the
 * earlier record in place. _pending and _syncDue track unfinished remote work, which OnDestroy
 * drops. Once another copy replaces the shipped levels, they are kept apart for shippedLevels().
 */
#include "services/resource_manager.h"

#include <cmath>
#include <iomanip>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "engine/resources.h"
#include "records/outside_json.h"
#include "services/data_manager.h"
#include "services/scene_http.h"

using nlohmann::ordered_json;

namespace {
// Returns false only for a key that is present with the wrong type or an out-of-range float;
// callers chain calls with && and rely on a missing key counting as success. A present null is
// refused, since it matches none of the four types. T selects the branch at compile time, and any
// type other than bool, int or float is read as text.
template <typename T>
bool ReadMember(const ordered_json& obj, const char* key, T& out, std::string* error) {
  auto it = obj.find(key);
  if (it == obj.end()) return true;  // a missing key keeps the zero value
  if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) { if (error) *error = std::string(key) + ": expected true or false"; return false; }
    out = it->get<bool>();
  } else if constexpr (std::is_same_v<T, int>) {
    // The JSON number must be written as an integer: 3 is accepted, while 3.0 and "3" are refused.
    if (!it->is_number_integer()) { if (error) *error = std::string(key) + ": expected a whole number"; return false; }
    out = it->get<int>();
  } else if constexpr (std::is_same_v<T, float>) {
    if (!it->is_number()) { if (error) *error = std::string(key) + ": expected a number"; return false; }
    // Read as a double first so that the range can be tested before narrowing. The largest float
    // is about 3.4028e38, so 1e39 is refused here instead of reaching the cast.
    double d = it->get<double>();
    if (!std::isfinite(d) || std::fabs(d) > 3.4e38) { if (error) *error = std::string(key) + ": number out of range"; return false; }
    out = static_cast<float>(d);
  } else {
    if (!it->is_string()) { if (error) *error = std::string(key) + ": expected a text"; return false; }
    out = it->get<std::string>();
  }
  return true;
}

// The message goes to a local text first, so callers may pass a null error.
bool ParseObject(const std::string& text, ordered_json& out, std::string* error) {
  std::string why;
  if (ParseJsonObject(text, out, &why)) return true;
  if (error) *error = why;
  return false;
}
// Follows the rule of ReadMember for a missing key: success, with out left as it was. One entry
// that is not a text refuses the whole list, and the message gives its index, as in
// "presetNames[2]: expected a text".
bool ReadTextList(const ordered_json& obj, const char* key, std::vector<std::string>& out, std::string* error) {
  auto it = obj.find(key);
  if (it == obj.end()) return true;
  if (!it->is_array()) {
    if (error) *error = std::string(key) + ": expected a list of texts";
    return false;
  }
  std::vector<std::string> list;
  list.reserve(it->size());
  for (std::size_t i = 0; i < it->size(); ++i) {
    if (!(*it)[i].is_string()) {
      if (error) *error = std::string(key) + "[" + std::to_string(i) + "]: expected a text";
      return false;
    }
    list.push_back((*it)[i].get<std::string>());
  }
  // Assigned after the loop, so a list refused halfway leaves out untouched.
  out = std::move(list);
  return true;
}

// Each request gets a URL of its own so that no cache between us and the store answers it.
std::string CacheBuster() {
  // Seeded once, at the first call; later calls continue the same sequence instead of reseeding.
  static std::mt19937_64 rng{std::random_device{}()};
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::ostringstream text;
  // Fixed notation keeps the value in plain digits: 0.00001 would otherwise print as 1e-05. A draw
  // of 0.5 gives "0.5000000000000000".
  text << std::fixed << std::setprecision(16) << unit(rng);
  return text.str();
}

}  // namespace

// ApplyStrings copies just the keys listed here, so a new text needs an entry in this list as well
// as in the file; without it, text() returns an empty string even though the file has the key.
const std::vector<std::string>& ResourceManager::Strings::Keys() {
  static const std::vector<std::string> keys = {
      "title_presets", "tutorial_first_launch_from", "tutorial_first_launch_to", "tutorial_first_orbited",
      "tutorial_select_body", "level_service_unreachable", "level_complete_notification", "level_end_edit", "sandbox_clear_confirm_title",
      "sandbox_clear_confirm_body", "sandbox_clear_confirm_clear", "sandbox_clear_confirm_cancel",
      "sandbox_finish_initiate_title", "sandbox_finish_initiate_description_exhibit",
      "sandbox_finish_initiate_description_level", "sandbox_finish_initiate_action_exhibit",
      "sandbox_finish_initiate_action_level", "sandbox_finish_initiate_dismiss",
      "sandbox_finish_finalize_title", "sandbox_finish_finalize_description",
      "sandbox_finish_finalize_action", "sandbox_finish_finalize_dismiss",
      "sandbox_finish_finalize_notification", "sandbox_finish_play_notification",
      "sandbox_finish_play_success_notification", "sandbox_publish_save_title",
      "sandbox_publish_save_action_in_place", "sandbox_publish_save_action_copy",
      "sandbox_publish_save_action_cancel", "sandbox_publish_saving_text", "sandbox_publish_saved_text",
      "sandbox_publish_save_failed_text", "sandbox_publish_save_error_text",
      "sandbox_helptext_fixed_position_true", "sandbox_helptext_fixed_position_false",
      "sandbox_helptext_collisions_disabled_true", "sandbox_helptext_collisions_disabled_false",
      "sandbox_helptext_hold_to_change_size_true", "sandbox_helptext_hold_to_change_size_false",
      "sandbox_helptext_visualize_true", "sandbox_helptext_visualize_false", "sandbox_publish_finalize_title",
      "sandbox_publish_finalize_action_exhibit", "sandbox_publish_finalize_action_level",
      "sandbox_publish_finalize_action_edit", "sandbox_publish_exhibit_title", "sandbox_publish_exhibit_body",
      "sandbox_publish_exhibit_next", "sandbox_publish_exhibit_cancel", "sandbox_publish_level_title",
      "sandbox_publish_level_body", "sandbox_publish_level_next", "sandbox_publish_level_cancel",
      "sandbox_publish_level_playing_notification", "sandbox_publish_level_playing_cancel",
      "sandbox_publish_level_playing_success", "sandbox_publish_level_playing_publish",
      "sandbox_publish_level_requirement_title", "sandbox_publish_level_requirement_body",
      "sandbox_publish_level_requirement_back", "sandbox_publish_confirmation_title_exhibit",
      "sandbox_publish_confirmation_body_exhibit", "sandbox_publish_confirmation_title_level",
      "sandbox_publish_confirmation_body_level", "sandbox_publish_confirmation_next",
      "sandbox_publish_confirmation_cancel", "sandbox_publish_confirmation_missing_info",
      "sandbox_publish_confirmation_missing_info_cancel", "sandbox_publish_confirmation_invalid_info",
      "sandbox_publish_confirmation_invalid_info_cancel", "sandbox_publish_publishing_text",
      "sandbox_publish_published_text", "sandbox_publish_publishing_failed_text",
      "sandbox_publish_publishing_error_text", "rating_intro_title", "rating_intro_body", "rating_intro_next",
      "rating_rate_title", "rating_rate_body_ios", "rating_rate_body_android", "rating_rate_open_ios",
      "rating_rate_open_android", "rating_rate_dismiss", "sandbox_unlocked_title", "sandbox_unlocked_body",
      "sandbox_unlocked_next", "sandbox_intro_title", "sandbox_intro_body", "sandbox_intro_done",
      "sandbox_locked_notification", "creation_description_level", "creation_description_exhibit",
      "share_text", "share_url", "share_subject", "screenshot_title", "screenshot_done",
      "screenshot_share_picture_default", "screenshot_share_picture_standalone", "delete_level_confirm_title",
      "delete_level_confirm_description", "delete_level_confirm_delete", "delete_level_confirm_cancel",
      "delete_level_deleting", "delete_level_success", "delete_level_error", "flag_level_confirm_title",
      "flag_level_confirm_description", "flag_level_confirm_flag", "flag_level_confirm_cancel",
      "flag_level_flagged", "about_body", "sandbox_info_edit_title", "sandbox_info_edit_icon",
      "sandbox_info_edit_done", "sandbox_body_limit", "stored_list_kept_aside", "sandbox_panel_back", "sandbox_panel_done", "sandbox_panel_new_body", "sandbox_panel_type_planet", "sandbox_panel_type_black_hole", "sandbox_panel_type_zone", "sandbox_panel_type_inert", "sandbox_panel_fixed", "sandbox_panel_mass", "sandbox_panel_mass_hint", "sandbox_panel_radius", "sandbox_panel_radius_hint", "sandbox_panel_gravity", "sandbox_panel_gravity_hint", "sandbox_panel_goal", "sandbox_panel_goal_hint", "sandbox_panel_color", "sandbox_panel_random_color", "sandbox_panel_presets", "sandbox_panel_time", "sandbox_panel_time_pause", "sandbox_panel_time_resume", "sandbox_panel_view", "sandbox_panel_view_trail", "sandbox_panel_view_trail_infinite", "sandbox_panel_view_field", "sandbox_panel_view_path", "sandbox_panel_controls", "sandbox_panel_controls_collisions", "sandbox_panel_controls_hold", "sandbox_info_field_title", "sandbox_info_field_description", "sandbox_info_field_username", "level_info_title_placeholder", "level_info_description_placeholder",
      "level_info_username_placeholder", "level_info_title", "level_info_body_description",
      "level_info_body_username", "level_info_body_favorites", "level_info_delete", "level_info_flag",
      "level_info_edit", "level_info_play_level", "level_info_play_exhibit", "kill_switch_title",
      "kill_switch_body", "kill_switch_update", "random_dialog_title", "random_dialog_exhibit",
      "random_dialog_level", "random_dialog_none", "new_creations_notification_body",
      "new_creations_notification_show",
      "level_unplayable",
      "home_button_levels", "home_button_create", "home_button_random", "home_button_settings",
      "home_button_about", "tooltip_menu", "tooltip_home", "tooltip_camera", "tooltip_info",
      "sandbox_tool_time", "sandbox_tool_view", "sandbox_tool_controls", "sandbox_tool_add",
      "sandbox_tool_info", "sandbox_tool_clear", "sandbox_tool_finish", "sandbox_tool_quick",
      "level_name_with_title", "level_hud_launches", "level_hud_launches_par", "level_hud_launches_par_best",
      "level_hud_hint", "level_hint_caption", "level_hint_caption_next", "level_hint_offer_toast", "level_end_launches", "level_end_par",
      "level_end_best", "level_end_under_par", "level_end_on_par", "level_end_over_par", "level_end_new_best",
      "level_end_no_par", "level_locked_next", "level_locked_later", "level_tile_author", "level_tile_next",
  };
  return keys;
}

// The static empty string gives the missing case something lasting to refer to. A reference to a
// found text points into the current map and must not be kept across ApplyStrings, which replaces
// that map.
const std::string& ResourceManager::Strings::text(const std::string& key) const {
  static const std::string empty;
  auto it = texts.find(key);
  return it == texts.end() ? empty : it->second;
}

// The http setting is copied here, so changing it after activation has no effect. Setting _syncDue
// makes pendingLoads() report 1 until Start, so a caller waiting for zero does not take the gap
// before the first sync for its end.
void ResourceManager::Awake() {
  _http = http;
  Load();
  _syncDue = true;
}

// The remote folder names the player's segment, which the game manager draws at its creation on a
// first start; every creation hook has run by now, so even a first session fetches from its own
// folder (and hears of a kill switch there).
void ResourceManager::Start() {
  // The flag is cleared before Sync(), so from then on pendingLoads() counts the real requests
  // alone. It also makes a second Start, or one after OnDestroy, do nothing.
  if (!_syncDue) return;
  _syncDue = false;
  Sync();
}

// With liveReload on, the shipped files are applied again in each frame, so they overwrite remote
// copies that arrived earlier, and both update events are raised again for files that still read.
void ResourceManager::Update() {
  if (liveReload) Load();
}

// Uses _http directly instead of Client(), so tearing down does not create the scene's shared
// client when no request was ever made.
void ResourceManager::OnDestroy() {
  _syncDue = false;
  if (_http)
    for (eng::HttpRequestId id : _pending) _http->Cancel(id);
  _pending.clear();
}

// The scene's client is looked up at the first request, not in Awake, so a game without a store
// URL does not create one through Sync().
eng::HttpClient* ResourceManager::Client() {
  if (_http == nullptr) _http = &SceneHttpClient(scene());
  return _http;
}

// With base "B", version "1.0.0" and segment "A" the result is "B/bucket/1.0.0/A/". Without a
// segment it ends in "1.0.0//", so the folder is right only once the game manager's Awake has
// drawn one.
std::string ResourceManager::urlPrefix() const {
  std::string segment;
  if (DataManager* data = DataManager::instance())
    if (auto s = data->userSegment()) segment = *s;
  return resourceBaseUrl + "/" + (staging ? kStagingBucket : kBucket) + "/" + appVersion + "/" + segment + "/";
}

// The id is held in a shared box because the callback is built before Get returns it. The callback
// needs the id to take its own request out of _pending, and OnDestroy needs it there to cancel the
// request.
void ResourceManager::Load(const std::string& url, std::function<void(std::optional<std::string>)> callback) {
  std::string full = url + "?v=" + CacheBuster();
  eng::Log::info("Loading URL: {0}", full);
  // The id is only known once Get returns; the callback cannot run before the next poll.
  auto id = std::make_shared<eng::HttpRequestId>(0);
  *id = Client()->Get(full, {}, eng::WhileAlive(*this, [this, id, full, callback = std::move(callback)](const eng::HttpResponse& r) {
    // Removed before the callback runs, so a callback that reads pendingLoads() no longer counts
    // its own request.
    _pending.erase(*id);
    // Both r.ok and a 2xx status are required, so a 404 page is never handed on as a body; the
    // callback then gets nullopt.
    if (r.ok && r.status >= 200 && r.status < 300) {
      eng::Log::info("Successfully loaded URL: {0}", full);
      if (callback) callback(r.body);
      return;
    }
    // The client's own error text is preferred; with none, the status explains the failure, as in
    // "HTTP status 404 for" and the URL.
    std::string why = !r.error.empty() ? r.error : eng::Format("HTTP status {0} for {1}", r.status, full);
    eng::Log::error("{0}", why);
    if (callback) callback(std::nullopt);
  }));
  _pending.insert(*id);
}

// The requests are independent: copies may arrive in any order, and one that fails or is refused
// does not hold back the others. This differs from Load(), which stops at the first bad file.
void ResourceManager::Sync() {
  if (resourceBaseUrl.empty()) {
    eng::Log::info("No resource store is set; running on the shipped resources");
    return;
  }
  const std::string prefix = urlPrefix();
  for (const File& f : Files()) {
    const std::string name = std::string(f.name) + ".json";
    Load(prefix + name, [this, f, name](std::optional<std::string> text) {
      // The failed load has already been logged by Load, and the current record simply stays.
      if (!text) return;
      std::string error;
      if (!(this->*f.apply)(*text, &error)) {
        eng::Log::error("Remote {0} is not valid, keeping the current one: {1}", name, error);
        return;
      }
      // Raised after the record is replaced, because listeners read the new values back through
      // constants() or levels().
      if (f.after) (this->*f.after).Invoke();
    });
  }
}

// The new record replaces the old one; the two are not merged. If the shipped file has
// "share_text" and a valid remote file lacks it, text("share_text") is empty after the remote copy
// arrives. The same goes for the three lists.
bool ResourceManager::ApplyStrings(const std::string& text, std::string* error) {
  ordered_json j;
  if (!ParseObject(text, j, error)) return false;
  Strings s;
  for (const std::string& key : Strings::Keys()) {
    // ReadMember also reports success for a missing key, so without this test an empty entry would
    // be stored for it.
    if (!j.contains(key)) continue;
    std::string value;
    if (!ReadMember(j, key.c_str(), value, error)) return false;
    s.texts.emplace(key, std::move(value));
  }
  if (!ReadTextList(j, "levelDescriptions", s.levelDescriptions, error) ||
      !ReadTextList(j, "presetNames", s.presetNames, error) ||
      !ReadTextList(j, "presetDescriptions", s.presetDescriptions, error))
    return false;
  // Reached only when the texts and all three lists were read, so texts and lists always come from
  // the same file.
  _strings = std::move(s);
  return true;
}

float ResourceManager::CurrentDefaultTrailDuration() {
  const ResourceManager* rm = instance();
  return rm ? rm->constants().default_trail_duration : 0.0f;
}

// Scales 0 to 255 channels to 0 to 1 with full opacity: {120, 233, 7} becomes about {0.471, 0.914,
// 0.027, 1}.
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

// Starts from a fresh Constants, so a key missing from the text falls back to zero, false or
// empty, not to the value in use before. The && chain stops at the first bad member, which is the
// one error names. A new field needs its own ReadMember line here; without it, it keeps its zero
// value whatever the file says.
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
            ReadMember(j, "sandbox_unlock_after_level", c.sandbox_unlock_after_level, error) &&
            ReadMember(j, "level_hint_after_failed_launches", c.level_hint_after_failed_launches, error);
  if (!ok) return false;
  _constants = c;
  return true;
}

// One body that fails to parse or to pass ValidateForPlay refuses the whole file. A text without
// "bodies" is valid and leaves an empty preset list.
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

// A text without "level" is accepted and puts a default LevelData in place of the current home;
// ValidateForPlay runs just on a level that is present.
bool ResourceManager::ApplyHome(const std::string& text, std::string* error) {
  ordered_json j;
  if (!ParseObject(text, j, error)) return false;
  Home h;
  if (auto it = j.find("level"); it != j.end())
    if (!FromJson(*it, h.level, error) || !ValidateForPlay(h.level, error)) return false;
  _home = std::move(h);
  return true;
}

// All levels are checked before anything moves, so a single unplayable level leaves both the
// current levels and the shipped copy as they were.
bool ResourceManager::ApplyLevels(const std::string& text, std::string* error) {
  LevelsData levels;
  if (!FromJsonText(text, levels, error)) return false;
  for (const LevelData& l : levels.levels)
    if (!ValidateForPlay(l, error)) return false;
  // Must come before _levels is overwritten. On the first shipped read the flag is still false and
  // nothing moves; on the next accepted text the shipped levels move aside; on later ones
  // _shippedLevels is already filled, so a remote copy is never stored as the shipped one.
  if (_shippedLevelsRead && !_shippedLevels) _shippedLevels = std::move(_levels);
  _levels = std::move(levels);
  return true;
}

// Until another copy is accepted, the shipped levels are _levels itself. Ask again after an update
// instead of keeping the pointer, because an earlier &_levels then shows the newer levels.
const LevelsData* ResourceManager::shippedLevels() const {
  if (_shippedLevels) return &*_shippedLevels;
  return _shippedLevelsRead ? &_levels : nullptr;
}

// Load() and Sync() both walk this table, so an entry here covers the shipped and the remote copy.
// A null third member means that no event is raised for that file.
const std::array<ResourceManager::File, 5>& ResourceManager::Files() {
  static const std::array<File, 5> files{{
      {"Strings", &ResourceManager::ApplyStrings, nullptr},
      {"Constants", &ResourceManager::ApplyConstants, &ResourceManager::OnUpdatedConstants},
      {"Presets", &ResourceManager::ApplyPresets, nullptr},
      {"Home", &ResourceManager::ApplyHome, nullptr},
      {"Levels", &ResourceManager::ApplyLevels, &ResourceManager::OnUpdatedLevels},
  }};
  return files;
}

// Files before the failing one stay applied; those after it keep what they held. If Presets is
// invalid at the first read, Strings and Constants are in place, Home and Levels stay at their
// defaults, and shippedLevels() returns null.
void ResourceManager::Load() {
  for (const File& f : Files()) {
    const std::string path = std::string("Text/") + f.name;
    auto text = eng::Resources::ReadText(path);
    if (!text) {
      eng::Log::error("Shipped resource {0} is missing; the resources after it are not read", path);
      return;
    }
    std::string error;
    if (!(this->*f.apply)(*text, &error)) {
      eng::Log::error("Shipped resource {0} is not valid: {1}; the resources after it are not read", path, error);
      return;
    }
    // Set after apply, because ApplyLevels would otherwise move the empty initial _levels aside as
    // the shipped copy. Set before the event, so that listeners of OnUpdatedLevels already get a
    // non-null shippedLevels().
    if (f.apply == &ResourceManager::ApplyLevels) _shippedLevelsRead = true;
    if (f.after) (this->*f.after).Invoke();
  }
}
