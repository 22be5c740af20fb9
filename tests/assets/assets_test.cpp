// Checks the shipped resource files in assets/Text against what the game reads from them: every text
// and constant key with its JSON type, the record shapes and member order, and level content that
// would make a level unplayable (bodies outside the boundary, planets that the level start removes,
// black holes without goals, missing intro texts).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;

// The environment variable wins over the folder set at build time, and an empty variable counts as
// unset. The last resort is a relative path, which is found only when the test runs from the
// directory that holds assets.
std::string AssetsDir() {
  if (const char* env = std::getenv("TESSALY_ASSETS"); env != nullptr && *env != '\0') {
    return env;
  }
#ifdef TESSALY_ASSETS_DIR
  return TESSALY_ASSETS_DIR;
#else
  return "assets";
#endif
}

// Parses one file of assets/Text; a missing or invalid file gives a discarded value.
Json LoadText(const std::string& name) {
  // Binary mode hands the parser the bytes as stored, without newline translation on platforms
  // that do it.
  std::ifstream in(AssetsDir() + "/Text/" + name, std::ios::binary);
  if (!in) {
    // The same kind of value the parser returns for invalid text, so one is_discarded() check
    // covers a missing file and a broken one.
    return Json(Json::value_t::discarded);
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  // The false turns exceptions off: bad text gives a discarded value instead of throwing during
  // the suite's set-up.
  return Json::parse(buffer.str(), nullptr, false);
}

// Json is the ordered variant, so the names come out as they stand in the file. Comparing the
// result with a vector checks names, count and order at once.
std::vector<std::string> MemberNames(const Json& object) {
  std::vector<std::string> names;
  for (const auto& item : object.items()) {
    names.push_back(item.key());
  }
  return names;
}

// CheckBody compares this whole list with a record's members, so a member added to the body record
// must be added here at the same position, and to the shipped files.
const std::vector<std::string> kBodyMembers = {"type",   "position", "velocity", "dynamic", "effect",
                                               "absorbing", "isZone", "mass",   "color",   "radius",
                                               "goal",   "fixedOrientation"};
// A level whose members differ from this list, even in order alone, is refused by CheckLevel
// before any of its values are looked at.
const std::vector<std::string> kLevelMembers = {"id",       "creationType", "visibility", "title",
                                                "description", "username",  "universe",   "bodyTemplate"};
// The boundary is itself an object, whose single member radius CheckLevel checks separately.
const std::vector<std::string> kUniverseMembers = {"bodies", "boundary", "holdToChangeSize",
                                                   "collisionsDisabled"};

// The numbers are the ones stored in a record's type member. CheckBody's range of 0 to 3 repeats
// them, so a new type has to be added in both places.
enum BodyType { kPlanet = 0, kBlackHole = 1, kZone = 2, kInertPlanet = 3 };

// The level colour palette (8-bit channels) from which bodies take their colours.
const int kPalette[18][3] = {{120, 233, 7},   {255, 88, 230},  {124, 168, 255}, {210, 124, 255},
                             {255, 124, 168}, {255, 146, 124}, {140, 216, 63},  {60, 206, 255},
                             {101, 153, 255}, {203, 101, 255}, {232, 92, 140},  {255, 127, 101},
                             {123, 209, 38},  {85, 194, 216},  {85, 130, 216},  {172, 85, 216},
                             {216, 85, 130},  {216, 107, 85}};

// The number test must come first, because get<double>() throws on a text, an array or an object.
bool IsFiniteNumber(const Json& value) { return value.is_number() && std::isfinite(value.get<double>()); }

// Structural check of a Body.Data record; returns the problems found, prefixed with `where`.
void CheckBody(const Json& body, const std::string& where, std::vector<std::string>& problems) {
  if (!body.is_object()) {
    problems.push_back(where + ": not an object");
    return;
  }
  // The return matters: the lines below index members by name, and operator[] on a const object
  // has no defined result for an absent key. Past this point all twelve members are known to
  // exist.
  if (MemberNames(body) != kBodyMembers) {
    problems.push_back(where + ": members are not the body record's, in its order");
    return;
  }
  for (const char* vec : {"position", "velocity"}) {
    const Json& v = body[vec];
    // The order of the terms matters as well: x and y are read only once the names are known to be
    // exactly those two.
    if (!v.is_object() || MemberNames(v) != std::vector<std::string>{"x", "y"} || !IsFiniteNumber(v["x"]) ||
        !IsFiniteNumber(v["y"])) {
      problems.push_back(where + ": " + vec + " is not {x, y} with finite numbers");
    }
  }
  const Json& color = body["color"];
  if (!color.is_object() || MemberNames(color) != std::vector<std::string>{"r", "g", "b", "a"}) {
    problems.push_back(where + ": color is not {r, g, b, a}");
  } else {
    for (const auto& channel : color.items()) {
      // Both ends are allowed. A channel stored on the 0 to 255 scale, such as 120, is reported
      // here.
      if (!IsFiniteNumber(channel.value()) || channel.value().get<double>() < 0.0 ||
          channel.value().get<double>() > 1.0) {
        problems.push_back(where + ": colour channel " + channel.key() + " outside 0..1");
      }
    }
  }
  for (const char* flag : {"dynamic", "absorbing", "isZone", "fixedOrientation"}) {
    if (!body[flag].is_boolean()) {
      problems.push_back(where + ": " + flag + " is not a bool");
    }
  }
  // The type must be stored as an integer, so 1.0 fails too. The return is needed because the flag
  // check further down is judged against this value.
  if (!body["type"].is_number_integer() || body["type"].get<int>() < 0 || body["type"].get<int>() > 3) {
    problems.push_back(where + ": type is not one of the four body types");
    return;
  }
  if (!body["goal"].is_number_integer() || body["goal"].get<int>() < 0) {
    problems.push_back(where + ": goal is not a non-negative integer");
  }
  // Any sign is allowed here, unlike mass and radius below: a negative effect makes a repelling
  // body, and the preset test asks for one.
  if (!IsFiniteNumber(body["effect"])) {
    problems.push_back(where + ": effect is not a finite number");
  }
  for (const char* positive : {"mass", "radius"}) {
    // Zero is refused as well as negative values.
    if (!IsFiniteNumber(body[positive]) || body[positive].get<double>() <= 0.0) {
      problems.push_back(where + ": " + positive + " is not a positive number");
    }
  }
  // Applying a record sets the type first and then overrides its flags from the record, so flags that
  // contradict the type would give, say, a black hole that swallows nothing.
  const int type = body["type"].get<int>();
  // A flag that is not a bool was already reported above; here it counts as false, so that
  // get<bool>() does not throw.
  const bool absorbing = body["absorbing"].is_boolean() && body["absorbing"].get<bool>();
  const bool isZone = body["isZone"].is_boolean() && body["isZone"].get<bool>();
  const bool dynamic = body["dynamic"].is_boolean() && body["dynamic"].get<bool>();
  // Absorbing must be true for black holes and false for the other types, isZone likewise for
  // zones. Dynamic is free except for black holes, which must stay fixed. For example, type 2 with
  // isZone true and absorbing false passes, while type 1 with absorbing true and dynamic true
  // fails on the last term alone.
  if (absorbing != (type == kBlackHole) || isZone != (type == kZone) || (type == kBlackHole && dynamic)) {
    problems.push_back(where + ": absorbing/isZone/dynamic flags contradict the type");
  }
}

// A body's colour must come from the palette, except black holes, which are opaque black.
bool HasPaletteColor(const Json& body) {
  // Reads the channels and the type without checks of its own, so callers pass bodies that
  // CheckBody found no problem with.
  const Json& c = body["color"];
  // Records store channels as 0 to 1 and the palette as 0 to 255. Rounding absorbs decimals cut
  // short in the file: 0.4706 * 255 is 120.003, which becomes 120.
  auto channel = [&](const char* name) { return static_cast<int>(std::lround(c[name].get<double>() * 255.0)); };
  if (std::fabs(c["a"].get<double>() - 1.0) > 1e-6) {
    return false;
  }
  const int r = channel("r"), g = channel("g"), b = channel("b");
  // Decided before the palette is searched, so a black hole in a palette colour fails. Black is
  // not in the palette, so a black body of another type fails in the loop.
  if (body["type"].get<int>() == kBlackHole) {
    return r == 0 && g == 0 && b == 0;
  }
  for (const auto& entry : kPalette) {
    if (entry[0] == r && entry[1] == g && entry[2] == b) {
      return true;
    }
  }
  return false;
}

// Works from the outside in and returns where the next step would read into a value of the wrong
// shape. Smaller problems are only added to the list, so that one run can report several. Nothing
// fails here: the calling test decides what to do with the list.
void CheckLevel(const Json& level, const std::string& where, std::vector<std::string>& problems) {
  if (!level.is_object() || MemberNames(level) != kLevelMembers) {
    problems.push_back(where + ": members are not the level record's, in its order");
    return;
  }
  for (const char* text : {"id", "title", "description", "username"}) {
    if (!level[text].is_string()) {
      problems.push_back(where + ": " + text + " is not a string");
    }
  }
  for (const char* e : {"creationType", "visibility"}) {
    if (!level[e].is_number_integer()) {
      problems.push_back(where + ": " + e + " is not an integer");
    }
  }
  const Json& universe = level["universe"];
  if (!universe.is_object() || MemberNames(universe) != kUniverseMembers) {
    problems.push_back(where + ": universe members are not the universe record's, in its order");
    return;
  }
  if (!universe["bodies"].is_array()) {
    problems.push_back(where + ": universe.bodies is not an array");
    return;
  }
  const Json& boundary = universe["boundary"];
  // A radius of 0 passes on purpose, because it stands for the default radius; see BoundaryRadius.
  if (!boundary.is_object() || MemberNames(boundary) != std::vector<std::string>{"radius"} ||
      !IsFiniteNumber(boundary["radius"]) || boundary["radius"].get<double>() < 0.0) {
    problems.push_back(where + ": boundary is not {radius} with a non-negative number");
    return;
  }
  if (!universe["holdToChangeSize"].is_boolean() || !universe["collisionsDisabled"].is_boolean()) {
    problems.push_back(where + ": universe flags are not bools");
  }
  for (std::size_t i = 0; i < universe["bodies"].size(); ++i) {
    // The prefix grows on the way down, so a message reads like "level index 3 body 2: mass is not
    // a positive number".
    CheckBody(universe["bodies"][i], where + " body " + std::to_string(i), problems);
  }
  // The template is a body record too, so the same members, ranges and flag rules hold for it.
  CheckBody(level["bodyTemplate"], where + " bodyTemplate", problems);
}

// A stored radius of 0 means the default, as in UniverseBoundary::Deserialize, so the 20.0 here
// must follow defaultRadius there. Needs a level that passed CheckLevel, since the path to the
// radius is read unchecked.
double BoundaryRadius(const Json& level) {
  const double r = level["universe"]["boundary"]["radius"].get<double>();
  return r == 0.0 ? 20.0 : r;
}

// Holds the five parsed files for the tests below. They are loaded once for the suite and shared,
// so a test must not change them, or the result of a later test would depend on the order of
// running.
class ShippedResources : public ::testing::Test {
 protected:
  // Reports no failure itself. A file that did not load leaves a discarded value, and the tests
  // assert the shape they need before they read from it.
  static void SetUpTestSuite() {
    strings_ = LoadText("Strings.json");
    constants_ = LoadText("Constants.json");
    presets_ = LoadText("Presets.json");
    home_ = LoadText("Home.json");
    levels_ = LoadText("Levels.json");
  }

  static Json strings_, constants_, presets_, home_, levels_;
};

Json ShippedResources::strings_, ShippedResources::constants_, ShippedResources::presets_,
    ShippedResources::home_, ShippedResources::levels_;

// Every text key the game reads, by family.
const std::vector<std::string> kTextKeys = {
    "title_presets", "tutorial_first_launch_from", "tutorial_first_launch_to", "tutorial_first_orbited",
    "tutorial_select_body", "level_complete_notification", "level_end_edit",
    "sandbox_clear_confirm_title", "sandbox_clear_confirm_body", "sandbox_clear_confirm_clear",
    "sandbox_clear_confirm_cancel",
    "sandbox_finish_initiate_title", "sandbox_finish_initiate_description_exhibit",
    "sandbox_finish_initiate_description_level", "sandbox_finish_initiate_action_exhibit",
    "sandbox_finish_initiate_action_level", "sandbox_finish_initiate_dismiss", "sandbox_finish_finalize_title",
    "sandbox_finish_finalize_description", "sandbox_finish_finalize_action", "sandbox_finish_finalize_dismiss",
    "sandbox_finish_finalize_notification", "sandbox_finish_play_notification",
    "sandbox_finish_play_success_notification",
    "sandbox_publish_save_title", "sandbox_publish_save_action_in_place", "sandbox_publish_save_action_copy",
    "sandbox_publish_save_action_cancel", "sandbox_publish_saving_text", "sandbox_publish_saved_text",
    "sandbox_publish_save_failed_text", "sandbox_publish_save_error_text",
    "sandbox_helptext_fixed_position_true", "sandbox_helptext_fixed_position_false",
    "sandbox_helptext_collisions_disabled_true", "sandbox_helptext_collisions_disabled_false",
    "sandbox_helptext_hold_to_change_size_true", "sandbox_helptext_hold_to_change_size_false",
    "sandbox_helptext_visualize_true", "sandbox_helptext_visualize_false",
    "sandbox_publish_finalize_title", "sandbox_publish_finalize_action_exhibit",
    "sandbox_publish_finalize_action_level", "sandbox_publish_finalize_action_edit",
    "sandbox_publish_exhibit_title", "sandbox_publish_exhibit_body", "sandbox_publish_exhibit_next",
    "sandbox_publish_exhibit_cancel", "sandbox_publish_level_title", "sandbox_publish_level_body",
    "sandbox_publish_level_next", "sandbox_publish_level_cancel", "sandbox_publish_level_playing_notification",
    "sandbox_publish_level_playing_cancel", "sandbox_publish_level_playing_success",
    "sandbox_publish_level_playing_publish", "sandbox_publish_level_requirement_title",
    "sandbox_publish_level_requirement_body", "sandbox_publish_level_requirement_back",
    "sandbox_publish_confirmation_title_exhibit", "sandbox_publish_confirmation_body_exhibit",
    "sandbox_publish_confirmation_title_level", "sandbox_publish_confirmation_body_level",
    "sandbox_publish_confirmation_next", "sandbox_publish_confirmation_cancel",
    "sandbox_publish_confirmation_missing_info", "sandbox_publish_confirmation_missing_info_cancel",
    "sandbox_publish_confirmation_invalid_info", "sandbox_publish_confirmation_invalid_info_cancel",
    "sandbox_publish_publishing_text", "sandbox_publish_published_text", "sandbox_publish_publishing_failed_text",
    "sandbox_publish_publishing_error_text",
    "rating_intro_title", "rating_intro_body", "rating_intro_next", "rating_rate_title", "rating_rate_body_ios",
    "rating_rate_body_android", "rating_rate_open_ios", "rating_rate_open_android", "rating_rate_dismiss",
    "sandbox_unlocked_title", "sandbox_unlocked_body", "sandbox_unlocked_next", "sandbox_intro_title",
    "sandbox_intro_body", "sandbox_intro_done", "sandbox_locked_notification",
    "creation_description_level", "creation_description_exhibit", "share_text", "share_url", "share_subject",
    "screenshot_title", "screenshot_done", "screenshot_share_picture_default",
    "screenshot_share_picture_standalone",
    "delete_level_confirm_title", "delete_level_confirm_description", "delete_level_confirm_delete",
    "delete_level_confirm_cancel", "delete_level_deleting", "delete_level_success", "delete_level_error",
    "flag_level_confirm_title", "flag_level_confirm_description", "flag_level_confirm_flag",
    "flag_level_confirm_cancel", "flag_level_flagged",
    "about_body", "sandbox_info_edit_title", "sandbox_info_edit_icon", "sandbox_info_edit_done",
    "sandbox_body_limit", "stored_list_kept_aside",
    "sandbox_panel_back", "sandbox_panel_done", "sandbox_panel_new_body", "sandbox_panel_type_planet", "sandbox_panel_type_black_hole", "sandbox_panel_type_zone", "sandbox_panel_type_inert", "sandbox_panel_fixed", "sandbox_panel_mass", "sandbox_panel_mass_hint", "sandbox_panel_radius", "sandbox_panel_radius_hint", "sandbox_panel_gravity", "sandbox_panel_gravity_hint", "sandbox_panel_goal", "sandbox_panel_goal_hint", "sandbox_panel_color", "sandbox_panel_random_color", "sandbox_panel_presets", "sandbox_panel_time", "sandbox_panel_time_pause", "sandbox_panel_time_resume", "sandbox_panel_view", "sandbox_panel_view_trail", "sandbox_panel_view_trail_infinite", "sandbox_panel_view_field", "sandbox_panel_view_path", "sandbox_panel_controls", "sandbox_panel_controls_collisions", "sandbox_panel_controls_hold", "sandbox_info_field_title", "sandbox_info_field_description", "sandbox_info_field_username", "level_info_title_placeholder", "level_info_description_placeholder", "level_info_username_placeholder",
    "level_info_title", "level_info_body_description", "level_info_body_username", "level_info_body_favorites",
    "level_info_delete", "level_info_flag", "level_info_edit", "level_info_play_level", "level_info_play_exhibit",
    "kill_switch_title", "kill_switch_body", "kill_switch_update", "random_dialog_title", "random_dialog_exhibit",
    "random_dialog_level", "random_dialog_none", "new_creations_notification_body",
    "new_creations_notification_show",
    "level_unplayable"};

// These keys hold lists of texts instead of one text. The first has to cover every level and the
// other two must match the presets in number, which the level and preset tests below check.
const std::vector<std::string> kTextListKeys = {"levelDescriptions", "presetNames", "presetDescriptions"};

// Texts that the game formats with a value in {0}; every other text is shown as it is.
const std::set<std::string> kFormatKeys = {"level_complete_notification", "new_creations_notification_body",
                                           "level_info_title", "level_info_body_description",
                                           "level_info_body_username", "level_info_body_favorites",
                                           "sandbox_body_limit"};

// Int wants a number written without a fraction, whereas Float takes either form: 5 passes as
// both, but 5.0 fails as Int.
enum class Kind { Int, Float, Bool, Text };

// ConstantsHaveWorkableValues asserts that these keys exist and then reads constants by name, so a
// constant checked there must be listed here too. The order of the entries has no meaning.
const std::vector<std::pair<std::string, Kind>> kConstantKeys = {
    {"rating_show_after_level", Kind::Int},
    {"rating_url_android", Kind::Text},
    {"scale_minScreenWidth", Kind::Float},
    {"scale_maxScreenWidth", Kind::Float},
    {"scale_minScaleFactor", Kind::Float},
    {"scale_maxScaleFactor", Kind::Float},
    {"scale_referenceDPI", Kind::Float},
    {"scale_fallbackDPI", Kind::Float},
    {"default_trail_duration", Kind::Float},
    {"hold_to_change_size_delay", Kind::Float},
    {"hold_to_change_size_period", Kind::Float},
    {"level_transition_animationDuration", Kind::Float},
    {"level_transition_maxTimeScale", Kind::Float},
    {"level_transition_maxPitch", Kind::Float},
    {"custom_analytics_sandbox", Kind::Bool},
    {"follow_twitter_url", Kind::Text},
    {"follow_facebook_url", Kind::Text},
    {"kill_switch_on", Kind::Bool},
    {"kill_switch_url_android", Kind::Text},
    {"favorite_post_probability", Kind::Float},
    {"sandbox_unlock_after_level", Kind::Int},
    {"rating_url_ios", Kind::Text},
    {"kill_switch_url_ios", Kind::Text},
};

TEST_F(ShippedResources, EveryFileIsAJsonObjectWithItsTopLevelMembers) {
  // Points at the shared values to avoid copying whole files. An empty member list means the names
  // are not compared here; for those two files the key tests below do that work.
  const std::vector<std::tuple<std::string, const Json*, std::vector<std::string>>> files = {
      {"Strings.json", &strings_, {}},
      {"Constants.json", &constants_, {}},
      {"Presets.json", &presets_, {"bodies"}},
      {"Home.json", &home_, {"level"}},
      {"Levels.json", &levels_, {"levels"}},
  };
  for (const auto& [name, json, members] : files) {
    SCOPED_TRACE(name);
    // Comes before the object check, so that a missing or broken file gets its own message and is
    // not mistaken for one with the wrong top level.
    ASSERT_FALSE(json->is_discarded()) << "missing or not valid JSON in " << AssetsDir();
    ASSERT_TRUE(json->is_object());
    if (!members.empty()) {
      EXPECT_EQ(MemberNames(*json), members);
    }
  }
}

TEST_F(ShippedResources, StringsHoldEveryTextKeyAsNonEmptyText) {
  ASSERT_TRUE(strings_.is_object());
  for (const auto& key : kTextKeys) {
    SCOPED_TRACE(key);
    // These have to be ASSERTs, because the next lines read the entry. On a non-const object
    // operator[] adds an absent key as null, which would change the shared file value, and
    // get<std::string>() throws on anything but text.
    ASSERT_TRUE(strings_.contains(key));
    ASSERT_TRUE(strings_[key].is_string());
    EXPECT_FALSE(strings_[key].get<std::string>().empty());
  }
  for (const auto& key : kTextListKeys) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(strings_.contains(key));
    ASSERT_TRUE(strings_[key].is_array());
    // An empty list has to be caught here, as the loop below would pass it without checking a
    // thing.
    EXPECT_FALSE(strings_[key].empty());
    for (const auto& text : strings_[key]) {
      ASSERT_TRUE(text.is_string());
      EXPECT_FALSE(text.get<std::string>().empty());
    }
  }
}

