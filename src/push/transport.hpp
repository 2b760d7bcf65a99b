#pragma once
// Whether the push connection runs over TLS. The device id and the broker token travel in the
// CONNECT packet, and commands and forced sign-outs come back on it: on a network path they need
// TLS. The service's broker may speak plain TCP only, so the provider chooses once, in the build
// setting KORVANE_MQTT_TLS (cmake/settings.cmake; the environment variable of the same name
// overrides it at run time).
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace push {

enum class BrokerTransport { Plain, Tls };

// TLS when the port is 8883 (MQTT over TLS) or `setting` (KORVANE_MQTT_TLS) is "required";
// required leaves no plain connection to any broker. Any other setting ("port", the default) is
// plain TCP on every other port. TLS checks the broker's certificate against the system's
// certificate authorities and its host name.
BrokerTransport broker_transport(uint16_t port, std::string_view setting);

// The KORVANE_MQTT_TLS setting: the environment's when set and not empty, else the build's.
std::string mqtt_tls_setting();

// What to log, at warning level, about a connection to `host`:`port` over `transport`: a text
// for a plain connection to a broker off this computer, once per `said` flag (the first such
// connection of the process); none otherwise.
std::optional<std::string> plain_connection_warning(std::string_view host, uint16_t port,
                                                    BrokerTransport transport,
                                                    std::atomic<bool>& said);

inline constexpr uint16_t MQTT_TLS_PORT = 8883;

}  // namespace push
