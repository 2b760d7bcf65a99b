#include <linux/if_packet.h>

#include "inventory/posix/link_address.hpp"

namespace inventory::os_network {

std::optional<std::string> link_address(const sockaddr* sa) {
  if (sa->sa_family != AF_PACKET) return std::nullopt;
  auto* ll = reinterpret_cast<const sockaddr_ll*>(sa);
  return format_link_address(ll->sll_addr, ll->sll_halen);
}

}  // namespace inventory::os_network
