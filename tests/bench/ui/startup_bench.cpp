// (c) Start-up of the window under Xvfb: time from process start to the first painted frame of
// the client, against a bare WebKit window loading a static page of the same size (the client's
// own first document), and the client's resident memory at rest with the window shown and hidden:
// hidden 90 s after the close button (past the web view's release time), then the time from the
// tray's "open the main window" to the first paint of the page again. The tray is driven over a
// private D-Bus bus where the benchmark plays the panel. Both windows start on a private session
// bus of the benchmark's own, as on a desktop: without one the client's tray would start a bus
// through X11 autolaunch and the two would not run in the same surroundings. Runs after the
// framework figures; its last line is `ratio: X` (client / reference first paint).
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <thread>

#include "assets.hpp"
#include "framework_bench.hpp"
#include "support/linux/private_bus.hpp"
#include "support/linux/proc_memory.hpp"
#include "support/linux/processes.hpp"
#include "support/linux/tray_watcher.hpp"
#include "support/temp_folder.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kRuns = 7;
constexpr auto kHiddenFor = 90s;
const std::string OPEN_WINDOW = "開啟主視窗";

// The map state of the client's main window ("IsViewable", "IsUnMapped"), or empty.
std::string window_state(const std::string& display) {
  auto w = test_support::main_window(display);
  return w ? w->map_state : std::string();
}

fs::path bench_dir() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  buf[n > 0 ? n : 0] = '\0';
  return fs::path(buf).parent_path();
}

struct Scratch {
  Scratch() {
    fs::create_directories(dir / "config");
    fs::create_directories(dir / "tmp");
  }
  test_support::TempFolder folder;
  fs::path dir = folder.path();
};

