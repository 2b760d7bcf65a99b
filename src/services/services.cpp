#include "services/services.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <ctime>
#include <utility>

#include "http/http.hpp"
#include "util/log.hpp"
#include "util/settings.hpp"
#include "util/text.hpp"

namespace services {
namespace {

api::ClientSeams client_seams() {
  api::ClientSeams seams;
  // Sign-in waits for a full collection; the device is identified by what it finds.
  seams.collect_identity = [] {
    auto info = inventory::SystemInfo::collect();
    return api::DeviceIdentity{
        .motherboard_id = inventory::SystemInfo::get_motherboard_id(),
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

api::ReportingSeams reporting_seams() {
  return api::ReportingSeams{[] { return inventory::SystemInfo::collect().cpu_id; },
                             [] { return inventory::SystemInfo::get_cpu_id(); }};
}

api::ApiClient& process_client() {
  static auto* client =
      new api::ApiClient(api::ApiClient::create(client_seams(), reporting_seams()));
  return *client;
}

updater::Installer& process_installer() {
  static auto* installer = updater::make_installer().release();
  return *installer;
}

runtime::Task<std::optional<std::string>> first_external_ip() {
  auto urls = util::settings::external_ip_urls();
  if (urls.empty()) co_return std::nullopt;
  co_return co_await lookup_external_ip(urls.front());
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

Services make_services(const Services& overrides) {
  Services s;
  s.api = overrides.api ? overrides.api : &process_client();
  s.mqtt = overrides.mqtt ? overrides.mqtt : &push::MQTT_CLIENT;
  s.events = overrides.events ? overrides.events : &push::NOTIFICATION_SENDER;
  s.installer = overrides.installer ? overrides.installer : &process_installer();
  s.collect_system_info = [] { return inventory::SystemInfo::collect(); };
  s.inventory_snapshot = [] {
    return Inventory{inventory::SystemInfo::collect_fast_cached(),
                     inventory::DISPLAY_MEM_CACHE.get()};
  };
  s.external_ip = first_external_ip;
  std::string base = s.api->base_url();
  s.check_for_updates = [base] { return updater::check_for_updates_from(base); };
  s.notify = [](const std::string& title, const std::string& body) {
    push::show_native_notification(title, body);
  };
  s.now = local_now;
  s.sleep = [](std::chrono::steady_clock::duration d) { return runtime::sleep_for(d); };
  s.exit_process = updater::end_process_now;

  take(s.collect_system_info, overrides.collect_system_info);
  take(s.inventory_snapshot, overrides.inventory_snapshot);
  take(s.external_ip, overrides.external_ip);
  take(s.check_for_updates, overrides.check_for_updates);
  take(s.notify, overrides.notify);
  take(s.now, overrides.now);
  take(s.sleep, overrides.sleep);
  take(s.exit_process, overrides.exit_process);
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