TEST_F(ShippedResources, FormatTextsCarryTheirPlaceholderAndPlainTextsNone) {
  ASSERT_TRUE(strings_.is_object());
  for (const auto& key : kTextKeys) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(strings_.contains(key) && strings_[key].is_string());
    const std::string text = strings_[key].get<std::string>();
    // A format text without {0} would drop its value, and a plain text with {0} would show the
    // braces to the player. So "Level {0}" would be right for level_info_title and wrong for
    // level_info_flag.
    if (kFormatKeys.count(key) != 0) {
      EXPECT_NE(text.find("{0}"), std::string::npos);
    } else {
      EXPECT_EQ(text.find("{0}"), std::string::npos) << "shown unformatted: " << text;
    }
    EXPECT_EQ(text.find("{1}"), std::string::npos) << "only {0} is ever filled: " << text;
  }
}

TEST_F(ShippedResources, ColourTagsAreWellFormedAndClosed) {
  ASSERT_TRUE(strings_.is_object());
  // Takes exactly six hex digits in either case: <color=#78E907> matches, while <color=red> and a
  // three-digit colour do not.
  const std::regex open(R"(<color=#[0-9A-Fa-f]{6}>)");
  std::vector<std::string> texts;
  // Goes through what the file holds and not through kTextKeys, so texts without an entry there
  // are checked too, including those inside lists.
  for (const auto& item : strings_.items()) {
    if (item.value().is_string()) {
      texts.push_back(item.value().get<std::string>());
    } else if (item.value().is_array()) {
      for (const auto& t : item.value()) {
        if (t.is_string()) {
          texts.push_back(t.get<std::string>());
        }
      }
    }
  }
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    // Tags open and close in turn, never nested, and every "<" belongs to a tag.
    bool inside = false;
    // Steps from one "<" to the next, so a stray one is found as well. In
    // "<color=#FF0000>a</color>" position 0 sets inside and position 16 clears it.
    for (std::size_t pos = text.find('<'); pos != std::string::npos; pos = text.find('<', pos + 1)) {
      std::smatch m;
      // Kept in a variable because the match result points into the searched string, and
      // regex_search refuses a temporary for that reason. The match_continuous flag below ties the
      // match to the start of this rest, so a tag further on cannot count for this "<".
      const std::string rest = text.substr(pos);
      // Searching backwards from position 0 can only match at the very start, which makes this a
      // starts-with test.
      if (rest.rfind("</color>", 0) == 0) {
        EXPECT_TRUE(inside) << "closing tag without an opening one";
        inside = false;
      } else if (std::regex_search(rest, m, open, std::regex_constants::match_continuous)) {
        EXPECT_FALSE(inside) << "nested colour tags";
        inside = true;
      } else {
        // The state of inside is left alone, so one unknown tag does not cause further failures at
        // the proper tags around it.
        ADD_FAILURE() << "unknown tag at " << pos;
      }
    }
    EXPECT_FALSE(inside) << "colour tag left open";
  }
}

