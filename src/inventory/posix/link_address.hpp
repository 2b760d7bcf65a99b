#pragma once
// Reads a link-layer (hardware) address from an interface list entry. Each system keeps it in
// its own socket address family: one file per system (linux/link_address.cpp,
// macos/link_address.cpp).
#include <sys/socket.h>

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace inventory::os_network {

// The address as six upper-case hexadecimal bytes joined by colons; none for another family,
// another length, or all zeros.
std::optional<std::string> link_address(const sockaddr* sa);

// Formats the raw bytes of a link-layer address as above.
inline std::optional<std::string> format_link_address(const unsigned char* bytes, size_t len) {
  if (bytes == nullptr || len != 6) return std::nullopt;
  bool zero = true;
  for (size_t i = 0; i < len; ++i) zero = zero && bytes[i] == 0;
  if (zero) return std::nullopt;
  char buf[18];
  std::snprintf(buf, sizeof buf, "%02X:%02X:%02X:%02X:%02X:%02X", bytes[0], bytes[1], bytes[2],
                bytes[3], bytes[4], bytes[5]);
  return std::string(buf);
}

}  // namespace inventory::os_network
