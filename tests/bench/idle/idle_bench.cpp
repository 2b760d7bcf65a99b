// What a window left open costs while nothing happens: the client's GTK window under Xvfb (where
// WebKit paints in software), signed in against the service simulator, on each page in its
// resting state (the update page with a version found, the dashboard with that version's
// mandatory badge, the notification centre with unread entries, the software list with a list,
// the toolbox, the device information). On each page, once it has settled, the CPU time of the
// client and every process below it (its web processes) over a measured window, as a percentage
// of one core: `idle_cpu_percent[PAGE]: X`, and last the largest, `idle_cpu_percent_max: X`.
//
// The pages are opened with the pointer (xdotool) at the sidebar's places in the 1200 × 800
// window, which sits at the screen's origin (no window manager). Everything stays on loopback.
// KORVANE_SHOTS_DIR, when set, receives a picture of each page as it was measured.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/linux/devservice.hpp"
#include "support/linux/mosquitto.hpp"
#include "support/linux/private_bus.hpp"
#include "support/linux/proc_memory.hpp"
#include "support/linux/processes.hpp"
#include "support/linux/signed_in_client.hpp"
#include "support/temp_folder.hpp"
#include "support/waiting.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kSettle = 7s;    // entrance animations and pulses are over well before
constexpr auto kMeasure = 10s;  // the window the CPU time is taken over

// Centres of the sidebar entries and of the update page's check button in the window.
struct Point {
  int x;
  int y;
};
const std::map<std::string, Point> kNav = {
    {"dashboard", {128, 173}}, {"update", {128, 229}},  {"notifications", {128, 285}},
    {"software", {128, 341}},  {"toolbox", {128, 397}}, {"device_info", {128, 453}},
};
constexpr Point kUpdateCheck{403, 402};

// User plus system CPU time of `pid`, in clock ticks; 0 when it has gone.
long long cpu_ticks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 2));
  std::vector<std::string> f;
  for (std::string s; fields >> s;) f.push_back(s);
  // After the name: state is field 3, utime field 14, stime field 15.
  if (f.size() < 13) return 0;
  return std::stoll(f[11]) + std::stoll(f[12]);
}

// The client and every process below it, each with its CPU time so far.
std::map<pid_t, long long> tree_ticks(pid_t client) {
  std::map<pid_t, long long> out{{client, cpu_ticks(client)}};
  for (pid_t p : test_support::descendants(client)) out[p] = cpu_ticks(p);
  return out;
}

// CPU time the tree used over `window`, as a percentage of one core. A process that started
// meanwhile counts from zero; one that ended is left out (its last share is not readable).
double idle_cpu_percent(pid_t client, std::chrono::seconds window) {
  const auto before = tree_ticks(client);
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(window);
  const auto after = tree_ticks(client);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  long long used = 0;
  for (const auto& [pid, ticks] : after) {
    auto it = before.find(pid);
    used += ticks - (it == before.end() ? 0 : it->second);
  }
  return 100.0 * double(used) / double(::sysconf(_SC_CLK_TCK)) / seconds;
}

void click(const std::string& display, Point p) {
  test_support::run_tool(
      {"xdotool", "mousemove", "--sync", std::to_string(p.x), std::to_string(p.y), "click", "1"},
      display);
}

size_t request_count(test_support::DevService& service, const std::string& path) {
  return service.requests(path).size();
}

// Clicks at `p` until the simulator has seen one more request for `path` than before (the page
// asks on arrival); false when it never does.
bool click_until_request(const std::string& display, test_support::DevService& service, Point p,
                         const std::string& path) {
  const size_t before = request_count(service, path);
  return test_support::eventually(
      [&] {
        click(display, p);
        return test_support::eventually([&] { return request_count(service, path) > before; }, 3s);
      },
      30s);
}

void seed_software_list(const fs::path& config) {
  std::string rows;
  for (int i = 0; i < 40; ++i) {
    if (i) rows += ",";
    rows += "{\"name\":\"Application " + std::to_string(i) + "\",\"version\":\"2." +
            std::to_string(i) + ".0\",\"publisher\":\"Publisher\"}";
  }
  fs::create_directories(config / "korvane_client");
  std::ofstream(config / "korvane_client" / "software_list.json")
      << "{\"collected_at\":\"2026-12-16T09:00:00+08:00\",\"os_type\":\"linux\",\"software\":["
      << rows << "],\"total_count\":40}";
}

