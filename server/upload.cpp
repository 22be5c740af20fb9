/*
 * Turns a request body into an upload ready to store, or into a refusal with a status, a short
 * code and a message. The wire reader parses the body first; then come the rules for publication,
 * the rules for play, the blank names and last the word and address check. The first fault ends
 * the run, so a message names one problem even when the body has several. Only a record that
 * passed them all is moved into the result.
 */
#include "server/upload.h"

#include <algorithm>

#include "records/text_check.h"
#include "records/records.h"

namespace srv {
namespace {

// Leaves `ok` false and `upload` empty, so a refusal carries nothing of the record.
UploadResult Reject(int status, const char* error, std::string message) {
  UploadResult r;
  r.status = status;
  r.error = error;
  r.message = std::move(message);
  return r;
}

// What the service asks of a public creation beyond what makes a record playable.
bool PublicationFault(const LevelData& level, std::string& message) {
  // True means there is a fault, and `message` is written only then.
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

// The length test comes first, which makes the four dash positions fixed: 8, then 8+1+4 = 13, 18
// and 23. Uppercase digits are refused, so an id has one accepted spelling and can be compared as
// plain text.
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
  wire::UploadLimits wireLimits;
  wireLimits.maxBytes = limits.maxBytes;
  // Clamped while still signed: -1 becomes 0 here, where a direct cast to size_t would make it a
  // huge limit.
  wireLimits.maxBodies = static_cast<std::size_t>(std::clamp(limits.maxBodies, 0, static_cast<int>(wire::kMaxBodies)));
  wire::ReadUploadResult read = wire::ReadUpload(body, wireLimits);
  switch (read.fault) {
    case wire::UploadFault::None: break;
    case wire::UploadFault::TooLarge: return Reject(413, "payload_too_large", std::move(read.message));
    case wire::UploadFault::InvalidJson: return Reject(400, "invalid_json", std::move(read.message));
    case wire::UploadFault::InvalidCreation: return Reject(400, "invalid_creation", std::move(read.message));
  }
  LevelData& level = read.request.creationData;
  std::string why;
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
    // Catches whatever finding is not handled above, so a text without a clear verdict is refused,
    // as is one with a finding added later.
    if (finding != TextCheck::Finding::None)
      return Reject(400, "invalid_text", std::string("creationData.") + n.member + " could not be checked");
  }

  UploadResult r;
  r.ok = true;
  r.status = 200;
  r.upload.id = std::move(level.id);
  r.upload.creationType = static_cast<int>(level.creationType);
  r.upload.visibility = static_cast<int>(level.visibility);
  r.upload.userId = std::move(read.request.userId);
  // This text comes from the reader and is not written anew from `level`, so a change made to
  // `level` above would not reach it.
  r.upload.creationData = std::move(read.creationText);
  return r;
}

}  // namespace srv