TEST_F(ShippedResources, ConstantsHoldEveryKeyWithItsType) {
  ASSERT_TRUE(constants_.is_object());
  for (const auto& [key, kind] : kConstantKeys) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(constants_.contains(key));
    const Json& v = constants_[key];
    switch (kind) {
      case Kind::Int:
        EXPECT_TRUE(v.is_number_integer());
        break;
      case Kind::Float:
        // An integer passes too, so a duration may be written as 5 or as 5.0.
        EXPECT_TRUE(IsFiniteNumber(v));
        break;
      case Kind::Bool:
        EXPECT_TRUE(v.is_boolean());
        break;
      case Kind::Text:
        ASSERT_TRUE(v.is_string());
        EXPECT_EQ(v.get<std::string>().rfind("https://", 0), 0u) << "links are opened by the system";
        break;
    }
  }
}

TEST_F(ShippedResources, ConstantsHaveWorkableValues) {
  ASSERT_TRUE(constants_.is_object() && levels_.is_object());
  // A value that is not a number becomes NaN. Comparisons such as > and <= are false for NaN, so
  // the expectation that uses it fails cleanly where get<double>() might throw.
  auto num = [&](const char* key) {
    const Json& v = constants_[key];
    return v.is_number() ? v.get<double>() : std::nan("");
  };
  for (const auto& [key, kind] : kConstantKeys) {
    // Needed before num is used: its operator[] would otherwise add a missing key as null to the
    // object that the other tests share.
    ASSERT_TRUE(constants_.contains(key)) << key;
  }
  EXPECT_EQ(constants_["kill_switch_on"], false) << "a shipped kill switch blocks every player";
  // Widths equal would divide by zero in the UI scaling.
  EXPECT_GT(num("scale_maxScreenWidth"), num("scale_minScreenWidth"));
  EXPECT_GT(num("scale_minScaleFactor"), 0.0);
  // Equal factors are fine, unlike equal widths, and simply give a scale that does not vary.
  EXPECT_GE(num("scale_maxScaleFactor"), num("scale_minScaleFactor"));
  EXPECT_GT(num("scale_referenceDPI"), 0.0);
  EXPECT_GT(num("scale_fallbackDPI"), 0.0);
  EXPECT_GT(num("hold_to_change_size_period"), 0.0);
  EXPECT_GE(num("hold_to_change_size_delay"), 0.0);
  // Together with the next line this keeps the default a finite trail:
  // Universe::trailDurationInfinity() is true from 100000 upwards.
  EXPECT_GT(num("default_trail_duration"), 0.0);
  EXPECT_LT(num("default_trail_duration"), 100000.0) << "that value means an endless trail";
  EXPECT_GT(num("level_transition_animationDuration"), 0.0);
  EXPECT_GE(num("level_transition_maxTimeScale"), 1.0);
  EXPECT_GT(num("level_transition_maxPitch"), 0.0);
  EXPECT_GE(num("favorite_post_probability"), 0.0);
  EXPECT_LE(num("favorite_post_probability"), 1.0);
  // The prompt is due once this many levels are unlocked; beyond the last level it never comes.
  ASSERT_TRUE(constants_["rating_show_after_level"].is_number_integer());
  ASSERT_TRUE(levels_.contains("levels") && levels_["levels"].is_array());
  const auto ratingAfter = constants_["rating_show_after_level"].get<long long>();
  EXPECT_GE(ratingAfter, 1);
  // The size is cast to a signed type so that the comparison does not mix signed and unsigned.
  // With 30 levels, 1 to 30 would pass and 31 would fail.
  EXPECT_LE(ratingAfter, static_cast<long long>(levels_["levels"].size()));
}