int run() {
  test_support::Xvfb x;
  if (x.display().empty()) {
    std::puts("error: Xvfb did not start");
    return 1;
  }
  const std::string client = KORVANE_CLIENT_BIN;
  if (!fs::exists(client)) {
    std::printf("error: build korvane-client first (%s)\n", client.c_str());
    return 1;
  }
  test_support::TempFolder folder;
  const fs::path dir = folder.path();
  fs::create_directories(dir / "tmp");
  test_support::PrivateBus bus(dir);
  if (!bus.started()) {
    std::puts("error: dbus-daemon did not start");
    return 1;
  }
  auto broker = test_support::Mosquitto::start();
  if (!broker) {
    std::puts("error: mosquitto did not start");
    return 1;
  }
  test_support::DevService service;
  service.set_reply("GET", "/whatismyip", 200, "198.51.100.23", "text/plain");
  auto signed_in = test_support::sign_in_for_client(service, *broker, dir / "config");
  if (!signed_in) {
    std::printf("error: %s\n", signed_in.error().c_str());
    return 1;
  }
  seed_software_list(dir / "config");
  for (int i = 0; i < 3; ++i) {
    service.admin_post("/admin/notifications", {{"title", "Notice " + std::to_string(i)},
                                                {"content", "Line one\nLine two"},
                                                {"notification_type", "system"},
                                                {"is_read", false}});
  }

  const std::map<std::string, std::string> env = {
      {"DISPLAY", x.display()},
      {"HOME", dir.string()},
      {"XDG_CONFIG_HOME", (dir / "config").string()},
      {"XDG_DATA_HOME", (dir / "data").string()},
      {"XDG_CACHE_HOME", (dir / "cache").string()},
      {"XDG_STATE_HOME", (dir / "state").string()},
      {"TMPDIR", (dir / "tmp").string()},
      {"KORVANE_INSTANCE_PORT", std::to_string(test_support::free_port())},
      {"KORVANE_API_BASE_URL", service.base_url()},
      {"KORVANE_EXTERNAL_IP_URLS", service.base_url() + "/whatismyip"},
      {"DBUS_SESSION_BUS_ADDRESS", bus.address()},
      {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
      {"NO_AT_BRIDGE", "1"},
      {"KORVANE_REPORT_PROGRESS", "1"}};
  test_support::ChildProcess p({client}, env, dir / "client.err");
  if (!p.wait_for_line("first-paint")) {
    std::puts("error: the window never painted");
    return 1;
  }
  // Both of the start's version checks (the dashboard's and the automatic update's) have asked
  // before a newer version is offered: the automatic update would install it.
  const std::string version = "/api/client/version";
  if (!test_support::eventually([&] { return request_count(service, version) >= 2; }, 60s)) {
    std::puts("error: the start's version checks never came");
    return 1;
  }
  const auto offered = service.admin_post(
      "/admin/update/record", {{"latest_version", "0.8.0"}, {"minimum_version", "0.8.0"}});
  const std::string package_path =
      offered.at("package").at("url").get<std::string>().substr(service.base_url().size());

  // Each page: how it is reached (true once it is there).
  const std::vector<std::pair<std::string, std::function<bool()>>> pages = {
      {"update",
       [&] {
         click(x.display(), kNav.at("update"));
         return click_until_request(x.display(), service, kUpdateCheck, version);
       }},
      {"dashboard",
       [&] { return click_until_request(x.display(), service, kNav.at("dashboard"), version); }},
      {"notifications",
       [&] {
         return click_until_request(x.display(), service, kNav.at("notifications"),
                                    "/api/notifications");
       }},
      {"software",
       [&] {
         click(x.display(), kNav.at("software"));
         return true;
       }},
      {"toolbox",
       [&] {
         click(x.display(), kNav.at("toolbox"));
         return true;
       }},
      {"device_info",
       [&] {
         return click_until_request(x.display(), service, kNav.at("device_info"),
                                    "/api/customer/contract-status");
       }},
  };
  // KORVANE_SHOTS_DIR: a picture of each page as measured, for a human eye.
  const char* shots = std::getenv("KORVANE_SHOTS_DIR");
  double max = 0;
  for (const auto& [name, reach] : pages) {
    if (!reach()) {
      std::printf("error: the %s page never came\n", name.c_str());
      return 1;
    }
    std::this_thread::sleep_for(kSettle);
    if (shots) {
      test_support::run_tool(
          {"import", "-window", "root", (fs::path(shots) / ("idle-" + name + ".png")).string()},
          x.display());
    }
    const double percent = idle_cpu_percent(p.pid(), kMeasure);
    max = std::max(max, percent);
    std::printf("idle_cpu_percent[%s]: %.2f\n", name.c_str(), percent);
    std::fflush(stdout);
  }
  std::printf("idle_web_processes: %zu\n", test_support::descendants(p.pid()).size());
  if (request_count(service, package_path) != 0) {
    std::puts("error: the automatic update downloaded the offered version: figures not idle");
    return 1;
  }
  std::printf("idle_settle_s: %ld\nidle_measure_s: %ld\n", long(kSettle.count()),
              long(kMeasure.count()));
  std::printf("idle_cpu_percent_max: %.2f\n", max);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main() {
  try {
    return run();
  } catch (const std::exception& e) {
    std::printf("error: %s\n", e.what());
    return 1;
  }
}
