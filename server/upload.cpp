#include "server/upload.h"

#include <nlohmann/json.hpp>

#include "services/text_check.h"
#include "simulation/records.h"

namespace srv {
namespace {

using Json = nlohmann::ordered_json;

UploadResult Reject(int status, const char* error, std::string message) {
  UploadResult r;
  r.status = status;
  r.error = error;
  r.message = std::move(message);
  return r;
}

// The envelope around the record is the service's own; the record itself is read by the game's reader.
bool EnvelopeFault(const Json& root, std::string& message) {
  if (const auto it = root.find("userId"); it != root.end() && !it->is_string()) {
    message = "body.userId must be a text";
    return true;
  }
  if (const auto it = root.find("timestamp"); it != root.end() && !it->is_number_integer()) {
    message = "body.timestamp must be a whole number";
    return true;
  }
  return false;
}

// Counted before the record is read, so that an oversized list is refused without reading it.
bool TooManyBodies(const Json& data, int maxBodies, std::string& message) {
  const auto universe = data.find("universe");
  if (universe == data.end() || !universe->is_object()) return false;
  const auto bodies = universe->find("bodies");
  if (bodies == universe->end() || !bodies->is_array()) return false;
  if (bodies->size() <= static_cast<std::size_t>(maxBodies)) return false;
  message = "creationData.universe.bodies holds " + std::to_string(bodies->size()) + " bodies; at most " +
            std::to_string(maxBodies) + " are accepted";
  return true;
}

// What the service asks of a public creation beyond what makes a record playable.
bool PublicationFault(const LevelData& level, std::string& message) {
  if (!IsLevelId(level.id)) {
    message = "creationData.id must be a UUID in lowercase 8-4-4-4-12 form";
  } else if (level.creationType != LevelCreationType::Level && level.creationType != LevelCreationType::Exhibit) {
    message = "creationData.creationType must be 1 (Level) or 2 (Exhibit)";
  } else if (level.visibility != LevelVisibility::Public) {
    message = "creationData.visibility must be 2 (Public)";
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool IsLevelId(std::string_view id) {
  if (id.size() != 36) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    char c = id[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

UploadResult ReadUpload(std::string_view body, const UploadLimits& limits, const TextCheck& textCheck) {
  if (body.size() > limits.maxBytes)
    return Reject(413, "payload_too_large",
                  "the body has " + std::to_string(body.size()) + " bytes; at most " + std::to_string(limits.maxBytes) +
                      " are accepted");
  if (body.empty()) return Reject(400, "invalid_json", "the body is empty; an upload is a JSON object");

  // The records' parser guards nesting, object width and list length before it parses.
  Json root;
  std::string why;
  if (!ParseJsonText(body, root, &why)) {
    static constexpr std::string_view kInvalid = "invalid JSON: ";
    if (why.starts_with(kInvalid))
      return Reject(400, "invalid_json", "the body is not valid JSON: " + why.substr(kInvalid.size()));
    return Reject(400, "invalid_json", "the body is refused: " + why);
  }
  if (!root.is_object()) return Reject(400, "invalid_json", "body must be an object");
  const auto data = root.find("creationData");
  if (data == root.end()) return Reject(400, "invalid_creation", "creationData is missing");
  if (EnvelopeFault(root, why)) return Reject(400, "invalid_creation", why);
  if (!data->is_object()) return Reject(400, "invalid_creation", "creationData must be an object");
  if (TooManyBodies(*data, limits.maxBodies, why)) return Reject(400, "invalid_creation", why);

  LevelData level;
  if (!FromJson(*data, level, &why)) return Reject(400, "invalid_creation", "creationData." + why);
  if (PublicationFault(level, why)) return Reject(400, "invalid_creation", why);
  if (!ValidateForPlay(level, &why)) return Reject(400, "invalid_creation", "creationData." + why);

  // A text of only invisible characters or spaces would show as an empty title or author.
  if (TextCheck::IsBlank(level.title))
    return Reject(400, "invalid_creation", "creationData.title is empty; a public creation needs one");
  if (TextCheck::IsBlank(level.username))
    return Reject(400, "invalid_creation", "creationData.username is empty; a public creation needs one");
  struct Named { const char* member; const std::string* text; };
  for (const Named& n :
       {Named{"username", &level.username}, Named{"title", &level.title}, Named{"description", &level.description}}) {
    auto finding = textCheck.Check(*n.text);
    if (finding == TextCheck::Finding::OffensiveWord)
      return Reject(400, "invalid_text", std::string("creationData.") + n.member + " holds an offensive word");
    if (finding == TextCheck::Finding::Address)
      return Reject(400, "invalid_text", std::string("creationData.") + n.member + " holds a web or mail address");
    if (finding != TextCheck::Finding::None)
      return Reject(400, "invalid_text", std::string("creationData.") + n.member + " could not be checked");
  }

  UploadResult r;
  r.ok = true;
  r.status = 200;
  r.upload.id = std::move(level.id);
  r.upload.creationType = static_cast<int>(level.creationType);
  r.upload.visibility = static_cast<int>(level.visibility);
  const auto userId = root.find("userId");
  if (userId != root.end()) r.upload.userId = userId->get<std::string>();
  // Stored with the members and order it came with, unknown ones included, so a newer game's survive.
  r.upload.creationData = data->dump();
  return r;
}

}  // namespace srv