TEST_F(ShippedResources, LevelRecordsHaveTheRecordShape) {
  ASSERT_TRUE(levels_.is_object() && levels_.contains("levels") && levels_["levels"].is_array());
  ASSERT_FALSE(levels_["levels"].empty());
  std::vector<std::string> problems;
  // Collects over all levels before anything fails, so one run lists the problems of the whole
  // file, each with its level's index.
  for (std::size_t i = 0; i < levels_["levels"].size(); ++i) {
    CheckLevel(levels_["levels"][i], "level index " + std::to_string(i), problems);
  }
  for (const auto& p : problems) {
    ADD_FAILURE() << p;
  }
}

TEST_F(ShippedResources, BuiltInLevelsArePlayable) {
  ASSERT_TRUE(levels_.is_object() && levels_.contains("levels") && levels_["levels"].is_array());
  ASSERT_TRUE(strings_.is_object() && strings_.contains("levelDescriptions") &&
              strings_["levelDescriptions"].is_array());
  const Json& levels = levels_["levels"];
  // Spare descriptions are allowed, missing ones are not.
  EXPECT_GE(strings_["levelDescriptions"].size(), levels.size()) << "the intro of every level shows its description";
  std::set<std::string> ids;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const Json& level = levels[i];
    SCOPED_TRACE("level index " + std::to_string(i));
    std::vector<std::string> problems;
    CheckLevel(level, "level", problems);
    // Ends the test at the first malformed level, because everything below reads members without
    // checking them again.
    ASSERT_TRUE(problems.empty()) << problems.front();
    // The second part of insert's result is false when the id was already in the set, so each id
    // is compared with those of all earlier levels.
    EXPECT_TRUE(ids.insert(level["id"].get<std::string>()).second) << "duplicate id";
    EXPECT_FALSE(level["id"].get<std::string>().empty());
    EXPECT_FALSE(level["title"].get<std::string>().empty());
    EXPECT_EQ(level["creationType"], 1);
    EXPECT_EQ(level["visibility"], 3);
    const Json& tmpl = level["bodyTemplate"];
    // Bodies already placed in a level must not be planets, but its template has to be one, and a
    // moving one.
    EXPECT_EQ(tmpl["type"], kPlanet);
    EXPECT_TRUE(tmpl["dynamic"].get<bool>());
    EXPECT_TRUE(HasPaletteColor(tmpl));
    const double boundary = BoundaryRadius(level);
    int goals = 0;
    for (const auto& body : level["universe"]["bodies"]) {
      const double x = body["position"]["x"].get<double>(), y = body["position"]["y"].get<double>();
      const double r = body["radius"].get<double>();
      // A level start removes every body of type Planet, so a level's own planets would vanish.
      EXPECT_NE(body["type"], kPlanet) << "at (" << x << ", " << y << ")";
      // The whole disc must fit, by the same sum of distance and radius with which
      // UniverseBoundary::FixedUpdate picks the bodies to destroy. A body at (6, 2.5) with radius
      // 1 reaches 6.5 + 1 = 7.5.
      EXPECT_LE(std::hypot(x, y) + r, boundary) << "outside the boundary at (" << x << ", " << y << ")";
      // Landscape coordinates: the short side of the screen spans 10 units, the long side over 17.
      EXPECT_LE(std::fabs(y) + r, 5.0) << "off screen at (" << x << ", " << y << ")";
      // Counted from the centre, so 8.8 to each side is a width of 17.6 units.
      EXPECT_LE(std::fabs(x) + r, 8.8) << "off screen at (" << x << ", " << y << ")";
      EXPECT_TRUE(HasPaletteColor(body)) << "at (" << x << ", " << y << ")";
      // Goals are summed over black holes alone; a goal on another type of body does not help a
      // level pass.
      if (body["type"] == kBlackHole) {
        goals += body["goal"].get<int>();
      }
    }
    // Without a goal a level would be complete the moment it starts.
    EXPECT_GT(goals, 0);
  }
}

