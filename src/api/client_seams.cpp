#include "api/seams.hpp"

namespace api {

ClientSeams default_seams() {
  ClientSeams s;
  s.collect_identity = [] { return DeviceIdentity{"Unknown", "Unknown", "Unknown", "Unknown"}; };
  s.mqtt_created = [] { return false; };
  s.mqtt_disconnect = []() -> runtime::Task<void> { co_return; };
  s.reconnect_mqtt = [](ApiClient&) -> runtime::Task<void> { co_return; };
  return s;
}

}  // namespace api
