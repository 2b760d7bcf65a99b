// Push flood: against the simulator's broker, 1,000 CollectHardware and 1,000 Notification
// messages within one second reach a signed-in client whose inventory runs the recorded macOS
// tools with their usual delays. Prints processes started, peak thread count, peak resident
// memory, reports received by the simulator, notifications delivered and dropped, whether a
// heartbeat command one second after the flood is answered within two seconds, and last
// ratio: processes started by the flood over the processes of one full collection.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "api/client.hpp"
#include "inventory/collector.hpp"
#include "inventory/platform_choice.hpp"
#include "process_sampler.hpp"
#include "push/client.hpp"
#include "push/notification_queue.hpp"
#include "push/notification_state.hpp"
#include "runtime/runtime.hpp"
#include "runtime/spawn.hpp"
#include "services/services.hpp"
#include "services/software.hpp"
#include "support/client_deps.hpp"
#include "support/linux/devservice.hpp"
#include "support/linux/mosquitto.hpp"
#include "support/temp_folder.hpp"
#include "tasks/push_listener.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int FLOOD = 1000;

size_t count_lines(const fs::path& p) {
  std::ifstream in(p);
  size_t n = 0;
  std::string line;
  while (std::getline(in, line)) ++n;
  return n;
}

}  // namespace

