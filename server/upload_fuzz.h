#pragma once
// One run of the upload reader on arbitrary bytes, for the fuzz target and the test that replays it.
#include <cstddef>
#include <cstdint>

class TextCheck;

namespace srv {

// Reads `data` as an upload body and checks what an accepted one promises (a level id, a type and
// visibility the service allows, creation data that reads back as an object). False when a promise
// is broken; a crash or sanitizer report is the other kind of finding.
bool FuzzUploadOnce(const std::uint8_t* data, std::size_t size, const TextCheck& check);

}  // namespace srv
