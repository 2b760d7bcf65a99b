#include "app/service_hooks.hpp"

#include "api/seams.hpp"
#include "mqtt/api_hooks.hpp"
#include "system_info/system_info.hpp"

namespace app {

void install_service_hooks() {
  mqtt::install_api_hooks();
  // Sign-in waits for a full collection; the device is identified by what it finds.
  api::install_identity_collector([] {
    auto info = system_info::SystemInfo::collect();
    return api::DeviceIdentity{
        .motherboard_id = system_info::SystemInfo::get_motherboard_id(),
        .cpu_id = info.cpu_id,
        .hostname = info.hostname,
        .os_text = info.os,
    };
  });
}

}  // namespace app
