// The push connection after a network change, for real: signed in through the simulator, the
// connection to a real broker drops with the broker, the broker comes back, and a burst of
// "network changed" reports brings the connection back within seconds through the
// watchdog's own path, with a single reconnect. A message published afterwards arrives.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "api/client.hpp"
#include "services/services.hpp"
#include "support/executor_wait.hpp"
#include "support/linux/signed_in_push.hpp"
#include "support/waiting.hpp"
#include "tasks/event_reconnect.hpp"

namespace {

// The event path reconnects in about 0.3 s (see scripts/bench reconnect); the bound only has to
// tell it from the watchdog's 60 s, with room for the sanitizer build on a busy machine.
constexpr auto RECONNECT_BOUND = std::chrono::seconds(5);
using test_support::eventually;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(EventReconnect, NetworkChangeAfterTheBrokerReturnsReconnectsOnceWithinSeconds) {
  tasks_test::SignedInPush signed_in;
  ASSERT_TRUE(signed_in.sign_in());
  auto& broker = signed_in.broker;
  auto& client = *signed_in.client;
  auto* mqtt = signed_in.mqtt;

  services::Services services;
  services.api = &client;
  services.mqtt = &signed_in.push_client;
  services.sleep = [](std::chrono::steady_clock::duration d) { return runtime::sleep_for(d); };
  // The wiring's health and reconnect, counted.
  std::atomic<int> reconnects{0};
  services.reconnect_push = [&] {
    ++reconnects;
    return services::reconnect_push(client, signed_in.push_client);
  };
  std::atomic<int> checks{0};
  services.push_health = [&] {
    ++checks;
    return signed_in.push_client.health();
  };
  runtime::Runtime rt;
  auto trigger = tasks::EventReconnect::create(rt.executor(), services);

  // A change while the connection is healthy leaves it alone: the check has looked and decided.
  trigger->notify(tasks::SystemEvent::NetworkChanged);
  ASSERT_TRUE(eventually([&] { return checks.load() >= 1; }, 5s));
  test_support::run_queued(rt.executor());
  EXPECT_EQ(reconnects, 0);

  broker->stop();
  ASSERT_TRUE(eventually([&] { return !mqtt->connected(); }, 10s));
  ASSERT_TRUE(broker->restart());
  auto back = Clock::now();
  for (int i = 0; i < 5; ++i) {
    trigger->notify(tasks::SystemEvent::NetworkChanged);
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(eventually([&] { return mqtt->connected(); }, RECONNECT_BOUND)) << broker->log();
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - back);
  EXPECT_LT(took, RECONNECT_BOUND);

  // Subscribed again: once the broker has the new connection's subscriptions, a message to the
  // device's topic reaches the new channel (the reconnect made it before connecting).
  ASSERT_TRUE(broker->wait_subscribed("korvane_desktop_" + signed_in.device_id, "broadcast/#", 2))
      << broker->log();
  auto rx = mqtt->take_message_receiver();
  ASSERT_TRUE(rx);
  const std::string body = R"({"type":"Notification","payload":{"title":"after","message":"m"}})";
  ASSERT_TRUE(
      test_support::publish_lines(*broker, "publisher", "pw", signed_in.push_topic(), {body}));
  EXPECT_TRUE(eventually([&] { return rx->try_receive().has_value(); }, 5s));
  EXPECT_EQ(reconnects, 1) << "a burst makes one reconnect";

  rt.stop();
}

}  // namespace
