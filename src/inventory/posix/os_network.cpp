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

struct IfAddrs {
  ifaddrs* list = nullptr;
  IfAddrs() {
    if (::getifaddrs(&list) != 0) list = nullptr;
  }
  ~IfAddrs() {
    if (list != nullptr) ::freeifaddrs(list);
  }
};

}  // namespace

std::optional<std::string> first_hardware_address() {
  IfAddrs ifs;
  for (auto* i = ifs.list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr) continue;
    if (auto mac = link_address(i->ifa_addr)) return mac;
  }
  return std::nullopt;
}

std::optional<std::string> first_ipv4_address() {
  IfAddrs ifs;
  for (auto* i = ifs.list; i != nullptr; i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    // 127.0.0.0/8 is loopback whatever the interface is called.
    if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) continue;
    char buf[INET_ADDRSTRLEN];
    if (::inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf) == nullptr) continue;
    return std::string(buf);
  }
  return std::nullopt;
}

}  // namespace inventory::os_network
