// A fleet reconnecting: 1,000 devices, each with the client's own push client, listener and
// reconnect watchdog and its own broker login, in a few worker processes against one mosquitto
// on loopback. The fleet starts within one second; then (a) the broker restarts, and (b) every
// device goes down at once and starts again within one second, as after a power cut. For each:
// the reconnect attempts per second (every call of a device's reconnect entry) and their peak
// against the ideal spread over one watchdog round (devices / 60 s), and the time until every
// device is subscribed again (the broker's own subscription log). The fleet of (a) started
// within one second itself, so its watchdogs began together; in (b) the attempts are the
// start-up connects, which every client makes as soon as it starts. Memory of the broker and the
// fleet with everyone connected. Beside each per-second peak: the peak of the mean rate over five
// seconds, and (once) the median busiest second of independent devices spread at random over the
// round, the floor that no per-device offset can go below. Last line: `peak_over_ideal: X`, the
// larger of the two peaks over the ideal (goal: at most 1.5, everyone subscribed again within 90
// s).
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fleet_figures.hpp"
#include "fleet_worker.hpp"
#include "push/client.hpp"
#include "support/linux/mosquitto.hpp"
#include "support/linux/proc_memory.hpp"
#include "support/temp_folder.hpp"
#include "support/waiting.hpp"
#include "util/uuid.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr size_t DEVICES = 1000;
constexpr size_t WORKERS = 4;
constexpr auto WATCHDOG_ROUND = 60s;
// Everyone back within 90 s is the goal; waiting longer still gives a figure when it is missed.
constexpr auto SUBSCRIBE_DEADLINE = 180s;

// The broker's subscription log ("<time>: <client id> <qos> <topic>"), read as it grows.
class SubscriptionLog {
 public:
  explicit SubscriptionLog(fs::path file) : file_(std::move(file)) {}
  // From now on: who has subscribed to the broadcast topic (the second of each connection).
  void mark() {
    std::error_code ec;
    offset_ = fs::file_size(file_, ec);
    if (ec) offset_ = 0;
    seen_.clear();
  }
  size_t subscribed() {
    std::ifstream in(file_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset_));
    std::string line;
    while (std::getline(in, line)) {
      if (in.eof()) break;  // a line still being written: read it next time
      offset_ += line.size() + 1;
      auto at = line.find(push::CLIENT_ID_PREFIX);
      if (at == std::string::npos || line.find(" broadcast/#") == std::string::npos) continue;
      seen_.insert(line.substr(at, line.find(' ', at) - at));
    }
    return seen_.size();
  }

 private:
  fs::path file_;
  uintmax_t offset_ = 0;
  std::set<std::string> seen_;
};

struct Worker {
  bench::WorkerOptions options;
  pid_t pid = -1;
};

pid_t spawn_worker(const bench::WorkerOptions& o) {
  std::vector<std::string> args = bench::worker_args(o);
  args.insert(args.begin(), fs::read_symlink("/proc/self/exe").string());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  return ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

void stop_worker(Worker& w) {
  if (w.pid <= 0) return;
  ::kill(w.pid, SIGKILL);  // a power cut: nothing is said to the broker
  int status = 0;
  ::waitpid(w.pid, &status, 0);
  w.pid = -1;
}

bool start_fleet(std::vector<Worker>& workers) {
  for (auto& w : workers) {
    w.pid = spawn_worker(w.options);
    if (w.pid <= 0) return false;
  }
  return true;
}

std::vector<bench::FleetEvent> read_events(const std::vector<Worker>& workers) {
  std::vector<bench::FleetEvent> all;
  for (const auto& w : workers) {
    auto some = bench::read_events(w.options.attempts);
    all.insert(all.end(), some.begin(), some.end());
  }
  return all;
}

// Waits until every device is subscribed again; the seconds it took, or a negative value.
double wait_all_subscribed(SubscriptionLog& subs, Clock::time_point from) {
  bool all = test_support::eventually([&] { return subs.subscribed() >= DEVICES; },
                                      SUBSCRIBE_DEADLINE, 20ms);
  if (!all) return -1;
  return std::chrono::duration<double>(Clock::now() - from).count();
}

void print_case(const char* name, const bench::AttemptProfile& p, double all_subscribed_s,
                double ideal) {
  std::printf("%s_attempts: %zu\n", name, p.total);
  std::printf("%s_startup_connects: %zu\n", name, p.startup);
  std::printf("%s_attempts_per_s: %s\n", name, p.per_second_text().c_str());
  std::printf("%s_peak_attempts_per_s: %zu\n", name, p.peak);
  std::printf("%s_peak_over_ideal: %.2f\n", name, double(p.peak) / ideal);
  std::printf("%s_peak_over_ideal_5s: %.2f\n", name, p.peak_rate_over(5) / ideal);
  std::printf("%s_all_subscribed_s: %.1f\n", name, all_subscribed_s);
}

}  // namespace

