#include "inventory/os_network.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <memory>

#if defined(__linux__)
#include <linux/if_packet.h>
#elif defined(__APPLE__)
#include <net/if_dl.h>
#endif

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

std::optional<std::string> link_address(const sockaddr* sa) {
  const unsigned char* bytes = nullptr;
  size_t len = 0;
#if defined(__linux__)
  if (sa->sa_family != AF_PACKET) return std::nullopt;
  auto* ll = reinterpret_cast<const sockaddr_ll*>(sa);
  bytes = ll->sll_addr;
  len = ll->sll_halen;
#elif defined(__APPLE__)
  if (sa->sa_family != AF_LINK) return std::nullopt;
  auto* dl = reinterpret_cast<const sockaddr_dl*>(sa);
  bytes = reinterpret_cast<const unsigned char*>(LLADDR(dl));
  len = dl->sdl_alen;
#endif
  if (bytes == nullptr || len != 6) return std::nullopt;
  bool zero = true;
  for (size_t i = 0; i < len; ++i) zero = zero && bytes[i] == 0;
  if (zero) return std::nullopt;
  char buf[18];
  std::snprintf(buf, sizeof buf, "%02X:%02X:%02X:%02X:%02X:%02X", bytes[0], bytes[1], bytes[2],
                bytes[3], bytes[4], bytes[5]);
  return std::string(buf);
}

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
