#pragma once
// Bytes as lower-case hexadecimal, two digits per byte, as digests, keys and identifiers show them.
#include <cstddef>
#include <string>

namespace util {

std::string hex_of(const unsigned char* bytes, std::size_t size);

}  // namespace util
