#pragma once
// What the operating system's own interface list says, for when the tools give nothing.
#include <optional>
#include <string>
#include <string_view>

struct ifaddrs;

namespace inventory::os_network {

// One reading of the interface list (getifaddrs), so that a collection asks the system once.
class InterfaceList {
 public:
  InterfaceList();  // an empty list when the system gives none
  ~InterfaceList();
  InterfaceList(const InterfaceList&) = delete;
  InterfaceList& operator=(const InterfaceList&) = delete;

  // The hardware address of the first interface with a non-zero link-layer address, as six
  // upper-case hexadecimal bytes joined by colons.
  std::optional<std::string> first_hardware_address() const;
  // The first IPv4 address that is not a loopback address, in dotted decimal form.
  std::optional<std::string> first_ipv4_address() const;
  // The first IPv4 address of the interface named `interface`, in dotted decimal form.
  std::optional<std::string> ipv4_of(std::string_view interface) const;

 private:
  ifaddrs* list_ = nullptr;
};

// The same, each from a reading of its own.
std::optional<std::string> first_hardware_address();
std::optional<std::string> first_ipv4_address();

}  // namespace inventory::os_network