TEST_F(ShippedResources, HomeUniverseIsAQuietPictureOnScreen) {
  ASSERT_TRUE(home_.is_object() && home_.contains("level"));
  std::vector<std::string> problems;
  CheckLevel(home_["level"], "home", problems);
  for (const auto& p : problems) {
    ADD_FAILURE() << p;
  }
  // The loop above has already listed every problem, so this merely ends the test before unchecked
  // members are read.
  ASSERT_TRUE(problems.empty());
  const Json& bodies = home_["level"]["universe"]["bodies"];
  EXPECT_GE(bodies.size(), 3u);
  EXPECT_EQ(home_["level"]["bodyTemplate"]["type"], kPlanet);
  const double boundary = BoundaryRadius(home_["level"]);
  for (const auto& body : bodies) {
    const double x = body["position"]["x"].get<double>(), y = body["position"]["y"].get<double>();
    const double r = body["radius"].get<double>();
    SCOPED_TRACE("body at (" + std::to_string(x) + ", " + std::to_string(y) + ")");
    // Both axes, since portrait screens exchange them and the short side spans 10 units.
    EXPECT_LE(std::fabs(x) + r, 4.5);
    // The half span is 5 units, so 4.5 leaves a margin of half a unit between a body's edge and
    // the edge of the screen.
    EXPECT_LE(std::fabs(y) + r, 4.5);
    // Bodies within the two limits above reach at most about 6.4 units from the centre. With the
    // default radius of 20 this therefore holds by itself, and it matters when the file sets a
    // small boundary.
    EXPECT_LE(std::hypot(x, y) + r, boundary);
    // A goal would put a counter on the home screen's black hole.
    EXPECT_EQ(body["goal"], 0);
    EXPECT_TRUE(HasPaletteColor(body));
  }
}

