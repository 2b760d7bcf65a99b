#include "services/services.hpp"

#include <ctime>
#include <utility>

#include "util/log.hpp"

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

}  // namespace services
