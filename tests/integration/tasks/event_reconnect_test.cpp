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
#include "support/devservice.hpp"
#include "support/mosquitto.hpp"
#include "support/waiting.hpp"
#include "tasks/event_reconnect.hpp"
#include "util/uuid.hpp"

namespace {

// The event path reconnects in about 0.3 s (see scripts/bench reconnect); the bound only has to
// tell it from the watchdog's 60 s, with room for the sanitizer build on a busy machine.
constexpr auto RECONNECT_BOUND = std::chrono::seconds(5);
using test_support::eventually;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(EventReconnect, NetworkChangeAfterTheBrokerReturnsReconnectsOnceWithinSeconds) {
  auto broker = test_support::Mosquitto::start({{{"publisher", "pw"}}, {}});
  ASSERT_TRUE(broker);
  test_support::DevService svc;
  svc.admin_post("/admin/mqtt", {{"port", broker->port()}, {"host", "127.0.0.1"}});

  auto folder = fs::temp_directory_path() / ("korvane-event-reconnect-it-" + util::uuid_v4());
  fs::create_directories(folder);
  auto store = std::make_shared<api::SessionManager>(folder / "session.json");
  auto seams = api::default_seams();
  seams.mqtt_created = [] { return push::MQTT_CLIENT.get() != nullptr; };
  seams.mqtt_disconnect = []() -> runtime::Task<void> {
    if (auto* c = push::MQTT_CLIENT.get()) c->disconnect();
    co_return;
  };
  seams.reconnect_mqtt = [](api::ApiClient& c) { return services::reconnect_push(c); };
  api::ApiClient client({svc.base_url(), store, seams});

  auto login = runtime::block_on(client.login("demo", "demo", true));
  ASSERT_TRUE(login && login->success && login->mqtt);
  auto info = store->get_mqtt_info();
  ASSERT_TRUE(info);
  ASSERT_TRUE(broker->set_user(info->device_id, info->token));
  ASSERT_TRUE(eventually(
      [] { return push::MQTT_CLIENT.get() && push::MQTT_CLIENT.get()->connected(); }, 20s))
      << broker->log();
  auto* mqtt = push::MQTT_CLIENT.get();

  services::Services overrides;
  overrides.api = &client;
  auto services = services::make_services(overrides);
  auto event_seams = tasks::event_reconnect_seams(services);
  std::atomic<int> reconnects{0};
  event_seams.reconnect = [inner = event_seams.reconnect, &reconnects]() {
    ++reconnects;
    return inner();
  };
  runtime::Runtime rt;
  auto trigger = tasks::EventReconnect::create(rt.executor(), event_seams);

  // A change while the connection is healthy leaves it alone.
  trigger->notify(tasks::SystemEvent::NetworkChanged);
  std::this_thread::sleep_for(800ms);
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

  // Subscribed again: a message to the device's topic reaches the new channel.
  std::this_thread::sleep_for(700ms);  // the connect call's own settle time
  auto rx = mqtt->take_message_receiver();
  ASSERT_TRUE(rx);
  const std::string body = R"({"type":"Notification","payload":{"title":"after","message":"m"}})";
  EXPECT_TRUE(eventually(
      [&] {
        test_support::publish_lines(*broker, "publisher", "pw",
                                    "device/" + info->device_id + "/push", {body});
        std::this_thread::sleep_for(100ms);
        return rx->try_receive().has_value();
      },
      5s));
  EXPECT_EQ(reconnects, 1) << "a burst makes one reconnect";

  rt.stop();
  mqtt->disconnect();
  std::error_code ec;
  fs::remove_all(folder, ec);
}

}  // namespace
