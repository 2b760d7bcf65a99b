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
#include "support/devservice.hpp"
#include "support/mosquitto.hpp"
#include "tasks/event_reconnect.hpp"
#include "util/uuid.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
constexpr int ROUNDS = 7;
const std::string SUB_ID = "bench-mosquitto-sub";

pid_t spawn_quiet(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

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

template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit) {
  auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return pred();
}

}  // namespace

int main() {
  auto broker = test_support::Mosquitto::start({{{"bench-sub", "pw"}}, {"log_type debug"}});
  if (!broker) {
    std::puts("error: mosquitto did not start");
    return 1;
  }
  const fs::path log = broker->folder() / "mosquitto.log";
  test_support::DevService svc;
  svc.admin_post("/admin/mqtt", {{"port", broker->port()}, {"host", "127.0.0.1"}});

  auto folder = fs::temp_directory_path() / ("korvane-bench-reconnect-" + util::uuid_v4());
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
  auto info = store->get_mqtt_info();
  if (!login || !login->success || !info || !broker->set_user(info->device_id, info->token)) {
    std::puts("error: sign-in through the simulator failed");
    return 1;
  }
  if (!eventually([] { return push::MQTT_CLIENT.get() && push::MQTT_CLIENT.get()->connected(); },
                  20s)) {
    std::puts("error: the client did not connect");
    return 1;
  }
  auto* mqtt = push::MQTT_CLIENT.get();
  const std::string client_suback =
      "Sending SUBACK to " + std::string(push::CLIENT_ID_PREFIX) + info->device_id;
  const std::string sub_suback = "Sending SUBACK to " + SUB_ID;

  services::Services overrides;
  overrides.api = &client;
  auto services = services::make_services(overrides);
  runtime::Runtime rt;
  auto trigger =
      tasks::EventReconnect::create(rt.executor(), tasks::event_reconnect_seams(services));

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
        20s);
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
  mqtt->disconnect();
  std::error_code ec;
  fs::remove_all(folder, ec);

  double c = median(client_ms), s = median(sub_ms);
  std::printf("rounds: %d\n", ROUNDS);
  std::printf("client_resubscribed_ms: %.1f\n", c);
  std::printf("mosquitto_sub_resubscribed_ms: %.1f\n", s);
  std::printf("ratio: %.2f\n", s > 0 ? c / s : 0.0);
  return 0;
}
