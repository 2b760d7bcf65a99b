#include <net/if_dl.h>

#include "inventory/posix/link_address.hpp"

namespace inventory::os_network {

std::optional<std::string> link_address(const sockaddr* sa) {
  if (sa->sa_family != AF_LINK) return std::nullopt;
  auto* dl = reinterpret_cast<const sockaddr_dl*>(sa);
  return format_link_address(reinterpret_cast<const unsigned char*>(LLADDR(dl)), dl->sdl_alen);
}

}  // namespace inventory::os_network
