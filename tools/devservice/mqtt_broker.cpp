// PLACEHOLDER owned by the push work: replace this file (and add mqtt_*.cpp as needed) with the
// broker: start a real mosquitto on a free loopback port with a password file, set
// svc.mqtt_port (under svc.mu) so sign-in and session-check replies advertise it, keep the
// password file in step through svc.on_device_credentials (called for every device that signs
// in; user name = device id, password = token), stop the broker from svc.on_shutdown, and add the
// publish endpoints under /admin/ with svc.handle(...).
#include "service.hpp"

namespace devservice {

void register_mqtt(DevService& /*svc*/) {}

}  // namespace devservice
