/*
 * Runs the upload reader once under the default limits and tests both outcomes, so a refusal
 * without a message fails as well.
 */
#include "server/upload_fuzz.h"

#include <nlohmann/json.hpp>
#include <string_view>

#include "server/upload.h"

namespace srv {

bool FuzzUploadOnce(const std::uint8_t* data, std::size_t size, const TextCheck& check) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  UploadResult r = ReadUpload(body, UploadLimits{}, check);
  if (!r.ok) return (r.status == 400 || r.status == 413) && !r.message.empty();
  const Upload& u = r.upload;
  if (!IsLevelId(u.id) || (u.creationType != 1 && u.creationType != 2) || u.visibility != 2) return false;
  // With exceptions off, text that does not parse gives a discarded value, which is not an object.
  auto reread = nlohmann::ordered_json::parse(u.creationData, nullptr, false);
  return reread.is_object() && reread.value("id", "") == u.id;
}

}  // namespace srv
