#include "wiring/process.hpp"

#include <utility>

#include "api/session.hpp"
#include "inventory/external_ip.hpp"
#include "inventory/platform_choice.hpp"
#include "runtime/runtime.hpp"
#include "services/software.hpp"
#include "updater/version.hpp"
#include "util/log.hpp"
#include "util/paths.hpp"
#include "util/settings.hpp"

namespace wiring {
namespace {

// Every identifier the service client sends comes from the one collector: on every platform
// sign-in, reports, heartbeat and software list name the same computer.
api::ClientDeps client_deps(const inventory::Collector& collector, push::LazyMqttClient& mqtt) {
  api::ClientDeps deps;
  // Sign-in waits for a full collection; the device is identified by what it finds.
  deps.collect_identity = [&collector] {
    auto info = collector.collect(true);
    return api::DeviceIdentity{
        .motherboard_id = collector.identity().device_id,
        .cpu_id = info.cpu_id,
        .hostname = info.hostname,
        .os_text = info.os,
    };
  };
  deps.collect_cpu_id = [&collector] { return collector.collect(true).cpu_id; };
  deps.cpu_id = [&collector] { return collector.identity().cpu_id; };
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

runtime::Task<std::optional<std::string>> external_ip() {
  auto ip = co_await runtime::run_blocking([] { return inventory::lookup_external_ip(); });
  if (ip.empty()) co_return std::nullopt;
  co_return ip;
}

}  // namespace

Process& Process::build() {
  return *new Process();  // never destroyed: see the header
}

Process::Process()
    : collector_(inventory::make_collector(inventory::inventory_platform())),
      snapshot_(*collector_),
      installer_(updater::make_installer(util::settings::platform_key())),
      api_(std::make_unique<api::ApiClient>(
          api::ApiClient::Options{util::settings::api_base_url(), api::SessionManager::create(),
                                  client_deps(*collector_, mqtt_)})) {
  services::Services& s = services_;
  s.api = api_.get();
  s.mqtt = &mqtt_;
  s.reconnect_push = [this] { return services::reconnect_push(*api_, mqtt_); };
  s.push_health = [this] { return mqtt_.health(); };
  s.events = &events_;
  s.push_listener_started = &push_listener_started_;
  s.collect_system_info = [this] { return collector_->collect(true); };
  s.inventory_snapshot = [this] {
    return services::Inventory{snapshot_.info(), snapshot_.memory_modules()};
  };
  s.software = services::software_of(*collector_);
  s.external_ip = external_ip;
  s.check_for_updates = [base = api_->base_url()] { return updater::check_for_updates_from(base); };
  s.installer = installer_.get();
  s.notify = [this](const std::string& title, const std::string& body) {
    notifier_.show(title, body);
  };
  s.platform = util::settings::platform_key();
  s.config_dir = [] { return util::paths::config_dir(); };
  s.now = services::local_now;
  s.sleep = [](std::chrono::steady_clock::duration d) { return runtime::sleep_for(d); };
  s.exit_process = updater::end_process_now;
}

}  // namespace wiring
