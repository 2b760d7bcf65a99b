// Reconnect after the network returns: a real broker on loopback with two subscribers, the
// client (signed in through the simulator, its push connection behind the check that follows a
// "network changed" report) and `mosquitto_sub -c`. The broker is stopped, started again, and
// the moment it accepts connections the report is given. Timed for each: from the broker's
// return to the broker's SUBACK to that subscriber, read from the broker's own log. Median of
// several rounds; the last line is `ratio: X` (client / mosquitto_sub).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/client.hpp"
#include "services/services.hpp"
#include "support/linux/devservice.hpp"
#include "support/linux/mosquitto.hpp"
#include "support/linux/processes.hpp"
#include "support/linux/signed_in_push.hpp"
#include "support/waiting.hpp"
#include "tasks/event_reconnect.hpp"

extern char** environ;

namespace {

using test_support::spawn_quiet;

using test_support::eventually;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
constexpr int ROUNDS = 7;
const std::string SUB_ID = "bench-mosquitto-sub";

size_t count_in(const fs::path& file, const std::string& needle) {
  std::ifstream in(file);
  std::string line;
  size_t n = 0;
  while (std::getline(in, line))
    if (line.find(needle) != std::string::npos) ++n;
  return n;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main() {
  tasks_test::SignedInPush signed_in({{{"bench-sub", "pw"}}, {"log_type debug"}});
  if (auto started = signed_in.sign_in(); !started) {
    std::printf("error: %s\n", started.message());
    return 1;
  }
  auto& broker = signed_in.broker;
  auto& client = *signed_in.client;
  auto* mqtt = signed_in.mqtt;
  const fs::path log = broker->folder() / "mosquitto.log";
  const std::string client_suback =
      "Sending SUBACK to " + std::string(push::CLIENT_ID_PREFIX) + signed_in.device_id;
  const std::string sub_suback = "Sending SUBACK to " + SUB_ID;

  services::Services services;
  services.api = &client;
  services.mqtt = &signed_in.push_client;
  services.reconnect_push = [&] { return services::reconnect_push(client, signed_in.push_client); };
  services.push_health = [&] { return signed_in.push_client.health(); };
  services.sleep = [](std::chrono::steady_clock::duration d) { return runtime::sleep_for(d); };
  runtime::Runtime rt;
  auto trigger = tasks::EventReconnect::create(rt.executor(), services);

  pid_t sub =
      spawn_quiet({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker->port()), "-u",
                   "bench-sub", "-P", "pw", "-i", SUB_ID, "-c", "-q", "1", "-t", "broadcast/#"});
  if (sub <= 0 || !eventually([&] { return count_in(log, sub_suback) > 0; }, 10s)) {
    std::puts("error: mosquitto_sub did not subscribe");
    return 1;
  }

  std::vector<double> client_ms, sub_ms;
  for (int round = 0; round < ROUNDS; ++round) {
    size_t client_before = count_in(log, client_suback);
    size_t sub_before = count_in(log, sub_suback);
    broker->stop();
    if (!eventually([&] { return !mqtt->connected(); }, 10s)) {
      std::puts("error: the client did not see the broker go");
      return 1;
    }
    // Down for a while, as a network outage is, so mosquitto_sub's own retries are under way.
    std::this_thread::sleep_for(1500ms);
    if (!broker->restart()) {
      std::puts("error: mosquitto did not start again");
      return 1;
    }
    auto back = Clock::now();
    trigger->notify(tasks::SystemEvent::NetworkChanged);
    double c = -1, s = -1;
    eventually(
        [&] {
          auto ms = std::chrono::duration<double, std::milli>(Clock::now() - back).count();
          if (c < 0 && count_in(log, client_suback) > client_before) c = ms;
          if (s < 0 && count_in(log, sub_suback) > sub_before) s = ms;
          return c >= 0 && s >= 0;
        },
        20s, 2ms);  // fine polling: the figure is the time to the SUBACK line
    if (c < 0 || s < 0) {
      std::printf("error: round %d: a subscriber did not come back (client %.0f, sub %.0f)\n",
                  round, c, s);
      return 1;
    }
    client_ms.push_back(c);
    sub_ms.push_back(s);
    std::this_thread::sleep_for(1s);  // the client's connect call settles
  }
  ::kill(sub, SIGTERM);
  int status = 0;
  ::waitpid(sub, &status, 0);
  rt.stop();

  double c = median(client_ms), s = median(sub_ms);
  std::printf("rounds: %d\n", ROUNDS);
  std::printf("client_resubscribed_ms: %.1f\n", c);
  std::printf("mosquitto_sub_resubscribed_ms: %.1f\n", s);
  std::printf("ratio: %.2f\n", s > 0 ? c / s : 0.0);
  return 0;
}
