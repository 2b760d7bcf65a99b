// MqttClient against a real mosquitto broker on loopback.
#include "push/client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/linux/mosquitto.hpp"
#include "support/temp_folder.hpp"
#include "support/waiting.hpp"
#include "util/log.hpp"

using namespace std::chrono_literals;
using test_support::Mosquitto;

namespace {

using test_support::eventually;

const std::string DEVICE = "abc";
const std::string TOKEN = "tok-123";
const std::string ADMIN = "publisher";
const std::string ADMIN_PW = "publisher-pw";

std::unique_ptr<Mosquitto> start_broker() {
  return Mosquitto::start({{{DEVICE, TOKEN}, {ADMIN, ADMIN_PW}}, {"max_queued_messages 10000"}});
}

std::string notification(const std::string& title, const std::string& message = "m") {
  return R"({"type":"Notification","payload":{"title":")" + title + R"(","message":")" + message +
         R"("}})";
}

std::optional<push::MqttMessage> receive(push::MessageReceiver& rx) {
  return runtime::block_on(rx.receive());
}

std::string title_of(const push::MqttMessage& m) {
  return std::get<push::NotificationPayload>(m).title;
}

// The broker has both subscriptions of the client's `nth` connection: a message published now
// reaches it. (The device topic is asked for first, the broadcast topic second.)
bool subscribed(const Mosquitto& broker, size_t nth = 1) {
  return broker.wait_subscribed("korvane_desktop_" + DEVICE, "broadcast/#", nth);
}

tl::expected<void, std::string> connect(push::MqttClient& c, uint16_t port,
                                        const std::string& token = TOKEN) {
  return runtime::block_on(c.connect("127.0.0.1", port, DEVICE, token));
}

}  // namespace

TEST(MqttClientIntegration, ConnectsAndReceivesDeviceAndBroadcastMessages) {
  auto broker = start_broker();
  ASSERT_TRUE(broker);
  push::MqttClient client;
  auto r = connect(client, broker->port());
  ASSERT_TRUE(r.has_value()) << r.error() << "\n" << broker->log();
  ASSERT_TRUE(subscribed(*broker)) << broker->log();
  EXPECT_TRUE(client.connected());
  EXPECT_EQ(client.device_id(), DEVICE);
  auto rx = client.take_message_receiver();
  ASSERT_TRUE(rx);
  EXPECT_FALSE(client.take_message_receiver());  // each receiver goes to one consumer

  ASSERT_TRUE(test_support::publish_lines(*broker, ADMIN, ADMIN_PW, "device/abc/notify",
                                          {notification("for-device")}));
  ASSERT_TRUE(test_support::publish_lines(*broker, ADMIN, ADMIN_PW, "broadcast/all",
                                          {notification("for-all")}));
  ASSERT_TRUE(test_support::publish_lines(*broker, ADMIN, ADMIN_PW, "device/other/notify",
                                          {notification("not-mine")}));
  ASSERT_TRUE(test_support::publish_lines(*broker, ADMIN, ADMIN_PW, "device/abc/notify",
                                          {notification("last")}));
  std::vector<std::string> titles;
  for (int i = 0; i < 3; ++i) {
    auto m = receive(*rx);
    ASSERT_TRUE(m);
    titles.push_back(title_of(*m));
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"for-device", "for-all", "last"}));

  // The broker saw the client's identifier, user name, keep-alive and clean session.
  auto log = broker->log();
  EXPECT_NE(log.find("as korvane_desktop_abc (p2, c1, k30, u'abc')"), std::string::npos) << log;

  client.disconnect();
  EXPECT_FALSE(client.connected());
  EXPECT_TRUE(eventually([&] {
    return broker->log().find("korvane_desktop_abc disconnected") != std::string::npos;
  })) << broker->log();
}

TEST(MqttClientIntegration, WrongCredentialsTimeOut) {
  auto broker = start_broker();
  ASSERT_TRUE(broker);
  push::MqttClient client;
  auto r = connect(client, broker->port(), "wrong");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), push::CONNECT_TIMEOUT_TEXT);
  EXPECT_EQ(r.error(), "連接超時");
  EXPECT_FALSE(client.connected());
}

