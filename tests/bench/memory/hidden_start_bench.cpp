// Memory of the client started hidden, the login item's way (most days its window is never
// opened): its own resident memory as RSS, PSS and USS (private clean + private dirty, from
// /proc/PID/smaps_rollup) once start-up has settled, and how many web processes run then. For
// scale, the same client shown (with its web processes), and after its window was closed and the
// web view released. Under Xvfb, with a private session bus where the benchmark plays the
// desktop's panel, against a closed loopback port as the service. The last line is the goal's
// figure: `hidden_client_uss_mib`.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "support/linux/private_bus.hpp"
#include "support/linux/proc_memory.hpp"
#include "support/linux/processes.hpp"
#include "support/linux/tray_watcher.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Start-up work (the tray, the signed-out pages, the first checks) is done well within this.
constexpr auto kSettle = 15s;

struct Run {
  Run(const std::string& display, std::map<std::string, std::string> extra = {}) : bus(dir) {
    fs::create_directories(dir / "tmp");
    env = {{"DISPLAY", display},
           {"HOME", dir.string()},
           {"XDG_CONFIG_HOME", (dir / "config").string()},
           {"XDG_DATA_HOME", (dir / "data").string()},
           {"XDG_CACHE_HOME", (dir / "cache").string()},
           {"TMPDIR", (dir / "tmp").string()},
           {"KORVANE_INSTANCE_PORT", std::to_string(test_support::free_port())},
           {"KORVANE_API_BASE_URL", "http://127.0.0.1:9"},
           {"KORVANE_EXTERNAL_IP_URLS", "http://127.0.0.1:9/ip"},
           {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
           {"NO_AT_BRIDGE", "1"},
           {"KORVANE_REPORT_PROGRESS", "1"},
           {"DBUS_SESSION_BUS_ADDRESS", bus.address()}};
    for (auto& [k, v] : extra) env[k] = v;
  }
  test_support::TempFolder folder;
  fs::path dir = folder.path();
  test_support::PrivateBus bus;
  std::map<std::string, std::string> env;
};

void print(const char* what, const test_support::ResidentMemory& m) {
  std::printf("%s_rss_kib: %ld\n%s_pss_kib: %ld\n%s_uss_kib: %ld\n", what, m.rss, what, m.pss, what,
              m.uss);
}

}  // namespace

int main() {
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

  // Shown, then closed to the tray: the web view goes after its release time.
  {
    Run r(x.display(), {{"KORVANE_WEBVIEW_RELEASE_SECONDS", "2"}});
    test_support::Watcher panel(r.bus.address());
    test_support::ChildProcess p(test_support::client_argv({}), r.env);
    if (!p.wait_for_line("first-paint")) {
      std::puts("error: the window never painted");
      return 1;
    }
    std::this_thread::sleep_for(3s);
    print("shown_client", test_support::resident_memory(p.pid()));
    print("shown_with_web_processes", test_support::resident_memory_with_descendants(p.pid()));
    test_support::run_tool({"xdotool", "mousemove", "--sync", "1177", "23", "click", "1"},
                           x.display());
    if (p.wait_for_line("view-released", 30s)) {
      std::this_thread::sleep_for(3s);
      std::printf("released_web_processes: %zu\n", test_support::descendants(p.pid()).size());
      print("released_client", test_support::resident_memory(p.pid()));
    }
  }

  // Started hidden.
  Run r(x.display());
  test_support::Watcher panel(r.bus.address());
  test_support::ChildProcess p(test_support::client_argv({"--hidden"}), r.env);
  if (!panel.pump([&] { return panel.item.has_value(); }, 60s)) {
    std::puts("error: the tray never registered");
    return 1;
  }
  std::this_thread::sleep_for(kSettle);
  const auto hidden = test_support::resident_memory(p.pid());
  std::printf("hidden_for_s: %ld\n", long(kSettle.count()));
  std::printf("hidden_web_processes: %zu\n", test_support::descendants(p.pid()).size());
  print("hidden_client", hidden);
  // Where it goes: the largest mappings (mostly the pages of shared libraries that this process
  // alone has touched or relocated).
  auto by_mapping = test_support::private_kib_by_mapping(p.pid());
  for (std::size_t i = 0; i < by_mapping.size() && i < 16; ++i)
    std::printf("hidden_uss_kib[%s]: %ld\n", by_mapping[i].first.c_str(), by_mapping[i].second);
  std::printf("hidden_client_uss_mib: %.1f\n", double(hidden.uss) / 1024.0);
  std::fflush(stdout);
  return 0;
}
