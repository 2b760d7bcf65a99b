#include "push/transport.hpp"

#include <cstdlib>

namespace push {

BrokerTransport broker_transport(uint16_t port, std::string_view setting) {
  if (port == MQTT_TLS_PORT || setting == "required") return BrokerTransport::Tls;
  return BrokerTransport::Plain;
}

std::string mqtt_tls_setting() {
  const char* v = std::getenv("KORVANE_MQTT_TLS");
  return v != nullptr ? v : "";
}

}  // namespace push
