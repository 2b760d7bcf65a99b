#include "push/transport.hpp"

#include "util/loopback.hpp"
#include "util/settings.hpp"

namespace push {

BrokerTransport broker_transport(uint16_t port, std::string_view setting) {
  if (port == MQTT_TLS_PORT || setting == "required") return BrokerTransport::Tls;
  return BrokerTransport::Plain;
}

std::string mqtt_tls_setting() {
  return util::settings::mqtt_tls();
}

std::optional<std::string> plain_connection_warning(std::string_view host, uint16_t port,
                                                    BrokerTransport transport,
                                                    std::atomic<bool>& said) {
  if (transport == BrokerTransport::Tls || util::is_loopback_host(host)) return std::nullopt;
  if (said.exchange(true)) return std::nullopt;
  return "push connection to " + std::string(host) + ":" + std::to_string(port) +
         " without TLS: the broker token and every command cross the network in clear (build "
         "setting KORVANE_MQTT_TLS=required makes every push connection use TLS)";
}

}  // namespace push