int main() {
  test_support::TempFolder temp;
  const fs::path& folder = temp.path();
  const fs::path tools_log = folder / "tools.log";
  const fs::path tools = fs::path(KORVANE_FIXTURES_DIR) / "macos-tools";
  ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  ::setenv("PATH", (tools.string() + ":/usr/sbin:/usr/bin:/sbin:/bin").c_str(), 1);
  ::setenv("KORVANE_FAKE_TOOLS_LOG", tools_log.c_str(), 1);
  // The recorded macOS tools (with their usual delays) are what the collections start.
  ::setenv("KORVANE_INVENTORY_PLATFORM", "macos", 1);
  // Usual delays of the real tools on a Mac.
  ::setenv("KORVANE_FAKE_DELAY_SYSTEM_PROFILER", "0.4", 1);
  ::setenv("KORVANE_FAKE_DELAY_DISKUTIL", "0.05", 1);
  ::setenv("KORVANE_FAKE_DELAY_IOREG", "0.05", 1);
  ::setenv("KORVANE_FAKE_DELAY_NETWORKSETUP", "0.1", 1);
  ::setenv("KORVANE_FAKE_DELAY_SYSCTL", "0.01", 1);

  test_support::DevService svc;
  ::setenv("KORVANE_EXTERNAL_IP_URLS", (svc.base_url() + "/ip").c_str(), 1);
  svc.set_reply("GET", "/ip", 200, "203.0.113.9", "text/plain");

  // One full collection, for the yardstick.
  auto collector = inventory::make_collector(inventory::inventory_platform());
  (void)collector->collect(true);
  const size_t per_collection = count_lines(tools_log);
  fs::remove(tools_log);

  auto store = std::make_shared<api::SessionManager>(folder / "session.json");
  auto seams = test_support::offline_client_deps();
  seams.mqtt_created = [] { return true; };
  api::ApiClient client(api::ApiClient::Options{svc.base_url(), store, seams});
  auto login = runtime::block_on(client.login("demo", "demo", false));
  auto info = store->get_mqtt_info();
  if (!login || !login->success || !info) {
    std::fprintf(stderr, "sign-in failed\n");
    return 1;
  }
  push::LazyMqttClient push_client;
  push::MqttClient& mqtt = push_client.get_or_init();
  if (!runtime::block_on(mqtt.connect(info->host, info->port, info->device_id, info->token))) {
    std::fprintf(stderr, "push connection failed\n");
    return 1;
  }

  runtime::Runtime rt;
  push::LazyEventChannel events;
  push::SystemNotifier notifier;
  services::Services services;
  services.api = &client;
  services.mqtt = &push_client;
  services.events = &events;
  services.now = services::local_now;
  services.sleep = [](std::chrono::steady_clock::duration d) { return runtime::sleep_for(d); };
  services.collect_system_info = [&collector] { return collector->collect(true); };
  // The real collection and cache, as the client's own record has them.
  services.software = services::software_of(*collector);
  // As the offline client's hook: the bench's connection is never replaced.
  services.reconnect_push = []() -> runtime::Task<void> { co_return; };
  services.notify = [&notifier](const std::string& t, const std::string& b) {
    notifier.show(t, b);
  };
  runtime::spawn(rt.executor(), tasks::run_push_listener(services, {.poll = 50ms}),
                 "push listener");

  std::atomic<bool> sampling{true};
  bench::ProcessSample peak;
  std::thread sampler([&] {
    while (sampling) {
      auto s = bench::sample_process();
      peak.threads = std::max(peak.threads, s.threads);
      peak.peak_rss_kb = std::max(peak.peak_rss_kb, s.peak_rss_kb);
      std::this_thread::sleep_for(10ms);
    }
  });

  auto broker = svc.admin_get("/admin/mqtt/broker");
  const std::string topic = "device/" + info->device_id + "/push";
  fs::path lines = folder / "flood.txt";
  {
    std::ofstream out(lines);
    for (int i = 0; i < FLOOD; ++i) {
      out << R"({"type":"CollectHardware","payload":{"cpu_id":"x","timestamp":"t"}})"
          << "\n";
      out << R"({"type":"Notification","payload":{"title":"t)" << i << R"(","message":"m"}})"
          << "\n";
    }
  }
  std::this_thread::sleep_for(300ms);  // the listener takes its receiver
  auto t0 = Clock::now();
  int rc = test_support::run_program(
      {"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.at("port").get<int>()), "-u",
       broker.at("user").get<std::string>(), "-P", broker.at("password").get<std::string>(), "-q",
       "1", "-t", topic, "-l"},
      nullptr, &lines);
  double publish_s = std::chrono::duration<double>(Clock::now() - t0).count();
  if (rc != 0) {
    std::fprintf(stderr, "mosquitto_pub failed\n");
    return 1;
  }

  // A heartbeat command one second after the flood must be answered within two seconds.
  std::this_thread::sleep_for(1s);
  size_t heartbeats_before = svc.admin_get("/admin/reports")["heartbeats"].size();
  svc.admin_post(
      "/admin/mqtt/publish",
      {{"device_id", info->device_id},
       {"payload",
        {{"type", "RequestHeartbeat"}, {"payload", {{"cpu_id", "x"}, {"timestamp", "t"}}}}}});
  auto hb_start = Clock::now();
  bool heartbeat_answered = false;
  while (Clock::now() - hb_start < 2s) {
    if (svc.admin_get("/admin/reports")["heartbeats"].size() > heartbeats_before) {
      heartbeat_answered = true;
      break;
    }
    std::this_thread::sleep_for(20ms);
  }

  // Let the reports in flight land.
  size_t reports = 0;
  for (int i = 0; i < 100; ++i) {
    size_t now = svc.admin_get("/admin/reports")["hardware_reports"].size();
    if (now == reports && i > 10) break;
    reports = now;
    std::this_thread::sleep_for(100ms);
  }
  sampling = false;
  sampler.join();
  auto stats = notifier.stats();
  size_t processes = count_lines(tools_log);

  std::printf("publish_seconds: %.3f\n", publish_s);
  std::printf("processes_started: %zu\n", processes);
  std::printf("processes_per_collection: %zu\n", per_collection);
  std::printf("peak_threads: %ld\n", peak.threads);
  std::printf("peak_rss_mb: %.1f\n", peak.peak_rss_kb / 1024.0);
  std::printf("hardware_reports_received: %zu\n", reports);
  std::printf("notifications_delivered: %llu\n", static_cast<unsigned long long>(stats.delivered));
  std::printf("notifications_dropped: %llu\n", static_cast<unsigned long long>(stats.dropped));
  std::printf("heartbeat_answered: %s\n", heartbeat_answered ? "yes" : "no");
  std::printf("ratio: %.2f\n",
              per_collection == 0 ? 0.0 : static_cast<double>(processes) / per_collection);
  rt.stop();
  mqtt.disconnect();
  return heartbeat_answered ? 0 : 1;
}
