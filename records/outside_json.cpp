#include "records/outside_json.h"

#include <array>
#include <exception>

#include <nlohmann/json.hpp>

#include "engine/log.h"

using nlohmann::ordered_json;

namespace {

void Report(std::string* error, const std::string& text) {
  if (error != nullptr) {
    *error = text;
  } else {
    eng::Log::warn("JSON not read: {0}", text);
  }
}

// Rejects texts whose size or shape could make parsing itself costly, before the parser runs:
// too long, nested too deep, or an object with so many members that the parser's linear key
// lookups turn quadratic. The scan follows strings and escapes, so it is exact for valid JSON; on
// invalid JSON the parser reports the error.
bool CheckTextShape(std::string_view text, std::size_t maxObjectMembers, std::string& problem) {
  if (text.size() > JsonTextLimits::kMaxTextBytes) {
    problem = eng::Format("text of {0} bytes is longer than the limit of {1}", text.size(),
                          JsonTextLimits::kMaxTextBytes);
    return false;
  }
  struct Open {
    bool object;
    std::size_t commas;
  };
  std::array<Open, JsonTextLimits::kMaxDepth> open{};
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '[':
      case '{':
        if (depth == open.size()) {
          problem = eng::Format("nested deeper than {0} levels", JsonTextLimits::kMaxDepth);
          return false;
        }
        open[depth++] = Open{c == '{', 0};
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      case ',':
        if (depth > 0) {
          Open& inner = open[depth - 1];
          ++inner.commas;
          if (inner.object && inner.commas >= maxObjectMembers) {
            problem = eng::Format("an object has more than {0} members", maxObjectMembers);
            return false;
          }
          if (!inner.object && inner.commas >= JsonTextLimits::kMaxArrayElements) {
            problem = eng::Format("an array has more than {0} elements", JsonTextLimits::kMaxArrayElements);
            return false;
          }
        }
        break;
      default:
        break;
    }
  }
  return true;
}

}  // namespace

bool ParseJsonText(std::string_view text, ordered_json& out, std::string* error, std::size_t maxObjectMembers) {
  std::string problem;
  if (!CheckTextShape(text, maxObjectMembers, problem)) {
    Report(error, problem);
    return false;
  }
  try {
    out = ordered_json::parse(text.begin(), text.end());
    return true;
  } catch (const ordered_json::exception& e) {
    // Drop the library's "[json.exception.parse_error.101] " tag; the rest says where and what.
    std::string what = e.what();
    if (const auto tagEnd = what.find("] "); what.rfind("[json.exception", 0) == 0 && tagEnd != std::string::npos) {
      what.erase(0, tagEnd + 2);
    }
    Report(error, "invalid JSON: " + what);
  } catch (const std::exception& e) {
    Report(error, std::string("invalid JSON: ") + e.what());
  }
  return false;
}

bool ParseJsonObject(std::string_view text, ordered_json& out, std::string* error, std::size_t maxObjectMembers) {
  ordered_json parsed;
  if (!ParseJsonText(text, parsed, error, maxObjectMembers)) return false;
  if (!parsed.is_object()) {
    Report(error, "not a JSON object");
    return false;
  }
  out = std::move(parsed);
  return true;
}
