#pragma once
// The public IPv4 address as a what-is-my-IP service sees it. Blocking (web requests): run it on
// the blocking pool.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace inventory {

// Asks each service in turn (3 s each, over IPv4, without the service's session cookie); the
// first reply with a 2xx status and a complete body that is an IPv4 address wins. An error page,
// a captive portal's page or an IPv6 answer moves on to the next service. Empty when none gives
// an address.
std::string lookup_external_ip(const std::vector<std::string>& urls);
// The same with the services of the setting (util::settings::external_ip_urls).
std::string lookup_external_ip();

// The IPv4 address a reply body holds (blanks and line breaks around it trimmed); none for any
// other body.
std::optional<std::string> ipv4_address_in(std::string_view body);

}  // namespace inventory
