#pragma once
// Reading and checking an upload body: {"creationData": <level record>, "userId": "...", "timestamp": n}.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/level_wire.h"

class TextCheck;

namespace srv {

struct UploadLimits {
  std::size_t maxBytes = wire::kMaxUploadBytes;
  int maxBodies = static_cast<int>(wire::kMaxBodies);  // never more than wire::kMaxBodies, whatever this says
};

struct Upload {
  std::string id;             // the creation's UUID text
  int creationType = 0;       // 1 Level, 2 Exhibit
  int visibility = 0;         // always 2 (Public) once accepted
  std::string userId;         // as sent; may be empty
  std::string creationData;   // the level record's own compact JSON text: its known members only
};

struct UploadResult {
  bool ok = false;
  int status = 400;           // 400 or 413 when !ok
  std::string error;          // a short code: "payload_too_large", "invalid_json", "invalid_creation"
  std::string message;        // what is wrong, for the client's log
  Upload upload;
};

// Never throws; every fault of the body gives ok == false with a message naming the member. The body
// is read by the wire module the game writes it with (records/level_wire.h), under its limits
// (size, nesting, object width, text lengths, bodies); the record is checked for play by the game's
// own rules, and the service adds what a public creation needs. The accepted creationData is the
// record's own text: members the record does not know are left out, so what is stored and listed is
// exactly what every game reads, and no larger than the record can be.
UploadResult ReadUpload(std::string_view body, const UploadLimits& limits, const TextCheck& textCheck);

// A level id in the record form: 32 lowercase hexadecimal digits in groups 8-4-4-4-12.
bool IsLevelId(std::string_view id);

}  // namespace srv
