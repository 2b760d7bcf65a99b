#include "mqtt/api_hooks.hpp"

#include "mqtt/client.hpp"
#include "system_info/system_info.hpp"

namespace mqtt {

runtime::Task<void> try_reconnect(api::ApiClient& client) {
  if (!co_await client.verify_session()) co_return;
  auto info = client.session()->get_mqtt_info();
  if (!info) co_return;
  auto& mqtt = MQTT_CLIENT.get_or_init();
  // Success or the timeout text: nobody is told, the watchdog tries again later.
  (void)co_await mqtt.connect(info->host, info->port, info->device_id, info->token);
}

void install_api_hooks() {
  api::install_mqtt_hooks([] { return MQTT_CLIENT.get() != nullptr; },
                          []() -> runtime::Task<void> {
                            if (auto* c = MQTT_CLIENT.get()) c->disconnect();
                            co_return;
                          },
                          [](api::ApiClient& client) { return try_reconnect(client); });
  api::install_reporting_hooks(
      api::ReportingSeams{[] { return system_info::SystemInfo::collect().cpu_id; },
                          [] { return system_info::SystemInfo::get_cpu_id(); }});
}

}  // namespace mqtt
