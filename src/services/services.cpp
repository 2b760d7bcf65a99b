#include "services/services.hpp"

#include <ctime>
#include <memory>
#include <utility>

#include "inventory/external_ip.hpp"
#include "inventory/platform_choice.hpp"
#include "util/log.hpp"

namespace services {
namespace {

inventory::Collector& process_collector() {
  static auto* collector = inventory::make_collector(inventory::inventory_platform()).release();
  return *collector;
}

api::ClientSeams client_seams(const inventory::Collector& collector) {
  api::ClientSeams seams;
  // Sign-in waits for a full collection; the device is identified by what it finds.
  seams.collect_identity = [&collector] {
    auto info = collector.collect(true);
    return api::DeviceIdentity{
        .motherboard_id = collector.identity().device_id,
        .cpu_id = info.cpu_id,
        .hostname = info.hostname,
        .os_text = info.os,
    };
  };
  seams.mqtt_created = [] { return push::MQTT_CLIENT.get() != nullptr; };
  seams.mqtt_disconnect = []() -> runtime::Task<void> {
    if (auto* c = push::MQTT_CLIENT.get()) c->disconnect();
    co_return;
  };
  seams.reconnect_mqtt = [](api::ApiClient& client) { return reconnect_push(client); };
  return seams;
}

api::ReportingSeams reporting_seams(const inventory::Collector& collector) {
  return api::ReportingSeams{[&collector] { return collector.collect(true).cpu_id; },
                             [&collector] { return collector.identity().cpu_id; }};
}

api::ApiClient& process_client() {
  static auto* client = new api::ApiClient(api::ApiClient::create(
      client_seams(process_collector()), reporting_seams(process_collector())));
  return *client;
}

runtime::Task<std::optional<std::string>> external_ip() {
  auto ip = co_await runtime::run_blocking([] { return inventory::lookup_external_ip(); });
  if (ip.empty()) co_return std::nullopt;
  co_return ip;
}

template <class T>
void take(T& member, const T& override_value) {
  if (override_value) member = override_value;
}

}  // namespace

runtime::Task<void> reconnect_push(api::ApiClient& client) {
  if (!co_await client.verify_session()) co_return;
  auto info = client.session()->get_mqtt_info();
  if (!info) co_return;
  auto& mqtt = push::MQTT_CLIENT.get_or_init();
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

Services make_services(const Services& overrides) {
  Services s;
  s.api = overrides.api ? overrides.api : &process_client();
  s.mqtt = overrides.mqtt ? overrides.mqtt : &push::MQTT_CLIENT;
  s.events = overrides.events ? overrides.events : &push::NOTIFICATION_SENDER;
  s.collector = overrides.collector ? overrides.collector : &process_collector();
  inventory::Collector* collector = s.collector;
  s.collect_system_info = [collector] { return collector->collect(true); };
  // The once-per-process snapshot lives as long as the record's copies that show it.
  auto snapshot = std::make_shared<inventory::Snapshot>(*collector);
  s.inventory_snapshot = [snapshot] {
    return Inventory{snapshot->info(), snapshot->memory_modules()};
  };
  s.external_ip = external_ip;
  std::string base = s.api->base_url();
  s.check_for_updates = [base] { return updater::check_for_updates_from(base); };
  s.notify = [](const std::string& title, const std::string& body) {
    push::show_native_notification(title, body);
  };
  s.now = local_now;
  s.sleep = [](std::chrono::steady_clock::duration d) { return runtime::sleep_for(d); };

  take(s.collect_system_info, overrides.collect_system_info);
  take(s.inventory_snapshot, overrides.inventory_snapshot);
  take(s.external_ip, overrides.external_ip);
  take(s.check_for_updates, overrides.check_for_updates);
  take(s.notify, overrides.notify);
  take(s.now, overrides.now);
  take(s.sleep, overrides.sleep);
  return s;
}

Services& SERVICES() {
  static auto* services = new Services(make_services());
  return *services;
}

}  // namespace services

namespace api {

ApiClient& API_CLIENT() {
  return *services::SERVICES().api;
}

}  // namespace api