TEST(MqttClientIntegration, NoBrokerTimesOut) {
  push::MqttClient client;
  std::atomic<bool> returned{false};
  tl::expected<void, std::string> r;
  std::thread waiting([&] {
    r = connect(client, test_support::free_loopback_port());
    returned = true;
  });
  // The refused attempt is over at once, while `connect` still waits out its time: it no longer
  // counts as a connection coming up, so a reconnect after a network change is not held back.
  EXPECT_TRUE(eventually([&] { return client.connection_id() != 0; }));  // `connect` has begun
  EXPECT_TRUE(eventually([&] { return !client.connecting(); }, 3s));
  EXPECT_FALSE(returned.load());
  waiting.join();
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), push::CONNECT_TIMEOUT_TEXT);
  EXPECT_FALSE(client.connected());
}

TEST(MqttClientIntegration, AThousandMessagesReachASlowConsumerCompleteAndInOrder) {
  auto broker = start_broker();
  ASSERT_TRUE(broker);
  push::MqttClient client;
  ASSERT_TRUE(connect(client, broker->port()).has_value());
  ASSERT_TRUE(subscribed(*broker));
  auto rx = client.take_message_receiver();
  ASSERT_TRUE(rx);

  std::vector<std::string> lines;
  for (int i = 0; i < 1000; ++i) lines.push_back(notification(std::to_string(i)));
  ASSERT_TRUE(test_support::publish_lines(*broker, ADMIN, ADMIN_PW, "device/abc/bulk", lines));

  // The consumer starts late and then goes slowly; the queue holds at most 100 meanwhile.
  EXPECT_TRUE(eventually([&] { return rx->queued() == push::MESSAGE_CHANNEL_CAPACITY; }));
  EXPECT_LE(rx->queued(), push::MESSAGE_CHANNEL_CAPACITY);
  for (int i = 0; i < 1000; ++i) {
    auto m = receive(*rx);
    ASSERT_TRUE(m) << "message " << i;
    ASSERT_EQ(title_of(*m), std::to_string(i));
    if (i % 100 == 0) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(client.connected());
}

namespace {

// Publishes one message with the retain flag, so the broker hands it to every new subscriber.
bool publish_retained(const Mosquitto& broker, const std::string& topic,
                      const std::string& payload) {
  auto file = broker.folder() / "retained.txt";
  {
    std::ofstream out(file, std::ios::binary);
    out << payload;
  }
  std::string output;
  int rc = test_support::run_program(
      {"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-u", ADMIN, "-P",
       ADMIN_PW, "-t", topic, "-q", "1", "-r", "-f", file.string()},
      &output);
  if (rc != 0) ADD_FAILURE() << "mosquitto_pub failed: " << output;
  return rc == 0;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A message within a few seconds, or none (a lost connection leaves the channel open).
std::optional<push::MqttMessage> receive_soon(push::MessageReceiver& rx) {
  std::optional<push::MqttMessage> m;
  eventually([&] { return (m = rx.try_receive()).has_value(); }, 5s);
  return m;
}

}  // namespace

// One message over the cap, even one the broker keeps and sends again to every new connection,
// is dropped on its own and logged once; the connection and the messages behind it stay.
TEST(MqttClientIntegration, AnOversizedRetainedPublishIsDroppedAndTheConnectionStays) {
  auto broker = start_broker();
  ASSERT_TRUE(broker);
  test_support::TempFolder logs;
  util::log::init(logs.path());
  struct RestoreLog {
    ~RestoreLog() { util::log::init(std::filesystem::path()); }
  } restore;

  push::MqttClient client;
  ASSERT_TRUE(connect(client, broker->port()).has_value());
  ASSERT_TRUE(subscribed(*broker));
  const auto connection = client.connection_id();
  auto rx = client.take_message_receiver();
  ASSERT_TRUE(rx);
  // Just under the cap still arrives.
  std::string big_ok = notification(std::string(10000, 'a'));
  ASSERT_TRUE(test_support::publish_lines(*broker, ADMIN, ADMIN_PW, "device/abc/x", {big_ok}));
  auto m = receive(*rx);
  ASSERT_TRUE(m);
  EXPECT_EQ(title_of(*m).size(), 10000u);

  // 11,068 bytes of payload, retained on the broadcast topic; then a command behind it.
  std::string oversized = notification("", std::string(11068 - notification("", "").size(), 'b'));
  ASSERT_EQ(oversized.size(), 11068u);
  ASSERT_TRUE(publish_retained(*broker, "broadcast/all", oversized));
  ASSERT_TRUE(test_support::publish_lines(
      *broker, ADMIN, ADMIN_PW, "device/abc/cmd",
      {R"({"type":"RequestHeartbeat","payload":{"cpu_id":"c","timestamp":"t"}})"}));
  m = receive_soon(*rx);
  ASSERT_TRUE(m) << "the command behind the oversized message never arrived";
  EXPECT_TRUE(std::holds_alternative<push::RequestHeartbeatPayload>(*m));
  EXPECT_TRUE(client.connected());
  EXPECT_EQ(client.connection_id(), connection);
  EXPECT_EQ(rx->queued(), 0u);
  EXPECT_EQ(count_of(broker->log(), "as korvane_desktop_abc "), 1u) << broker->log();
  util::log::flush();
  auto text = test_support::read_all(logs.path() / "korvane-client.log");
  EXPECT_EQ(count_of(text, "push message dropped: "), 1u) << text;
  EXPECT_EQ(count_of(text, "push connection ended"), 0u) << text;

  // A new connection gets the retained message first and still comes up and stays.
  ASSERT_TRUE(connect(client, broker->port()).has_value());
  ASSERT_TRUE(subscribed(*broker, 2));
  auto rx2 = client.take_message_receiver();
  ASSERT_TRUE(rx2);
  ASSERT_TRUE(test_support::publish_lines(*broker, ADMIN, ADMIN_PW, "device/abc/x",
                                          {notification("after-reconnect")}));
  m = receive_soon(*rx2);
  ASSERT_TRUE(m);
  EXPECT_EQ(title_of(*m), "after-reconnect");
  EXPECT_TRUE(client.connected());
  util::log::flush();
  text = test_support::read_all(logs.path() / "korvane-client.log");
  EXPECT_EQ(count_of(text, "push message dropped: "), 2u) << text;
}

TEST(MqttClientIntegration, UnreadablePayloadsAreDroppedAndTheConnectionStays) {
  auto broker = start_broker();
  ASSERT_TRUE(broker);
  push::MqttClient client;
  ASSERT_TRUE(connect(client, broker->port()).has_value());
  ASSERT_TRUE(subscribed(*broker));
  auto rx = client.take_message_receiver();
  ASSERT_TRUE(test_support::publish_lines(
      *broker, ADMIN, ADMIN_PW, "device/abc/x",
      {"not json", R"({"type":"Reboot","payload":{}})", notification("after")}));
  auto m = receive(*rx);
  ASSERT_TRUE(m);
  EXPECT_EQ(title_of(*m), "after");
  EXPECT_TRUE(client.connected());
  EXPECT_EQ(rx->queued(), 0u);
}

TEST(MqttClientIntegration, ConnectWhileConnectedReplacesTheChannel) {
  auto broker = start_broker();
  ASSERT_TRUE(broker);
  push::MqttClient client;
  ASSERT_TRUE(connect(client, broker->port()).has_value());
  auto old_rx = client.take_message_receiver();
  ASSERT_TRUE(old_rx);

  ASSERT_TRUE(connect(client, broker->port()).has_value());
  ASSERT_TRUE(subscribed(*broker, 2));
  EXPECT_TRUE(client.connected());
  // The old channel closes once the old loop has ended.
  auto end = receive(*old_rx);
  EXPECT_FALSE(end.has_value());

  auto rx = client.take_message_receiver();
  ASSERT_TRUE(rx);
  ASSERT_TRUE(
      test_support::publish_lines(*broker, ADMIN, ADMIN_PW, "broadcast/x", {notification("new")}));
  auto m = receive(*rx);
  ASSERT_TRUE(m);
  EXPECT_EQ(title_of(*m), "new");
  // The superseded connection ending did not mark the new one as down.
  EXPECT_TRUE(client.connected());
}

TEST(MqttClientIntegration, AnUntakenReceiverIsReplacedOnReconnect) {
  auto broker = start_broker();
  ASSERT_TRUE(broker);
  push::MqttClient client;
  ASSERT_TRUE(connect(client, broker->port()).has_value());
  ASSERT_TRUE(subscribed(*broker));
  ASSERT_TRUE(test_support::publish_lines(*broker, ADMIN, ADMIN_PW, "broadcast/x",
                                          {notification("stale")}));
  ASSERT_TRUE(connect(client, broker->port()).has_value());
  ASSERT_TRUE(subscribed(*broker, 2));
  auto rx = client.take_message_receiver();
  ASSERT_TRUE(rx);
  ASSERT_TRUE(test_support::publish_lines(*broker, ADMIN, ADMIN_PW, "broadcast/x",
                                          {notification("fresh")}));
  auto m = receive(*rx);
  ASSERT_TRUE(m);
  EXPECT_EQ(title_of(*m), "fresh");
}

TEST(MqttClientIntegration, BrokerGoingAwayMarksTheClientDown) {
  auto broker = start_broker();
  ASSERT_TRUE(broker);
  push::MqttClient client;
  ASSERT_TRUE(connect(client, broker->port()).has_value());
  auto rx = client.take_message_receiver();
  broker->stop();
  EXPECT_TRUE(eventually([&] { return !client.connected(); }));
  // Nothing reconnects by itself; the channel stays open until the next connect replaces it.
  ASSERT_TRUE(broker->restart());
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(client.connected());
  EXPECT_FALSE(rx->closed());
  ASSERT_TRUE(connect(client, broker->port()).has_value());
  EXPECT_FALSE(receive(*rx).has_value());
}

// The one look the reconnect after a system event takes: none before a push client exists, then
// the client's own state, as it changes.
TEST(MqttClientIntegration, HealthIsTheClientsStateInOneLook) {
  EXPECT_FALSE(push::LazyMqttClient().health()) << "no client yet";
  auto broker = start_broker();
  ASSERT_TRUE(broker);
  push::MqttClient client;
  auto before = client.health();
  EXPECT_FALSE(before.connected);
  EXPECT_FALSE(before.connecting);
  EXPECT_FALSE(before.since_inbound);

  ASSERT_TRUE(connect(client, broker->port()).has_value());
  auto up = client.health();
  EXPECT_TRUE(up.connected);
  EXPECT_FALSE(up.connecting);
  EXPECT_TRUE(up.since_inbound);
  EXPECT_EQ(up.connection, client.connection_id());
  EXPECT_NE(up.connection, before.connection);

  broker->stop();
  EXPECT_TRUE(eventually([&] { return !client.health().connected; }));
  client.disconnect();
}

namespace {

// What the reconnect check after a network change relies on: a quiet but healthy connection
// still hears the broker at every keep-alive round, and a new connection starts with a fresh
// name. Waits out one keep-alive period (30 s).
TEST(MqttClientIntegration, AQuietConnectionHearsTheBrokerEveryKeepAliveRound) {
  auto broker = start_broker();
  ASSERT_TRUE(broker);
  push::MqttClient client;
  EXPECT_FALSE(client.since_inbound());
  ASSERT_TRUE(connect(client, broker->port()).has_value());
  auto first = client.connection_id();
  ASSERT_TRUE(client.since_inbound());
  EXPECT_LT(*client.since_inbound(), 5s);

  std::this_thread::sleep_for(std::chrono::seconds(push::KEEP_ALIVE_SECONDS) + 3s);
  ASSERT_TRUE(client.connected());
  ASSERT_TRUE(client.since_inbound());
  EXPECT_LT(*client.since_inbound(), 5s) << "no keep-alive answer was noticed";

  ASSERT_TRUE(connect(client, broker->port()).has_value());
  EXPECT_NE(client.connection_id(), first);
  client.disconnect();
  EXPECT_FALSE(client.since_inbound());
}

}  // namespace
