#include "fleet_worker.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "api/client.hpp"
#include "push/client.hpp"
#include "runtime/runtime.hpp"
#include "runtime/spawn.hpp"
#include "services/services.hpp"
#include "support/client_deps.hpp"
#include "support/linux/devservice.hpp"
#include "tasks/push_listener.hpp"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

class AttemptLog {
 public:
  explicit AttemptLog(const std::filesystem::path& file) : out_(std::fopen(file.c_str(), "a")) {}
  ~AttemptLog() {
    if (out_) std::fclose(out_);
  }
  void note(size_t device, const char* what = "attempt") {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch());
    std::lock_guard lock(m_);
    if (!out_) return;
    std::fprintf(out_, "%lld %zu %s\n", static_cast<long long>(ns.count()), device, what);
    std::fflush(out_);
  }

 private:
  std::mutex m_;
  std::FILE* out_;
};

struct Device {
  size_t index = 0;
  FleetDevice identity;
  push::LazyMqttClient push;
  std::unique_ptr<api::ApiClient> api;
  // The device's push reconnect: `reconnect` below.
  std::function<runtime::Task<void>()> reconnect_push;
  // What the device's tasks are given (`device_services`).
  push::LazyEventChannel events;
  services::Services services;
  bool starting = false;  // the start-up connect is under way (app runtime only)
};

// The reconnect entry as the client's (it verifies the session first, which needs the service;
// the fleet's sessions are valid by definition), counted at the moment it is called.
runtime::Task<void> reconnect(Device* d, unsigned port, AttemptLog* log) {
  log->note(d->index, d->starting ? "startup" : "attempt");
  auto& client = d->push.get_or_init();
  co_await client.connect("127.0.0.1", static_cast<uint16_t>(port), d->identity.device_id,
                          d->identity.token);
}

// What the start-up check does once the session holds: reconnect at once.
runtime::Task<void> start_device(Device* d, std::chrono::milliseconds delay) {
  co_await runtime::sleep_for(delay);
  d->starting = true;
  co_await d->reconnect_push();
  d->starting = false;
}

// The record of one device's listener and watchdog, kept in `d`.
services::Services& device_services(Device* d, AttemptLog* log) {
  services::Services& s = d->services;
  s.api = d->api.get();
  s.mqtt = &d->push;
  s.events = &d->events;
  s.reconnect_push = d->reconnect_push;
  // Only the listener and the watchdog sleep through here, the listener by its poll: any other
  // sleep is the watchdog's, which tells the bench that this device's watchdog runs.
  s.sleep = [d, log, poll = tasks::ListenerTimes{}.poll,
             marked = std::make_shared<bool>(false)](Clock::duration t) {
    if (t != poll && !*marked) {
      *marked = true;
      log->note(d->index, "watchdog");
    }
    return runtime::sleep_for(t);
  };
  s.notify = [](const std::string&, const std::string&) {};
  // The listener's poll and the watchdog's interval keep the client's own values.
  return s;
}

}  // namespace

std::vector<FleetDevice> read_fleet(const std::filesystem::path& file) {
  std::vector<FleetDevice> out;
  std::ifstream in(file);
  FleetDevice d;
  while (in >> d.device_id >> d.token) out.push_back(d);
  return out;
}

void write_fleet(const std::filesystem::path& file, const std::vector<FleetDevice>& devices) {
  std::ofstream out(file);
  for (const auto& d : devices) out << d.device_id << " " << d.token << "\n";
}

std::vector<std::string> worker_args(const WorkerOptions& o) {
  return {"--worker",
          o.devices.string(),
          std::to_string(o.first),
          std::to_string(o.count),
          std::to_string(o.port),
          o.attempts.string(),
          o.folder.string()};
}

bool parse_worker_args(int argc, char** argv, WorkerOptions& o) {
  if (argc != 8 || std::string(argv[1]) != "--worker") return false;
  o.devices = argv[2];
  o.first = std::stoul(argv[3]);
  o.count = std::stoul(argv[4]);
  o.port = static_cast<unsigned>(std::stoul(argv[5]));
  o.attempts = argv[6];
  o.folder = argv[7];
  return true;
}

int run_worker(const WorkerOptions& o) {
  // A bench that dies leaves no worker behind.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  auto fleet = read_fleet(o.devices);
  if (fleet.size() < o.first + o.count) {
    std::fprintf(stderr, "worker: %zu devices listed, %zu asked for\n", fleet.size(),
                 o.first + o.count);
    return 1;
  }
  AttemptLog log(o.attempts);
  runtime::Runtime rt;
  std::vector<std::unique_ptr<Device>> devices;
  // Machines after a power cut come up within the window, each at its own moment.
  std::mt19937 rng(static_cast<unsigned>(o.first * 7919 + ::getpid()));
  std::uniform_int_distribution<int> start_at(0, o.start_window_ms - 1);
  const std::string service = test_support::closed_loopback_url();  // never asked: see reconnect
  for (size_t i = o.first; i < o.first + o.count; ++i) {
    auto d = std::make_unique<Device>();
    d->index = i;
    d->identity = fleet[i];
    auto seams = test_support::offline_client_deps();
    Device* raw = d.get();
    unsigned port = o.port;
    AttemptLog* attempts = &log;
    seams.mqtt_created = [raw] { return raw->push.get() != nullptr; };
    seams.mqtt_disconnect = [raw]() -> runtime::Task<void> {
      if (auto* c = raw->push.get()) c->disconnect();
      co_return;
    };
    raw->reconnect_push = [raw, port, attempts] { return reconnect(raw, port, attempts); };
    seams.reconnect_mqtt = [raw](api::ApiClient&) { return raw->reconnect_push(); };
    auto store = std::make_shared<api::SessionManager>(o.folder / ("session-" + std::to_string(i)));
    d->api = std::make_unique<api::ApiClient>(api::ApiClient::Options{service, store, seams});
    devices.push_back(std::move(d));
  }
  for (auto& d : devices) {
    runtime::spawn(rt.executor(), start_device(d.get(), std::chrono::milliseconds(start_at(rng))),
                   "start-up connect");
    runtime::spawn(rt.executor(), tasks::run_push_listener(device_services(d.get(), &log)),
                   "push listener");
  }
  std::this_thread::sleep_for(std::chrono::seconds(o.lifetime_s));
  // Connection threads may still run: leave without tearing anything down under them.
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace bench
