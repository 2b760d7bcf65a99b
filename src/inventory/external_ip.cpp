// The public address as a what-is-my-IP service sees it.
#include <chrono>

#include "http/http.hpp"
#include "inventory/system_info.hpp"
#include "util/settings.hpp"
#include "util/text.hpp"

namespace inventory {

std::string SystemInfo::get_external_ip() {
  return get_external_ip(util::settings::external_ip_urls());
}

std::string SystemInfo::get_external_ip(const std::vector<std::string>& urls) {
  for (const auto& url : urls) {
    http::Request req;
    req.url = url;
    // One limit for connecting, sending and reading together, so a silent service costs 3 s.
    req.timeout = std::chrono::seconds(3);
    req.ipv4_only = true;
    req.use_cookie_store = false;  // nothing of the service's session goes to these services
    auto reply = http::perform(req);
    if (!reply || !reply->ok() || reply->body_incomplete || !util::text::is_valid_utf8(reply->body))
      continue;
    auto text = util::text::trim(reply->body);
    // An IPv6 answer has no full stop; the next service may still know the IPv4 one.
    if (text.find('.') != std::string_view::npos) return std::string(text);
  }
  return "";
}

}  // namespace inventory
