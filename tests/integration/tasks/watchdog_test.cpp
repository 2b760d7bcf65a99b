// The reconnect path for real: sign-in hands out broker credentials, the reconnect entry
// connects the process-wide client, and after the broker goes away and comes back the watchdog
// brings the connection back and the listener takes the new channel.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "api/client.hpp"
#include "push/notification_state.hpp"
#include "runtime/spawn.hpp"
#include "services/services.hpp"
#include "support/linux/page_services.hpp"
#include "support/linux/signed_in_push.hpp"
#include "support/waiting.hpp"
#include "tasks/push_listener.hpp"

namespace {

using test_support::eventually;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string notification(const std::string& title) {
  return R"({"type":"Notification","payload":{"title":")" + title + R"(","message":"m"}})";
}

}  // namespace

TEST(ReconnectWatchdog, BrokerRestartIsFollowedByAReconnectAndANewChannel) {
  tasks_test::SignedInPush signed_in;
  ASSERT_TRUE(signed_in.sign_in());
  auto& broker = signed_in.broker;
  auto& client = *signed_in.client;
  auto* mqtt = signed_in.mqtt;

  test_support::PageServices page_services;
  // The watchdog looks at the push client that the sign-in's reconnect connects.
  page_services.services.api = &client;
  page_services.services.mqtt = &signed_in.push_client;
  page_services.services.reconnect_push = [&] {
    return services::reconnect_push(client, signed_in.push_client);
  };
  auto events = page_services.events.get_or_init().subscribe();
  page_services.services.notify = [](const std::string&, const std::string&) {};
  runtime::Runtime rt;
  runtime::spawn(
      rt.executor(),
      tasks::run_push_listener(page_services.services, {.poll = 50ms, .watchdog_interval = 300ms}),
      "push listener");

  auto topic = signed_in.push_topic();
  auto arrives = [&](const std::string& title) {
    return eventually(
        [&] {
          test_support::publish_lines(*broker, "publisher", "pw", topic, {notification(title)});
          std::this_thread::sleep_for(200ms);
          for (auto e = events.try_receive(); e; e = events.try_receive())
            if (std::get<push::NewNotification>(*e).title == title) return true;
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
}
