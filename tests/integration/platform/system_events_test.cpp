// The platform's network and wake reports for real. Wake: on a private bus the test plays the
// login manager and sends PrepareForSleep; only its (false), after the wake, counts, and only
// from the owner of the login manager's name. Network: in a network namespace of the test's own,
// a new interface raises "network changed", and with the reconnect check behind it a push
// connection whose broker came back is up again within seconds. Where no namespace can be
// made, that test skips and says why.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "api/client.hpp"
#include "api/session.hpp"
#include "platform/linux/system_events.hpp"
#include "push/client.hpp"
#include "services/services.hpp"
#include "support/linux/devservice.hpp"
#include "support/linux/login_manager.hpp"
#include "support/linux/mosquitto.hpp"
#include "support/linux/private_bus.hpp"
#include "support/linux/processes.hpp"
#include "support/linux/signed_in_client.hpp"
#include "support/waiting.hpp"
#include "tasks/event_reconnect.hpp"

namespace {

// The event path reconnects in about 0.3 s (see scripts/bench reconnect); the bound only has to
// tell it from the watchdog's 60 s, with room for the sanitizer build on a busy machine.
constexpr auto RECONNECT_BOUND = std::chrono::seconds(5);
using test_support::eventually;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tasks::SystemEvent;

struct Recorder {
  std::mutex m;
  std::vector<SystemEvent> events;
  void add(SystemEvent e) {
    std::lock_guard lock(m);
    events.push_back(e);
  }
  size_t count(SystemEvent e) {
    std::lock_guard lock(m);
    return size_t(std::count(events.begin(), events.end(), e));
  }
};

TEST(SleepSignal, OnlyTheLoginManagersWakeSignalIsReported) {
  auto dir = test_support::scratch_dir("sleep-signal");
  test_support::PrivateBus bus(dir);
  ASSERT_TRUE(bus.started()) << "dbus-daemon did not start";

  Recorder recorder;
  auto watch =
      platform::SystemEventWatch::start([&](SystemEvent e) { recorder.add(e); }, bus.address());
  watch->wait_ready();

  GDBusConnection* login_manager = test_support::connect_bus(bus.address());
  GDBusConnection* stranger = test_support::connect_bus(bus.address());
  ASSERT_NE(login_manager, nullptr);
  ASSERT_NE(stranger, nullptr);

  // Before anyone owns the login manager's name, and later from another peer: not reported.
  test_support::send_prepare_for_sleep(stranger, false);
  ASSERT_TRUE(test_support::own_login_manager_name(login_manager));
  test_support::send_prepare_for_sleep(stranger, false);
  // The bus has routed the stranger's signals once it answers the stranger's next call, so they
  // reach the watch before anything the login manager sends from now on.
  ASSERT_TRUE(test_support::bus_round_trip(stranger));
  test_support::send_prepare_for_sleep(login_manager, true);  // going to sleep: nothing to do yet
  test_support::send_prepare_for_sleep(login_manager, false);
  // The watch handles what it receives in order: an earlier signal wrongly reported would be
  // counted before the wake, so once the wake is there the count is final.
  EXPECT_TRUE(eventually([&] { return recorder.count(SystemEvent::WokeFromSleep) >= 1; }, 5s));
  EXPECT_EQ(recorder.count(SystemEvent::WokeFromSleep), 1u);

  watch.reset();
  g_object_unref(stranger);
  g_object_unref(login_manager);
  std::filesystem::remove_all(dir);
}

constexpr const char* INSIDE_NAMESPACE = "KORVANE_TEST_INSIDE_NETNS";

int ip(const std::vector<std::string>& args, std::string* out = nullptr) {
  std::vector<std::string> argv = {"ip"};
  argv.insert(argv.end(), args.begin(), args.end());
  return test_support::run_program(argv, out);
}

void add_a_network();

// Runs inside the namespace (started by the test below): loopback up, a broker on it, a push
// connection to it; the broker goes and comes back, then a dummy interface appears.
void reconnect_inside_namespace() {
  ASSERT_EQ(ip({"link", "set", "lo", "up"}), 0);
  auto broker = test_support::Mosquitto::start({{{"device", "token"}}, {}});
  ASSERT_TRUE(broker);

  push::MqttClient mqtt;
  auto connect = [&]() -> runtime::Task<void> {
    auto r = co_await mqtt.connect("127.0.0.1", broker->port(), "device", "token");
    (void)r;
  };
  runtime::Runtime rt;
  services::Services services;
  services.push_health = [&]() -> std::optional<push::Health> { return mqtt.health(); };
  std::atomic<int> reconnects{0};
  services.reconnect_push = [&]() {
    ++reconnects;
    return connect();
  };
  services.sleep = [](Clock::duration d) { return runtime::sleep_for(d); };
  auto trigger = tasks::EventReconnect::create(rt.executor(), services);
  auto watch = platform::SystemEventWatch::start([&](SystemEvent e) { trigger->notify(e); },
                                                 "unix:path=/nonexistent/bus");
  watch->wait_ready();

  runtime::block_on(connect());
  ASSERT_TRUE(mqtt.connected()) << broker->log();
  broker->stop();
  ASSERT_TRUE(eventually([&] { return !mqtt.connected(); }, 10s));
  ASSERT_TRUE(broker->restart());
  auto back = Clock::now();

  add_a_network();
  EXPECT_TRUE(eventually([&] { return mqtt.connected(); }, RECONNECT_BOUND))
      << "not reconnected soon after the broker's return\n"
      << broker->log();
  EXPECT_LT(Clock::now() - back, RECONNECT_BOUND);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(reconnects.load(), 1);
  watch.reset();
  rt.stop();
  mqtt.disconnect();
}

// Adds a network to the namespace: a dummy interface with an address where the kernel has the
// driver, else (containers) an address with its route on loopback, the same kind of change for
// the monitor.
void add_a_network() {
  std::string error;
  if (ip({"link", "add", "korvane0", "type", "dummy"}, &error) == 0) {
    ASSERT_EQ(ip({"addr", "add", "10.203.0.1/24", "dev", "korvane0"}), 0);
    ASSERT_EQ(ip({"link", "set", "korvane0", "up"}), 0);
  } else {
    while (!error.empty() && error.back() == '\n') error.pop_back();
    std::puts(("no dummy interface (" + error + "), an address on loopback instead").c_str());
    ASSERT_EQ(ip({"addr", "add", "10.203.0.1/24", "dev", "lo"}), 0);
  }
}

size_t count_lines(const std::string& text, const std::string& needle) {
  std::istringstream in(text);
  size_t n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.find(needle) != std::string::npos) ++n;
  return n;
}

