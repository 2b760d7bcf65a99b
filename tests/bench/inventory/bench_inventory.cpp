// A full collection against the recorded macOS tools with known delays (system_profiler 200 ms,
// diskutil 20 ms, every other tool 10 ms; three volumes listed) and a loopback what-is-my-IP
// service. Prints the wall time, the sum of the tool delays, their ratio, the processes started
// and how many identical runs were repeated; the last line is the wall time over the slowest
// single source run alone, measured in the same rounds (its delay plus its own process starts).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <thread>

#include <httplib.h>

#include "inventory/command_runner.hpp"
#include "inventory/mac_tools/tool_collector.hpp"
#include "support/fake_tools.hpp"

namespace {

using namespace inventory;
using inventory::mac_tools::collect_from;
using test_support::ScopedEnv;
using test_support::TempFolder;

constexpr uint64_t GIB = 1024ull * 1024 * 1024;

const std::map<std::string, double> DELAY_MS = {
    {"system_profiler", 200}, {"diskutil", 20}, {"sysctl", 10},   {"ioreg", 10},
    {"networksetup", 10},     {"route", 10},    {"ipconfig", 10}, {"defaults", 10},
};

FixedProbe macbook() {
  FixedProbe p;
  p.brands.assign(8, "Apple M2");
  p.memory = 16 * GIB;
  p.name = "Darwin";
  p.version = "14.2.1";
  p.mounted = {
      {"Macintosh HD", "/", "apfs", 494384795648, 301822738432},
      {"Preboot", "/System/Volumes/Preboot", "apfs", 494384795648, 301822738432},
      {"VM", "/System/Volumes/VM", "apfs", 494384795648, 301822738432},
      {"Data", "/System/Volumes/Data", "apfs", 494384795648, 301822738432},
      {"BACKUP", "/Volumes/BACKUP", "exfat", 1000068874240, 612452847616},
  };
  return p;
}

std::vector<std::string> split_words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::vector<std::string> read_lines(const std::filesystem::path& p) {
  std::vector<std::string> out;
  std::ifstream in(p);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace

int main() {
  TempFolder dir;
  auto log = dir.path() / "runs.log";
  ScopedEnv path("PATH", inventory_test::recorded_tools_dir().string() + ":/usr/bin:/bin");
  ScopedEnv log_env("KORVANE_FAKE_TOOLS_LOG", log.string());
  std::vector<std::unique_ptr<ScopedEnv>> delays;
  for (const auto& [tool, ms] : DELAY_MS) {
    std::string name = "KORVANE_FAKE_DELAY_" + tool;
    std::transform(name.begin(), name.end(), name.begin(), ::toupper);
    delays.push_back(std::make_unique<ScopedEnv>(name, std::to_string(ms / 1000.0)));
  }

  httplib::Server ip_service;
  ip_service.set_keep_alive_max_count(1);
  ip_service.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("203.0.113.7", "text/plain");
  });
  int port = ip_service.bind_to_any_port("127.0.0.1");
  std::thread server([&] { ip_service.listen_after_bind(); });
  ScopedEnv urls("KORVANE_EXTERNAL_IP_URLS", "http://127.0.0.1:" + std::to_string(port) + "/");

  auto probe = macbook();
  collect_from(probe, true);  // warm-up: pool threads, HTTP handle

  // The slowest source is the run with the longest delay, as the collection itself started it.
  std::vector<std::string> slowest_run;
  double slowest = 0;
  for (const auto& line : read_lines(log)) {
    auto words = split_words(line);
    if (words.empty()) continue;
    auto it = DELAY_MS.find(words.front());
    if (it != DELAY_MS.end() && it->second > slowest) {
      slowest = it->second;
      slowest_run = words;
    }
  }

  constexpr int ROUNDS = 7;
  std::vector<double> walls;
  std::vector<double> alone;
  std::vector<std::string> runs;
  bool complete = !slowest_run.empty();
  for (int i = 0; i < ROUNDS && complete; ++i) {
    // The anchor in the same round: the slowest source by itself, through the same runner.
    auto t0 = std::chrono::steady_clock::now();
    std::vector<std::string> args(slowest_run.begin() + 1, slowest_run.end());
    auto out = run_command(slowest_run.front(), args);
    alone.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    complete = complete && out.has_value();

    std::filesystem::remove(log);
    auto start = std::chrono::steady_clock::now();
    auto info = collect_from(probe, true);
    auto wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    walls.push_back(wall.count());
    runs = read_lines(log);
    complete = complete && info.disks.size() == 3 && info.external_ip == "203.0.113.7" &&
               info.graphics_card == "Apple M2";
  }
  ip_service.stop();
  server.join();

  if (!complete) {
    std::fprintf(stderr, "the collection or the slowest source alone failed\n");
    return 1;
  }
  std::sort(walls.begin(), walls.end());
  double wall = median(walls);
  double slowest_alone = median(alone);
  double delay_sum = 0;
  for (const auto& r : runs) {
    auto it = DELAY_MS.find(r.substr(0, r.find(' ')));
    delay_sum += it == DELAY_MS.end() ? 0 : it->second;
  }
  auto sorted = runs;
  std::sort(sorted.begin(), sorted.end());
  size_t distinct = std::unique(sorted.begin(), sorted.end()) - sorted.begin();

  std::printf("rounds: %d\n", ROUNDS);
  std::printf("result_complete: %s\n", complete ? "yes" : "no");
  std::printf("wall_ms_median: %.1f\n", wall);
  std::printf("wall_ms_min: %.1f\n", walls.front());
  std::printf("wall_ms_max: %.1f\n", walls.back());
  std::printf("tool_delay_sum_ms: %.1f\n", delay_sum);
  std::printf("wall_over_delay_sum: %.3f\n", wall / delay_sum);
  std::printf("processes_started: %zu\n", runs.size());
  std::printf("identical_runs_repeated: %zu\n", runs.size() - distinct);
  std::printf("slowest_source_delay_ms: %.1f\n", slowest);
  std::printf("wall_over_slowest_delay: %.3f\n", wall / slowest);
  std::printf("slowest_source: %s\n", slowest_run.front().c_str());
  std::printf("slowest_source_alone_ms_median: %.1f\n", slowest_alone);
  std::printf("ratio: %.3f\n", wall / slowest_alone);
  return 0;
}
