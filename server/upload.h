#pragma once
// Reading and checking an upload body: {"creationData": <level record>, "userId": "...", "timestamp": n}.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TextCheck;

namespace srv {

struct UploadLimits {
  std::size_t maxBytes = 256 * 1024;
  int maxBodies = 500;  // the record reader refuses more than RecordLimits::kMaxBodies whatever this says
};

struct Upload {
  std::string id;             // the creation's UUID text
  int creationType = 0;       // 1 Level, 2 Exhibit
  int visibility = 0;         // always 2 (Public) once accepted
  std::string userId;         // as sent; may be empty
  std::string creationData;   // the level record as compact JSON text, member order kept
};

struct UploadResult {
  bool ok = false;
  int status = 400;           // 400 or 413 when !ok
  std::string error;          // a short code: "payload_too_large", "invalid_json", "invalid_creation"
  std::string message;        // what is wrong, for the client's log
  Upload upload;
};

// Never throws; every fault of the body gives ok == false with a message naming the member. The
// record is read and checked for play by the game's own reader (simulation/records.h), under its
// limits (nesting, object width, text lengths); the service adds what a public creation needs.
// The accepted creationData is kept in the members and order it was sent in (as compact JSON), so
// members a newer game adds are not lost.
UploadResult ReadUpload(std::string_view body, const UploadLimits& limits, const TextCheck& textCheck);

// A level id in the record form: 32 lowercase hexadecimal digits in groups 8-4-4-4-12.
bool IsLevelId(std::string_view id);

}  // namespace srv
