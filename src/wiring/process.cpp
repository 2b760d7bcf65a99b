#include "wiring/process.hpp"

#include <utility>

#include "api/session.hpp"
#include "inventory/system_info.hpp"
#include "runtime/runtime.hpp"
#include "updater/version.hpp"
#include "util/settings.hpp"

namespace wiring {
namespace {

api::ClientDeps client_deps(push::LazyMqttClient& mqtt) {
  api::ClientDeps deps;
  // Sign-in waits for a full collection; the device is identified by what it finds.
  deps.collect_identity = [] {
    auto info = inventory::SystemInfo::collect();
    return api::DeviceIdentity{
        .motherboard_id = inventory::SystemInfo::get_motherboard_id(),
        .cpu_id = info.cpu_id,
        .hostname = info.hostname,
        .os_text = info.os,
    };
  };
  deps.collect_cpu_id = [] { return inventory::SystemInfo::collect().cpu_id; };
  deps.cpu_id = [] { return inventory::SystemInfo::get_cpu_id(); };
  deps.mqtt_created = [&mqtt] { return mqtt.get() != nullptr; };
  deps.mqtt_disconnect = [&mqtt]() -> runtime::Task<void> {
    if (auto* c = mqtt.get()) c->disconnect();
    co_return;
  };
  deps.reconnect_mqtt = [&mqtt](api::ApiClient& client) {
    return services::reconnect_push(client, mqtt);
  };
  return deps;
}

runtime::Task<std::optional<std::string>> first_external_ip() {
  auto urls = util::settings::external_ip_urls();
  if (urls.empty()) co_return std::nullopt;
  co_return co_await services::lookup_external_ip(urls.front());
}

}  // namespace

Process& Process::build() {
  return *new Process();  // never destroyed: see the header
}

Process::Process()
    : api_(std::make_unique<api::ApiClient>(api::ApiClient::Options{
          util::settings::api_base_url(), api::SessionManager::create(), client_deps(mqtt_)})) {
  services::Services& s = services_;
  s.api = api_.get();
  s.mqtt = &mqtt_;
  s.events = &events_;
  s.push_listener_started = &push_listener_started_;
  s.collect_system_info = [] { return inventory::SystemInfo::collect(); };
  s.inventory_snapshot = [] {
    return services::Inventory{inventory::SystemInfo::collect_fast_cached(),
                               inventory::DISPLAY_MEM_CACHE.get()};
  };
  s.external_ip = first_external_ip;
  s.check_for_updates = [base = api_->base_url()] {
    return updater::check_for_updates_from(base);
  };
  s.notify = [this](const std::string& title, const std::string& body) {
    notifier_.show(title, body);
  };
  s.now = services::local_now;
  s.sleep = [](std::chrono::steady_clock::duration d) { return runtime::sleep_for(d); };
}

}  // namespace wiring
