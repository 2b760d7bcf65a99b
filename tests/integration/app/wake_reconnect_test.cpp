// The whole client after a wake: signed in (a session stored beforehand), its push connection up
// to a real broker, the client told by KORVANE_SLEEP_BUS_ADDRESS to listen on the test's own bus.
// The test plays the login manager there: PrepareForSleep(true) changes nothing, and the
// sleep-ended PrepareForSleep(false) makes the client check and replace its connection, once.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "api/client.hpp"
#include "api/session.hpp"
#include "support/linux/devservice.hpp"
#include "support/linux/login_manager.hpp"
#include "support/linux/mosquitto.hpp"
#include "support/linux/private_bus.hpp"
#include "support/linux/processes.hpp"
#include "support/linux/signed_in_client.hpp"
#include "support/waiting.hpp"

namespace {

using test_support::eventually;

using namespace test_support;
using namespace std::chrono_literals;

size_t count_lines(const std::string& text, const std::string& needle) {
  std::istringstream in(text);
  size_t n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find(needle) != std::string::npos) ++n;
  return n;
}

TEST(WakeReconnect, SleepEndedSignalOnTheConfiguredBusReplacesThePushConnectionOnce) {
  if (!std::filesystem::exists(KORVANE_CLIENT_BIN))
    GTEST_SKIP() << "no client executable at " << KORVANE_CLIENT_BIN;
  auto dir = scratch_dir("wake-reconnect");
  auto broker = Mosquitto::start();
  ASSERT_TRUE(broker);
  DevService service;
  auto device_id = sign_in_for_client(service, *broker, dir / "config");
  ASSERT_TRUE(device_id) << device_id.error();
  const std::string connected = "as korvane_desktop_" + *device_id;

  PrivateBus bus(dir);
  ASSERT_TRUE(bus.started()) << "dbus-daemon did not start";
  GDBusConnection* login_manager = connect_bus(bus.address());
  ASSERT_NE(login_manager, nullptr);
  ASSERT_TRUE(own_login_manager_name(login_manager));

  ChildProcess client(client_argv({"--serve-ui=0"}),
                      {{"HOME", dir.string()},
                       {"XDG_CONFIG_HOME", (dir / "config").string()},
                       {"XDG_STATE_HOME", (dir / "state").string()},
                       {"TMPDIR", (dir / "tmp").string()},
                       {"KORVANE_INSTANCE_PORT", std::to_string(free_port())},
                       {"KORVANE_API_BASE_URL", service.base_url()},
                       {"KORVANE_EXTERNAL_IP_URLS", service.base_url() + "/ip"},
                       {"KORVANE_SLEEP_BUS_ADDRESS", bus.address()},
                       {"KORVANE_LOG", "debug"}},
                      dir / "client.err");
  ASSERT_TRUE(client.wait_for_prefix("UI: ")) << client.output();
  // The start-up check connects the stored session's push channel.
  ASSERT_TRUE(eventually([&] { return count_lines(broker->log(), connected) == 1; }, 30s))
      << broker->log();
  // The client's watch has its subscription on the bus.
  ASSERT_TRUE(eventually([&] {
    return read_all(dir / "client.err").find("system events: watching") != std::string::npos;
  })) << read_all(dir / "client.err");

  // Going to sleep, then waking: one peer's signals reach the client in the order sent, so by
  // the time the wake has brought the new connection, a report of the first would be logged.
  send_prepare_for_sleep(login_manager, true);
  send_prepare_for_sleep(login_manager, false);
  const std::string reconnecting = "push connection down or stale after a system event";
  EXPECT_TRUE(eventually(
      [&] {
        return count_lines(broker->log(), connected) == 2 &&
               count_lines(read_all(dir / "client.err"), reconnecting) == 1;
      },
      10s))
      << broker->log();
  auto log = read_all(dir / "client.err");
  EXPECT_EQ(count_lines(log, "system event: woke from sleep"), 1u)
      << "going to sleep changed something\n"
      << log;
  EXPECT_EQ(count_lines(log, reconnecting), 1u) << "one wake, one reconnect\n" << log;
  EXPECT_EQ(count_lines(broker->log(), connected), 2u) << broker->log();
  EXPECT_TRUE(client.running());

  client.stop();
  g_object_unref(login_manager);
  std::filesystem::remove_all(dir);
}

}  // namespace
