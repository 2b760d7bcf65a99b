#pragma once
#include <string>

namespace util {
// A random version-4 UUID in canonical lower-case form (8-4-4-4-12).
std::string uuid_v4();
}  // namespace util
