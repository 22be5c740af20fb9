// libFuzzer entry for the upload reader (configure with -DTESSALY_FUZZ=ON and clang).
#include <cstdlib>

#include "records/text_check.h"
#include "server/upload_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const TextCheck check = [] {
    std::string error;
    auto loaded = TextCheck::LoadFromDirectory(TESSALY_TEXT_CHECK_DIR, &error);
    return loaded ? *loaded : TextCheck::FromLists("[en]\nbad\n", "com\n");
  }();
  if (!srv::FuzzUploadOnce(data, size, check)) std::abort();
  return 0;
}
