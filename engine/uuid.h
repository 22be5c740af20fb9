#pragma once
// Fresh random identifiers: creations, installation identities and the load tool's uploads all take
// theirs from here.
#include <string>

namespace eng {

// A random (version 4, RFC 4122 variant) UUID: 32 lowercase hexadecimal digits in groups 8-4-4-4-12.
// Safe to call from any thread.
std::string NewUuid();

}  // namespace eng