int main(int argc, char** argv) {
  bench::WorkerOptions worker;
  if (argc > 1 && std::string(argv[1]) == "--worker") {
    if (!bench::parse_worker_args(argc, argv, worker)) return 2;
    return bench::run_worker(worker);
  }

  // The broker holds a socket per device, and each worker a quarter of them: the workers and
  // the broker inherit this limit.
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < DEVICES + 200) {
    std::printf("error: only %llu open files allowed\n",
                static_cast<unsigned long long>(files.rlim_cur));
    return 1;
  }
  ::setenv("KORVANE_LOG", "error", 1);  // a thousand "connection ended" lines say nothing here

  test_support::TempFolder temp;
  std::vector<bench::FleetDevice> fleet;
  std::map<std::string, std::string> users;
  for (size_t i = 0; i < DEVICES; ++i) {
    bench::FleetDevice d{util::uuid_v4(), util::uuid_v4()};
    users[d.device_id] = d.token;
    fleet.push_back(d);
  }
  bench::write_fleet(temp / "fleet.txt", fleet);

  auto started_broker = Clock::now();
  auto broker =
      test_support::Mosquitto::start({users, {"log_type subscribe", "max_connections -1"}});
  if (!broker) {
    std::puts("error: cannot start mosquitto");
    return 1;
  }
  std::printf("broker_with_%zu_logins_started_s: %.1f\n", DEVICES,
              std::chrono::duration<double>(Clock::now() - started_broker).count());
  SubscriptionLog subs(broker->folder() / "mosquitto.log");

  std::vector<Worker> workers(WORKERS);
  for (size_t i = 0; i < WORKERS; ++i) {
    auto& o = workers[i].options;
    o.devices = temp / "fleet.txt";
    o.first = i * DEVICES / WORKERS;
    o.count = (i + 1) * DEVICES / WORKERS - o.first;
    o.port = broker->port();
    o.attempts = temp / ("attempts-" + std::to_string(i) + ".txt");
    o.folder = temp / ("worker-" + std::to_string(i));
    fs::create_directories(o.folder);
  }
  const double ideal = double(DEVICES) / double(WATCHDOG_ROUND.count());
  std::printf("devices: %zu\nprocesses: %zu\nideal_attempts_per_s: %.1f\n", DEVICES, WORKERS,
              ideal);
  // The floor for devices that each pick their own moment: the busiest second of a uniform
  // spread is above the mean by chance alone.
  std::printf("independent_devices_median_peak_over_ideal: %.2f\n",
              bench::independent_spread_median_peak(DEVICES, int(WATCHDOG_ROUND.count())) / ideal);

  auto fail = [&](const char* what) {
    std::printf("error: %s\n", what);
    for (auto& w : workers) stop_worker(w);
    return 1;
  };
  auto watchdogs_running = [&] {
    return test_support::eventually(
        [&] { return bench::watchdogs_started(read_events(workers)) >= DEVICES; }, 30s, 100ms);
  };

  // The fleet comes up, every device at its own moment within one second.
  subs.mark();
  auto t_start = Clock::now();
  if (!start_fleet(workers)) return fail("cannot start the fleet's processes");
  double start_s = wait_all_subscribed(subs, t_start);
  if (start_s < 0) return fail("the fleet did not subscribe");
  std::printf("start_all_subscribed_s: %.1f\n", start_s);
  // A device's watchdog starts when its listener takes its first messages (within its 2 s
  // poll); only then will a lost connection come back.
  if (!watchdogs_running()) return fail("not every watchdog started");

  test_support::ResidentMemory fleet_memory;
  for (const auto& w : workers) fleet_memory += test_support::resident_memory(w.pid);
  auto broker_memory = test_support::resident_memory(broker->pid());
  std::printf("broker_rss_kib: %ld\nbroker_uss_kib: %ld\n", broker_memory.rss, broker_memory.uss);
  std::printf("fleet_rss_kib: %ld\nfleet_uss_kib: %ld\n", fleet_memory.rss, fleet_memory.uss);
  std::printf("fleet_uss_kib_per_device: %.1f\n", double(fleet_memory.uss) / DEVICES);

  // (a) The broker restarts.
  subs.mark();
  auto t_restart = Clock::now();
  if (!broker->restart()) return fail("mosquitto did not start again");
  double restart_s = wait_all_subscribed(subs, t_restart);
  auto restart = bench::attempt_profile(read_events(workers), t_restart, Clock::now());
  print_case("broker_restart", restart, restart_s, ideal);

  // (b) A power cut: every device gone at once, then all start again within one second.
  for (auto& w : workers) stop_worker(w);
  subs.mark();
  auto t_power = Clock::now();
  if (!start_fleet(workers)) return fail("cannot start the fleet's processes again");
  double power_s = wait_all_subscribed(subs, t_power);
  auto power = bench::attempt_profile(read_events(workers), t_power, Clock::now());
  print_case("power_cut", power, power_s, ideal);

  for (auto& w : workers) stop_worker(w);
  broker->stop();
  double worst_s = (restart_s < 0 || power_s < 0) ? -1 : std::max(restart_s, power_s);
  std::printf("all_subscribed_again_s: %.1f\n", worst_s);
  std::printf("peak_over_ideal: %.2f\n", double(std::max(restart.peak, power.peak)) / ideal);
  return 0;
}