// Each run gets fresh folders (a first start, with the web view's storage still empty) and a
// closed loopback port as the service, so nothing leaves the machine.
std::map<std::string, std::string> run_env(const std::string& display, const Scratch& s, int port) {
  return {{"DISPLAY", display},
          {"HOME", s.dir.string()},
          {"XDG_CONFIG_HOME", (s.dir / "config").string()},
          {"XDG_DATA_HOME", (s.dir / "data").string()},
          {"XDG_CACHE_HOME", (s.dir / "cache").string()},
          {"TMPDIR", (s.dir / "tmp").string()},
          {"KORVANE_INSTANCE_PORT", std::to_string(port)},
          {"KORVANE_API_BASE_URL", "http://127.0.0.1:9"},
          {"KORVANE_EXTERNAL_IP_URLS", "http://127.0.0.1:9/ip"},
          {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
          {"NO_AT_BRIDGE", "1"},
          {"KORVANE_REPORT_PROGRESS", "1"}};
}

// The document the client shows first, as its browser host serves it.
std::string client_document(const std::string& client, const std::string& display) {
  Scratch s;
  test_support::ChildProcess p({client, "--serve-ui=0"},
                               run_env(display, s, test_support::free_port()));
  auto line = p.wait_for_prefix("UI: ");
  if (!line) return {};
  std::string url = line->substr(4);  // http://127.0.0.1:PORT/?token=...
  auto host_end = url.find('/', 7);
  auto colon = url.rfind(':', host_end);
  int port = std::stoi(url.substr(colon + 1, host_end - colon - 1));
  httplib::Client http("127.0.0.1", port);
  auto reply = http.Get(url.substr(host_end));
  return reply && reply->status == 200 ? reply->body : std::string();
}

// Milliseconds from starting `argv` to its "first-paint" line; negative when it never painted.
double time_to_first_paint(const std::vector<std::string>& argv, const std::string& display,
                           const std::string& bus, const std::string& name, int port) {
  Scratch s;
  auto env = run_env(display, s, port);
  env["DBUS_SESSION_BUS_ADDRESS"] = bus;
  auto start = Clock::now();
  test_support::ChildProcess p(argv, env);
  if (!p.wait_for_line("first-paint")) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The reference shows the same page as the client, images included: every "/assets/NAME" the
// document loads becomes "assets/NAME", a file beside the page (the reference's base is the
// page's folder). Without it the reference's images fail at once while the client's load.
size_t place_page_assets(std::string& document, const fs::path& dir) {
  size_t placed = 0;
  for (const std::string_view attr : {"src=\"/assets/", "href=\"/assets/"}) {
    for (size_t at = document.find(attr); at != std::string::npos; at = document.find(attr, at)) {
      const size_t name_at = at + attr.size();
      const size_t end = document.find('"', name_at);
      if (end == std::string::npos) break;
      const std::string name = document.substr(name_at, end - name_at);
      const auto bytes = assets::get(name);
      if (!bytes.empty()) {
        fs::create_directories((dir / "assets" / name).parent_path());
        std::ofstream(dir / "assets" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        ++placed;
      }
      document.erase(name_at - std::string_view("/assets/").size(), 1);  // the leading '/'
      at = end;
    }
  }
  return placed;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

int run_startup_bench() {
  test_support::Xvfb x;
  if (x.display().empty()) {
    std::puts("error: Xvfb did not start");
    return 1;
  }
  const std::string client = KORVANE_CLIENT_BIN;
  const std::string reference = (bench_dir() / "bench_ui_reference").string();
  if (!fs::exists(client) || !fs::exists(reference)) {
    std::printf("error: build korvane-client and bench_ui_reference first (%s, %s)\n",
                client.c_str(), reference.c_str());
    return 1;
  }

  std::string document = client_document(client, x.display());
  if (document.empty()) {
    std::puts("error: could not read the client's document");
    return 1;
  }
  Scratch page_dir;
  const fs::path page = page_dir.dir / "page.html";
  const size_t images = place_page_assets(document, page_dir.dir);
  std::ofstream(page, std::ios::binary) << document;
  std::printf("startup_page_bytes: %zu\n", document.size());
  std::printf("startup_page_assets: %zu\n", images);

  Scratch bus_dir;
  test_support::PrivateBus session_bus(bus_dir.dir);
  if (!session_bus.started()) {
    std::puts("error: dbus-daemon did not start");
    return 1;
  }
  // Alternate the two so that both see the same machine state.
  std::vector<double> client_ms, reference_ms;
  for (int i = 0; i < kRuns; ++i) {
    double c = time_to_first_paint({client}, x.display(), session_bus.address(), "client",
                                   test_support::free_port());
    double r = time_to_first_paint({reference, page.string()}, x.display(), session_bus.address(),
                                   "reference", test_support::free_port());
    if (c < 0 || r < 0) {
      std::puts("error: a window never painted");
      return 1;
    }
    client_ms.push_back(c);
    reference_ms.push_back(r);
  }
  double c = median(client_ms), r = median(reference_ms);
  std::printf("startup_runs: %d\n", kRuns);
  std::printf("client_first_paint_ms: %.1f\n", c);
  std::printf("reference_first_paint_ms: %.1f\n", r);

  // Memory at rest: shown, then closed to the tray with the close button.
  {
    Scratch s;
    test_support::PrivateBus bus(s.dir);
    test_support::Watcher panel(bus.address());
    auto env = run_env(x.display(), s, test_support::free_port());
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.address();
    test_support::ChildProcess p({client}, env);
    if (p.wait_for_line("first-paint")) {
      std::this_thread::sleep_for(3s);
      std::printf("client_rss_shown_kib: %ld\n", test_support::resident_memory(p.pid()).rss);
      std::printf("client_rss_shown_with_web_processes_kib: %ld\n",
                  test_support::resident_memory_with_descendants(p.pid()).rss);
      test_support::run_tool({"xdotool", "mousemove", "--sync", "1177", "23", "click", "1"},
                             x.display());
      for (int i = 0; i < 100 && window_state(x.display()) != "IsUnMapped"; ++i) {
        std::this_thread::sleep_for(100ms);
      }
      long shown_total = test_support::resident_memory_with_descendants(p.pid()).rss;
      std::this_thread::sleep_for(kHiddenFor);
      std::printf("window_state_after_close: %s\n", window_state(x.display()).c_str());
      long hidden_total = test_support::resident_memory_with_descendants(p.pid()).rss;
      std::printf("hidden_for_s: %ld\n", long(kHiddenFor.count()));
      std::printf("client_rss_hidden_kib: %ld\n", test_support::resident_memory(p.pid()).rss);
      std::printf("client_rss_hidden_with_web_processes_kib: %ld\n", hidden_total);
      std::printf("hidden_over_shown_total: %.2f\n",
                  shown_total > 0 ? double(hidden_total) / double(shown_total) : 0.0);

      // Shown again from the tray: time until the page is painted.
      panel.pump([&] { return panel.item.has_value(); }, 30s);
      double show_ms = -1;
      if (panel.item) {
        GVariant* menu = g_dbus_connection_call_sync(
            panel.bus(), panel.item->first.c_str(), panel.item->second.c_str(),
            "org.freedesktop.DBus.Properties", "Get",
            g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), G_VARIANT_TYPE("(v)"),
            G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr);
        std::string menu_path;
        if (menu != nullptr) {
          GVariant* boxed = nullptr;
          g_variant_get(menu, "(v)", &boxed);
          menu_path = g_variant_get_string(boxed, nullptr);
          g_variant_unref(boxed);
          g_variant_unref(menu);
        }
        GVariant* layout =
            menu_path.empty() ? nullptr
                              : g_dbus_connection_call_sync(
                                    panel.bus(), panel.item->first.c_str(), menu_path.c_str(),
                                    "com.canonical.dbusmenu", "GetLayout",
                                    g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
                                    G_VARIANT_TYPE("(u(ia{sv}av))"), G_DBUS_CALL_FLAGS_NONE, 10000,
                                    nullptr, nullptr);
        int open = -1;
        if (layout != nullptr) {
          GVariant* root = g_variant_get_child_value(layout, 1);
          open = test_support::find_entry(root, OPEN_WINDOW);
          g_variant_unref(root);
          g_variant_unref(layout);
        }
        if (open >= 0) {
          auto start = Clock::now();
          g_dbus_connection_call(
              panel.bus(), panel.item->first.c_str(), menu_path.c_str(), "com.canonical.dbusmenu",
              "Event", g_variant_new("(isvu)", open, "clicked", g_variant_new_int32(0), 0u),
              nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
          g_dbus_connection_flush_sync(panel.bus(), nullptr, nullptr);
          if (p.wait_for_count("first-paint", 2, 30s))
            show_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        }
      }
      std::printf("show_to_first_paint_ms: %.1f\n", show_ms);
      std::printf("show_to_paint_over_reference_first_paint: %.2f\n",
                  show_ms > 0 && r > 0 ? show_ms / r : 0.0);
    }
  }
  // The bare window's memory, for scale.
  {
    Scratch s;
    test_support::ChildProcess p({reference, page.string()},
                                 run_env(x.display(), s, test_support::free_port()));
    if (p.wait_for_line("first-paint")) {
      std::this_thread::sleep_for(3s);
      std::printf("reference_rss_shown_kib: %ld\n", test_support::resident_memory(p.pid()).rss);
      std::printf("reference_rss_shown_with_web_processes_kib: %ld\n",
                  test_support::resident_memory_with_descendants(p.pid()).rss);
    }
  }
  std::printf("ratio: %.2f\n", r > 0 ? c / r : 0.0);
  std::fflush(stdout);
  return 0;
}

}  // namespace

// `--framework` runs the framework figures alone (for a profiler: no window processes).
int main(int argc, char** argv) {
  bench_ui::run_framework_benches();
  if (argc > 1 && std::string_view(argv[1]) == "--framework") return 0;
  return run_startup_bench();
}
