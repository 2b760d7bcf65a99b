#include "inventory/os_network.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>

#include "inventory/posix/link_address.hpp"

namespace inventory::os_network {
namespace {

std::optional<std::string> dotted(const sockaddr* address) {
  auto* in = reinterpret_cast<const sockaddr_in*>(address);
  char buf[INET_ADDRSTRLEN];
  if (::inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf) == nullptr) return std::nullopt;
  return std::string(buf);
}

}  // namespace

InterfaceList::InterfaceList() {
  if (::getifaddrs(&list_) != 0) list_ = nullptr;
}

InterfaceList::~InterfaceList() {
  if (list_ != nullptr) ::freeifaddrs(list_);
}

std::optional<std::string> InterfaceList::first_hardware_address() const {
  for (auto* i = list_; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr) continue;
    if (auto mac = link_address(i->ifa_addr)) return mac;
  }
  return std::nullopt;
}

std::optional<std::string> InterfaceList::first_ipv4_address() const {
  for (auto* i = list_; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    // 127.0.0.0/8 is loopback whatever the interface is called.
    if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) continue;
    if (auto text = dotted(i->ifa_addr)) return text;
  }
  return std::nullopt;
}

std::optional<std::string> InterfaceList::ipv4_of(std::string_view interface) const {
  for (auto* i = list_; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    if (interface != i->ifa_name) continue;
    if (auto text = dotted(i->ifa_addr)) return text;
  }
  return std::nullopt;
}

std::optional<std::string> first_hardware_address() {
  return InterfaceList().first_hardware_address();
}

std::optional<std::string> first_ipv4_address() {
  return InterfaceList().first_ipv4_address();
}

}  // namespace inventory::os_network
