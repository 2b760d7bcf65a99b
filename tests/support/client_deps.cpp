#include "support/client_deps.hpp"

namespace test_support {

api::ClientDeps offline_client_deps(std::string cpu_id) {
  api::ClientDeps d;
  d.collect_identity = [cpu_id] { return api::DeviceIdentity{"Unknown", cpu_id, "Unknown", "Unknown"}; };
  d.collect_cpu_id = [cpu_id] { return cpu_id; };
  d.cpu_id = [cpu_id] { return cpu_id; };
  d.mqtt_created = [] { return false; };
  d.mqtt_disconnect = []() -> runtime::Task<void> { co_return; };
  d.reconnect_mqtt = [](api::ApiClient&) -> runtime::Task<void> { co_return; };
  return d;
}

}  // namespace test_support
