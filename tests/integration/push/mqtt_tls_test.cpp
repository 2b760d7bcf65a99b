// The push connection over TLS against the simulator's TLS listener, whose certificate authority
// is made for this run: trusted only when the test names it as the system's authorities.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "api/client.hpp"
#include "push/client.hpp"
#include "push/transport.hpp"
#include "support/client_deps.hpp"
#include "support/linux/devservice.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;

using test_support::ScopedEnv;

// Both strings stay empty when `sign_in` finds no broker details in the session, which has by then
// already recorded a test failure.
struct Device {
  std::string id;
  std::string token;
};

// Logs in with a real `ApiClient` and reads the broker credentials back from the session store
// that the login filled. The checks are `EXPECT_`, because gtest's `ASSERT_` returns without a
// value and so cannot be used in a function that returns one.
Device sign_in(test_support::DevService& svc, const fs::path& folder) {
  auto store = std::make_shared<api::SessionManager>(folder / "session.json");
  auto seams = test_support::offline_client_deps("CPU-7");
  seams.mqtt_created = [] { return true; };
  api::ApiClient client(api::ApiClient::Options{svc.base_url(), store, seams});
  auto login = runtime::block_on(client.login("demo", "demo", false));
  EXPECT_TRUE(login && login->success);
  auto info = store->get_mqtt_info();
  EXPECT_TRUE(info.has_value());
  return info ? Device{info->device_id, info->token} : Device{};
}

// Port 8883 means TLS even with an empty setting. On another port only the exact word "required"
// switches it on: 1883 with "optional" stays plain.
TEST(BrokerTransport, TlsOn8883OrWhenRequired) {
  using push::BrokerTransport;
  EXPECT_EQ(push::broker_transport(8883, ""), BrokerTransport::Tls);
  EXPECT_EQ(push::broker_transport(1883, ""), BrokerTransport::Plain);
  EXPECT_EQ(push::broker_transport(1883, "required"), BrokerTransport::Tls);
  EXPECT_EQ(push::broker_transport(41883, "required"), BrokerTransport::Tls);
  EXPECT_EQ(push::broker_transport(1883, "optional"), BrokerTransport::Plain);
}

TEST(MqttTls, ConnectsOnlyToABrokerWhoseCertificateIsTrusted) {
  test_support::TempFolder temp;
  const fs::path& folder = temp.path();
  ScopedEnv config("XDG_CONFIG_HOME", folder.string());
  test_support::DevService svc;
  Device device = sign_in(svc, folder);
  auto broker = svc.admin_get("/admin/mqtt/broker");
  // A missing `tls_port` reads as 0, so the next check can stop with a readable reason before
  // `ca_file` is looked up.
  const int tls_port = broker.value("tls_port", 0);
  ASSERT_GT(tls_port, 0) << "the simulator offers no TLS listener (openssl missing?)";
  const std::string ca = broker.at("ca_file").get<std::string>();
  const int plain_port = broker.at("port").get<int>();
  // Stays set for the whole test, so TLS is used whatever port number the simulator's listener
  // has.
  ScopedEnv required("KORVANE_MQTT_TLS", "required");
  // Each attempt gets its own client, so no earlier connection can colour the result. The outcome
  // is read before `disconnect()`, which would clear it.
  auto connect = [&](int port) {
    push::MqttClient c;
    auto r = runtime::block_on(
        c.connect("127.0.0.1", static_cast<uint16_t>(port), device.id, device.token));
    bool ok = r.has_value() && c.connected();
    c.disconnect();
    return ok;
  };
  {
    // The authority of this run is not among the system's: the broker is refused.
    ScopedEnv untrusted("SSL_CERT_FILE", (folder / "none.pem").string());
    EXPECT_FALSE(connect(tls_port));
  }
  // Stays in force to the end, so the refusal on the plain port below cannot be put down to an
  // unknown authority.
  ScopedEnv trusted("SSL_CERT_FILE", ca);
  // TLS required: the plain listener is never spoken to in the clear.
  EXPECT_FALSE(connect(plain_port));

  // Held open, unlike the clients in `connect`, because a message still has to come through it.
  push::MqttClient client;
  auto r = runtime::block_on(
      client.connect("127.0.0.1", static_cast<uint16_t>(tls_port), device.id, device.token));
  ASSERT_TRUE(r.has_value()) << r.error();
  auto rx = client.take_message_receiver();
  ASSERT_TRUE(rx);
  svc.admin_post(
      "/admin/mqtt/publish",
      {{"device_id", device.id},
       {"payload",
        {{"type", "Notification"}, {"payload", {{"title", "over TLS"}, {"message", "m"}}}}}});
  auto m = runtime::block_on(rx->receive());
  ASSERT_TRUE(m);
  EXPECT_EQ(std::get<push::NotificationPayload>(*m).title, "over TLS");
  client.disconnect();
}

}  // namespace
