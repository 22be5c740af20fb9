// libFuzzer entry for the HTTP request reader (configure with -DTESSALY_FUZZ=ON and clang). The
// first byte says how the rest is cut into pieces, as a connection would deliver it.
#include <cstdlib>

#include "server/http_request_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!srv::FuzzRequestReaderOnce(data, size)) std::abort();
  return 0;
}
