#include "services/services.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <ctime>
#include <utility>

#include "http/http.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace services {

runtime::Task<void> reconnect_push(api::ApiClient& client, push::LazyMqttClient& push_client) {
  if (!co_await client.verify_session()) co_return;
  auto info = client.session()->get_mqtt_info();
  if (!info) co_return;
  auto& mqtt = push_client.get_or_init();
  auto connected = co_await mqtt.connect(info->host, info->port, info->device_id, info->token);
  if (!connected) util::log::warn("push reconnect failed: " + connected.error());
}

LocalDateTime local_now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  auto date = std::chrono::sys_days(std::chrono::year(tm.tm_year + 1900) /
                                    std::chrono::month(unsigned(tm.tm_mon + 1)) /
                                    std::chrono::day(unsigned(tm.tm_mday)));
  return LocalDateTime{date, std::chrono::seconds(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec)};
}

runtime::Task<std::optional<std::string>> lookup_external_ip(std::string url) {
  http::Request request;
  request.method = "GET";
  request.url = std::move(url);
  // The service's session cookie never goes to a what-is-my-IP service, whatever its host.
  request.use_cookie_store = false;
  auto reply = co_await http::fetch(std::move(request));
  if (!reply) co_return std::nullopt;
  // An error page, a captive portal's login page or any other body is not an address.
  if (!reply->ok() || reply->body_incomplete) co_return std::nullopt;
  co_return ip_address_in(reply->body);
}

std::optional<std::string> ip_address_in(std::string_view body) {
  body = util::text::trim(body);
  if (body.empty() || body.size() > INET6_ADDRSTRLEN) return std::nullopt;
  const std::string text(body);
  unsigned char buf[sizeof(struct in6_addr)];
  if (::inet_pton(AF_INET, text.c_str(), buf) == 1 || ::inet_pton(AF_INET6, text.c_str(), buf) == 1)
    return text;
  return std::nullopt;
}

}  // namespace services