TEST_F(ShippedResources, PresetsMatchTheirNamesAndDescriptions) {
  ASSERT_TRUE(presets_.is_object() && presets_.contains("bodies") && presets_["bodies"].is_array());
  ASSERT_TRUE(strings_.is_object() && strings_.contains("presetNames") && strings_.contains("presetDescriptions"));
  const Json& bodies = presets_["bodies"];
  EXPECT_GE(bodies.size(), 8u);
  ASSERT_TRUE(strings_["presetNames"].is_array() && strings_["presetDescriptions"].is_array());
  // The counts must be equal, where level descriptions may have spares. The body record has no
  // name member, so a count is all that can be compared between the two files.
  EXPECT_EQ(strings_["presetNames"].size(), bodies.size());
  EXPECT_EQ(strings_["presetDescriptions"].size(), bodies.size());
  std::vector<std::string> problems;
  std::set<int> types;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    CheckBody(bodies[i], "preset " + std::to_string(i), problems);
    // The list is shared by all presets, so after the first malformed one no more types or colours
    // are read, which could throw on a broken record. The assertion after the loop then ends the
    // test, so the set comparison never sees a partial set.
    if (problems.empty()) {
      types.insert(bodies[i]["type"].get<int>());
      EXPECT_TRUE(HasPaletteColor(bodies[i])) << "preset " << i;
    }
  }
  for (const auto& p : problems) {
    ADD_FAILURE() << p;
  }
  ASSERT_TRUE(problems.empty());
  // Guards bodies[0] below, since the expected minimum of 8 above reports a failure but does not
  // stop the test.
  ASSERT_FALSE(bodies.empty());
  // New creations start from preset 0, and saving replaces any other kind of edited body with it.
  EXPECT_EQ(bodies[0]["type"], kPlanet);
  // A set keeps each type once, so this asks that all four types occur among the presets, however
  // often.
  EXPECT_EQ(types, (std::set<int>{kPlanet, kBlackHole, kZone, kInertPlanet}));
  // One preset with a negative effect is enough, whatever its type.
  bool repels = false;
  for (const auto& body : bodies) {
    repels = repels || body["effect"].get<double>() < 0.0;
  }
  EXPECT_TRUE(repels) << "the sandbox offers a repelling body";
}

}  // namespace
