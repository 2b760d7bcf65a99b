#include <mutex>

#include "api/seams.hpp"

namespace api {
namespace {

struct Registry {
  std::mutex mu;
  ClientSeams seams;  // empty members: not installed
};

Registry& registry() {
  static auto* r = new Registry();
  return *r;
}

}  // namespace

ClientSeams default_seams() {
  ClientSeams s;
  s.collect_identity = [] { return DeviceIdentity{"Unknown", "Unknown", "Unknown", "Unknown"}; };
  s.mqtt_created = [] { return false; };
  s.mqtt_disconnect = []() -> runtime::Task<void> { co_return; };
  s.reconnect_mqtt = [](ApiClient&) -> runtime::Task<void> { co_return; };
  return s;
}

bool install_identity_collector(std::function<DeviceIdentity()> collect) {
  auto& r = registry();
  std::lock_guard lock(r.mu);
  if (r.seams.collect_identity || !collect) return false;
  r.seams.collect_identity = std::move(collect);
  return true;
}

bool install_mqtt_hooks(std::function<bool()> created,
                        std::function<runtime::Task<void>()> disconnect,
                        std::function<runtime::Task<void>(ApiClient&)> reconnect) {
  auto& r = registry();
  std::lock_guard lock(r.mu);
  if (r.seams.mqtt_created || !created || !disconnect || !reconnect) return false;
  r.seams.mqtt_created = std::move(created);
  r.seams.mqtt_disconnect = std::move(disconnect);
  r.seams.reconnect_mqtt = std::move(reconnect);
  return true;
}

ClientSeams installed_seams() {
  ClientSeams s = default_seams();
  auto& r = registry();
  std::lock_guard lock(r.mu);
  if (r.seams.collect_identity) s.collect_identity = r.seams.collect_identity;
  if (r.seams.mqtt_created) {
    s.mqtt_created = r.seams.mqtt_created;
    s.mqtt_disconnect = r.seams.mqtt_disconnect;
    s.reconnect_mqtt = r.seams.reconnect_mqtt;
  }
  return s;
}

}  // namespace api
