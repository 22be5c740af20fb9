#pragma once
// The one door for JSON from outside the program: remote resource files, the level service's
// answers and uploads, the settings file, the texts the device has stored. The text is checked for
// its size, nesting, object width and list length before it is parsed, so that no input can make
// the parser spend without bound, and a failure says what is wrong and where instead of throwing.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

struct JsonTextLimits {
  static constexpr std::size_t kMaxTextBytes = 4 * 1024 * 1024;
  // Arrays and objects, counted from the outermost value, anywhere in the text (ignored members too).
  static constexpr int kMaxDepth = 64;
  // Members of any one object. Guards the parser, whose ordered objects look keys up linearly.
  static constexpr std::size_t kMaxObjectMembers = 256;
  // Elements of any one array, before the readers' own per-list limits are checked.
  static constexpr std::size_t kMaxArrayElements = 10000;
};

// Parses `text` within the limits; on failure `out` is unchanged and `*error` says why (with a null
// `error` the failure is logged as a warning instead). A reader whose record is one wide object of
// its own kind (a table by level id) may allow it more members than the default.
bool ParseJsonText(std::string_view text, nlohmann::ordered_json& out, std::string* error,
                   std::size_t maxObjectMembers = JsonTextLimits::kMaxObjectMembers);
// The same for a text that must hold one JSON object ("not a JSON object" otherwise).
bool ParseJsonObject(std::string_view text, nlohmann::ordered_json& out, std::string* error,
                     std::size_t maxObjectMembers = JsonTextLimits::kMaxObjectMembers);
