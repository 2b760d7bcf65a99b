#pragma once
// Whether the push connection runs over TLS. The device id and the broker token travel in the
// CONNECT packet, and commands and forced sign-outs come back on it: on a network path they need
// TLS. The service may still hand out a plain port, so plain TCP stays where nothing asks for TLS.
#include <cstdint>
#include <string>
#include <string_view>

namespace push {

enum class BrokerTransport { Plain, Tls };

// TLS when the port is 8883 (MQTT over TLS) or `setting` (KORVANE_MQTT_TLS) is "required";
// required leaves no plain connection to any broker. TLS checks the broker's certificate against
// the system's certificate authorities and its host name.
BrokerTransport broker_transport(uint16_t port, std::string_view setting);

// The KORVANE_MQTT_TLS setting as the environment gives it ("" when unset).
std::string mqtt_tls_setting();

inline constexpr uint16_t MQTT_TLS_PORT = 8883;

}  // namespace push