// The whole client (window-less) inside the namespace: signed in beforehand, connected to the
// broker; the broker goes and comes back, a network appears, and the client is connected again
// soon after the broker's return (seconds, not the watchdog's minute), by one new connection.
void client_reconnects_inside_namespace() {
  ASSERT_EQ(ip({"link", "set", "lo", "up"}), 0);
  auto dir = test_support::scratch_dir("netns-client");
  auto broker = test_support::Mosquitto::start();
  ASSERT_TRUE(broker);
  test_support::DevService service;
  auto device_id = test_support::sign_in_for_client(service, *broker, dir / "config");
  ASSERT_TRUE(device_id) << device_id.error();
  const std::string connected = "as korvane_desktop_" + *device_id;

  test_support::ChildProcess client(
      test_support::client_argv({"--serve-ui=0"}),
      {{"HOME", dir.string()},
       {"XDG_CONFIG_HOME", (dir / "config").string()},
       {"XDG_STATE_HOME", (dir / "state").string()},
       {"TMPDIR", (dir / "tmp").string()},
       {"KORVANE_INSTANCE_PORT", std::to_string(test_support::free_port())},
       {"KORVANE_API_BASE_URL", service.base_url()},
       {"KORVANE_EXTERNAL_IP_URLS", service.base_url() + "/ip"},
       {"KORVANE_SLEEP_BUS_ADDRESS", "unix:path=/nonexistent/bus"},
       {"KORVANE_LOG", "debug"}},
      dir / "client.err");
  ASSERT_TRUE(client.wait_for_prefix("UI: "));
  ASSERT_TRUE(eventually([&] { return count_lines(broker->log(), connected) == 1; }, 30s))
      << broker->log();

  broker->stop();
  // The client has seen its connection end (a loaded machine may take a while to tell it).
  ASSERT_TRUE(eventually(
      [&] {
        return test_support::read_all(dir / "client.err").find("push connection ended") !=
               std::string::npos;
      },
      10s));
  ASSERT_TRUE(broker->restart());
  auto back = Clock::now();
  add_a_network();
  EXPECT_TRUE(
      eventually([&] { return count_lines(broker->log(), connected) == 2; }, RECONNECT_BOUND))
      << "not reconnected soon after the broker's return\n"
      << broker->log() << "\nthe client's log:\n"
      << test_support::read_all(dir / "client.err");
  EXPECT_LT(Clock::now() - back, RECONNECT_BOUND);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(count_lines(broker->log(), connected), 2u);
  client.stop();
  std::filesystem::remove_all(dir);
}

// Runs one test of this file again inside a network namespace of its own (as root, or
// unprivileged through a user namespace); skips with the reason when none can be made.
void run_inside_namespace(const std::string& test) {
  std::string probe;
  if (test_support::run_program({"unshare", "-rn", "true"}, &probe) != 0)
    GTEST_SKIP() << "cannot create a network namespace: " << probe;
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  ::setenv(INSIDE_NAMESPACE, "1", 1);
  std::string out;
  int status = test_support::run_program(
      {"unshare", "-rn", self, "--gtest_filter=NetworkChange." + test}, &out);
  ::unsetenv(INSIDE_NAMESPACE);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST(NetworkChange, NewInterfaceInAPrivateNamespaceBringsThePushConnectionBack) {
  if (std::getenv(INSIDE_NAMESPACE) != nullptr) return reconnect_inside_namespace();
  run_inside_namespace("NewInterfaceInAPrivateNamespaceBringsThePushConnectionBack");
}

TEST(NetworkChange, ClientInAPrivateNamespaceReconnectsSoonAfterTheBrokersReturn) {
  if (!std::filesystem::exists(KORVANE_CLIENT_BIN))
    GTEST_SKIP() << "no client executable at " << KORVANE_CLIENT_BIN;
  if (std::getenv(INSIDE_NAMESPACE) != nullptr) return client_reconnects_inside_namespace();
  run_inside_namespace("ClientInAPrivateNamespaceReconnectsSoonAfterTheBrokersReturn");
}

}  // namespace
