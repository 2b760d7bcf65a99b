#include "push/transport.hpp"

#include <arpa/inet.h>

#include "util/settings.hpp"

namespace push {

BrokerTransport broker_transport(uint16_t port, std::string_view setting) {
  if (port == MQTT_TLS_PORT || setting == "required") return BrokerTransport::Tls;
  return BrokerTransport::Plain;
}

std::string mqtt_tls_setting() {
  return util::settings::mqtt_tls();
}

bool is_loopback_host(std::string_view host) {
  if (host == "localhost") return true;
  std::string text(host);
  if (text.size() > 2 && text.front() == '[' && text.back() == ']')
    text = text.substr(1, text.size() - 2);
  in_addr v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return ::inet_pton(AF_INET6, text.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::optional<std::string> plain_connection_warning(std::string_view host, uint16_t port,
                                                    BrokerTransport transport,
                                                    std::atomic<bool>& said) {
  if (transport == BrokerTransport::Tls || is_loopback_host(host)) return std::nullopt;
  if (said.exchange(true)) return std::nullopt;
  return "push connection to " + std::string(host) + ":" + std::to_string(port) +
         " without TLS: the broker token and every command cross the network in clear (build "
         "setting KORVANE_MQTT_TLS=required makes every push connection use TLS)";
}

}  // namespace push
