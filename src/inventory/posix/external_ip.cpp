#include "inventory/external_ip.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>

#include "http/http.hpp"
#include "util/settings.hpp"
#include "util/text.hpp"

namespace inventory {

std::string lookup_external_ip() {
  return lookup_external_ip(util::settings::external_ip_urls());
}

std::string lookup_external_ip(const std::vector<std::string>& urls) {
  for (const auto& url : urls) {
    http::Request req;
    req.url = url;
    // One limit for connecting, sending and reading together, so a silent service costs 3 s.
    req.timeout = std::chrono::seconds(3);
    req.ipv4_only = true;
    // The service's session cookie never goes to a what-is-my-IP service, whatever its host.
    req.use_cookie_store = false;
    auto reply = http::perform(req);
    if (!reply || !reply->ok() || reply->body_incomplete) continue;
    if (auto ip = ipv4_address_in(reply->body)) return *ip;
  }
  return "";
}

std::optional<std::string> ipv4_address_in(std::string_view body) {
  body = util::text::trim(body);
  if (body.empty() || body.size() >= INET_ADDRSTRLEN) return std::nullopt;
  const std::string text(body);
  in_addr addr{};
  if (::inet_pton(AF_INET, text.c_str(), &addr) != 1) return std::nullopt;
  return text;
}

}  // namespace inventory
