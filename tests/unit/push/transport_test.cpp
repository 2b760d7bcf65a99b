// The push connection's transport: TLS as the setting chooses it, and the one warning about a
// plain connection to a broker off this computer.
#include "push/transport.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "korvane/build_settings.hpp"
#include "support/scoped_env.hpp"

namespace {

using push::BrokerTransport;

TEST(PushTransport, PlainConnectionOffThisComputerIsSaidOnce) {
  std::atomic<bool> said{false};
  // TLS, or a broker on this computer: nothing to say, and the one warning is still to come.
  EXPECT_FALSE(push::plain_connection_warning("broker.example", 8883, BrokerTransport::Tls, said));
  EXPECT_FALSE(push::plain_connection_warning("127.0.0.1", 1883, BrokerTransport::Plain, said));
  auto first = push::plain_connection_warning("broker.example", 1883, BrokerTransport::Plain, said);
  ASSERT_TRUE(first);
  EXPECT_NE(first->find("broker.example:1883 without TLS"), std::string::npos) << *first;
  EXPECT_FALSE(push::plain_connection_warning("broker.example", 1883, BrokerTransport::Plain, said))
      << "a reconnect says it again";
}

TEST(PushTransport, TheBuildSettingChoosesAndTheEnvironmentOverrides) {
  for (const char* empty : {static_cast<const char*>(nullptr), ""}) {
    test_support::ScopedEnv unset("KORVANE_MQTT_TLS",
                                  empty ? std::optional<std::string>(empty) : std::nullopt);
    EXPECT_EQ(push::mqtt_tls_setting(), build_settings::KORVANE_MQTT_TLS);
  }
  {
    // "port", the default: a plain broker stays reachable, TLS on its own port.
    test_support::ScopedEnv by_port("KORVANE_MQTT_TLS", "port");
    EXPECT_EQ(push::broker_transport(1883, push::mqtt_tls_setting()), BrokerTransport::Plain);
    EXPECT_EQ(push::broker_transport(8883, push::mqtt_tls_setting()), BrokerTransport::Tls);
  }
  test_support::ScopedEnv required("KORVANE_MQTT_TLS", "required");
  EXPECT_EQ(push::broker_transport(1883, push::mqtt_tls_setting()), BrokerTransport::Tls);
}

}  // namespace
