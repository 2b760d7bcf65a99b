// The reconnect path for real: sign-in hands out broker credentials, the reconnect entry
// connects the process-wide client, and after the broker goes away and comes back the watchdog
// brings the connection back and the listener takes the new channel.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "api/client.hpp"
#include "push/notification_state.hpp"
#include "services/services.hpp"
#include "support/devservice.hpp"
#include "support/mosquitto.hpp"
#include "support/waiting.hpp"
#include "tasks/push_listener.hpp"
#include "util/uuid.hpp"

namespace {

using test_support::eventually;

namespace fs = std::filesystem;
namespace ns = push;
using namespace std::chrono_literals;

std::string notification(const std::string& title) {
  return R"({"type":"Notification","payload":{"title":")" + title + R"(","message":"m"}})";
}

}  // namespace

TEST(ReconnectWatchdog, BrokerRestartIsFollowedByAReconnectAndANewChannel) {
  auto broker = test_support::Mosquitto::start({{{"publisher", "pw"}}, {}});
  ASSERT_TRUE(broker);
  test_support::DevService svc;
  svc.admin_post("/admin/mqtt", {{"port", broker->port()}, {"host", "127.0.0.1"}});

  auto folder = fs::temp_directory_path() / ("korvane-watchdog-it-" + util::uuid_v4());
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

  // Sign-in starts the connection by itself, two seconds later.
  ASSERT_TRUE(eventually(
      [] { return push::MQTT_CLIENT.get() && push::MQTT_CLIENT.get()->connected(); }, 20s))
      << broker->log();
  auto* mqtt = push::MQTT_CLIENT.get();

  auto events = ns::NOTIFICATION_SENDER.get_or_init().subscribe();
  auto task_seams = tasks::default_task_seams();
  task_seams.notify = [](const std::string&, const std::string&) {};
  task_seams.api = [&client]() -> api::ApiClient& { return client; };
  task_seams.listener_poll = 50ms;
  task_seams.watchdog_interval = 300ms;
  runtime::Runtime rt;
  runtime::asio::co_spawn(rt.executor(), tasks::run_push_listener(task_seams),
                          runtime::asio::detached);

  auto topic = "device/" + info->device_id + "/push";
  auto arrives = [&](const std::string& title) {
    return eventually(
        [&] {
          test_support::publish_lines(*broker, "publisher", "pw", topic, {notification(title)});
          std::this_thread::sleep_for(200ms);
          for (auto e = events.try_receive(); e; e = events.try_receive())
            if (std::get<ns::NewNotification>(*e).title == title) return true;
          return false;
        },
        20s);
  };
  EXPECT_TRUE(arrives("one"));

  broker->stop();
  ASSERT_TRUE(eventually([&] { return !mqtt->connected(); }, 10s));
  ASSERT_TRUE(broker->restart());
  // An attempt made while the broker was down waits out its full time before the next one.
  ASSERT_TRUE(eventually([&] { return mqtt->connected(); }, 40s)) << broker->log();

  // The listener takes the new channel within its poll; a message published now arrives.
  EXPECT_TRUE(arrives("two"));

  rt.stop();
  mqtt->disconnect();
  std::error_code ec;
  fs::remove_all(folder, ec);
}
