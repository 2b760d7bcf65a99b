#pragma once
// What the operating system's own interface list says, for when the tools give nothing.
#include <optional>
#include <string>

namespace inventory::os_network {

// The hardware address of the first interface with a non-zero link-layer address, as six
// upper-case hexadecimal bytes joined by colons.
std::optional<std::string> first_hardware_address();
// The first IPv4 address that is not a loopback address, in dotted decimal form.
std::optional<std::string> first_ipv4_address();

}  // namespace inventory::os_network
