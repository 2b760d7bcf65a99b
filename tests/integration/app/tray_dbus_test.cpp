// The tray as a desktop meets it: on a private D-Bus session bus this test is the
// StatusNotifier watcher (the panel's side), receives the client's item, reads its menu through
// the menu interface and clicks its entries: "open the main window" shows the hidden window,
// "exit" ends the process with status 0. And the hidden window's web view: released after the
// release time with its web processes, back with the page as it stood when the tray opens it.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/linux/devservice.hpp"
#include "support/linux/private_bus.hpp"
#include "support/linux/processes.hpp"
#include "support/linux/tray_watcher.hpp"
#include "support/waiting.hpp"

namespace {

using test_support::read_all;

using namespace test_support;
using namespace std::chrono_literals;

const std::string OPEN_WINDOW = "開啟主視窗";
const std::string EXIT = "結束程式";

// The names of the WebKit processes below `pid` (its children and theirs).
std::vector<std::string> web_processes(pid_t pid) {
  std::map<pid_t, std::pair<pid_t, std::string>> all;  // pid -> (parent, name)
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = read_all(entry.path() / "stat");
    auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    rest >> state >> parent;
    all[std::stoi(name)] = {parent, stat.substr(open + 1, close - open - 1)};
  }
  std::vector<std::string> found;
  for (const auto& [p, info] : all) {
    for (pid_t up = info.first; up > 1; up = all.count(up) ? all[up].first : 0) {
      if (up != pid) continue;
      if (info.second.rfind("WebKit", 0) == 0) found.push_back(info.second);
      break;
    }
  }
  return found;
}

// Differing pixels between two pictures of the same size (ImageMagick's count, with a small
// tolerance for anti-aliasing); -1 when they cannot be compared.
long differing_pixels(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::string out;
  int status = run_program(
      {"compare", "-metric", "AE", "-fuzz", "8%", a.string(), b.string(), "null:"}, &out);
  if (status != 0 && status != 1) return -1;
  return std::atol(out.c_str());
}

// Takes pictures of the window until two in a row, a moment apart, are the same: the page has
// stopped changing. The last one is left in `shot`.
bool steady_picture(const std::string& window_id, const std::filesystem::path& shot,
                    const std::string& display) {
  auto previous = shot;
  previous += ".previous.png";
  run_tool({"import", "-window", window_id, previous.string()}, display);
  return eventually(
      [&] {
        run_tool({"import", "-window", window_id, shot.string()}, display);
        if (differing_pixels(previous, shot) == 0) return true;
        std::filesystem::copy_file(shot, previous,
                                   std::filesystem::copy_options::overwrite_existing);
        return false;
      },
      60s, 300ms);
}

class TrayDbusTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { xvfb_ = new Xvfb(); }
  static void TearDownTestSuite() {
    delete xvfb_;
    xvfb_ = nullptr;
  }

  void SetUp() override {
    if (!std::filesystem::exists(KORVANE_CLIENT_BIN))
      GTEST_SKIP() << "no client executable at " << KORVANE_CLIENT_BIN;
    dir_ = scratch_dir("tray-dbus");
    bus_ = std::make_unique<PrivateBus>(dir_);
    ASSERT_TRUE(bus_->started()) << "dbus-daemon did not start";
    watcher_ = std::make_unique<Watcher>(bus_->address());
    ASSERT_EQ(watcher_->error(), "");
    ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start";
  }
  void TearDown() override {
    client_.reset();
    watcher_.reset();
    bus_.reset();
    std::filesystem::remove_all(dir_);
  }

  void start_hidden() {
    std::string nowhere = "http://127.0.0.1:" + std::to_string(free_port());
    start({"--hidden"},
          {{"KORVANE_API_BASE_URL", nowhere}, {"KORVANE_EXTERNAL_IP_URLS", nowhere + "/ip"}});
  }

  void start(const std::vector<std::string>& args,
             const std::map<std::string, std::string>& settings) {
    std::filesystem::create_directories(dir_ / "tmp");
    std::map<std::string, std::string> env{{"DISPLAY", xvfb_->display()},
                                           {"DBUS_SESSION_BUS_ADDRESS", bus_->address()},
                                           {"HOME", dir_.string()},
                                           {"XDG_CONFIG_HOME", (dir_ / "config").string()},
                                           {"XDG_RUNTIME_DIR", (dir_ / "tmp").string()},
                                           {"TMPDIR", (dir_ / "tmp").string()},
                                           {"KORVANE_INSTANCE_PORT", std::to_string(free_port())},
                                           {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
                                           {"NO_AT_BRIDGE", "1"},
                                           {"KORVANE_REPORT_PROGRESS", "1"}};
    for (const auto& [k, v] : settings) env[k] = v;
    client_ = std::make_unique<ChildProcess>(client_argv(args), env, dir_ / "client.err");
  }

  // The path of the item's menu.
  std::string menu_path() {
    GVariant* menu =
        call(watcher_->item->second, "org.freedesktop.DBus.Properties", "Get",
             g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), G_VARIANT_TYPE("(v)"));
    if (menu == nullptr) return {};
    GVariant* boxed = nullptr;
    g_variant_get(menu, "(v)", &boxed);
    std::string path = g_variant_get_string(boxed, nullptr);
    g_variant_unref(boxed);
    g_variant_unref(menu);
    return path;
  }

  GVariant* call(const std::string& path, const char* interface, const char* method, GVariant* args,
                 const GVariantType* reply) {
    GError* error = nullptr;
    GVariant* out = g_dbus_connection_call_sync(watcher_->bus(), watcher_->item->first.c_str(),
                                                path.c_str(), interface, method, args, reply,
                                                G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (out == nullptr) {
      ADD_FAILURE() << method << ": " << (error ? error->message : "failed");
      g_clear_error(&error);
    }
    return out;
  }

  // The entry's id in the item's current menu.
  int entry(const std::string& menu_path, const std::string& label) {
    GVariant* layout = call(menu_path, "com.canonical.dbusmenu", "GetLayout",
                            g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)),
                            G_VARIANT_TYPE("(u(ia{sv}av))"));
    if (layout == nullptr) return -1;
    GVariant* root = g_variant_get_child_value(layout, 1);
    int id = find_entry(root, label);
    g_variant_unref(root);
    g_variant_unref(layout);
    return id;
  }

  // Sent without waiting for an answer: the exit entry ends the process before it could reply.
  void click(const std::string& menu_path, int id) {
    g_dbus_connection_call(watcher_->bus(), watcher_->item->first.c_str(), menu_path.c_str(),
                           "com.canonical.dbusmenu", "Event",
                           g_variant_new("(isvu)", id, "clicked", g_variant_new_int32(0), 0u),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    g_dbus_connection_flush_sync(watcher_->bus(), nullptr, nullptr);
  }

  static Xvfb* xvfb_;
  std::filesystem::path dir_;
  std::unique_ptr<PrivateBus> bus_;
  std::unique_ptr<Watcher> watcher_;
  std::unique_ptr<ChildProcess> client_;
};

Xvfb* TrayDbusTest::xvfb_ = nullptr;

TEST_F(TrayDbusTest, MenuOverTheBusOpensTheWindowAndExits) {
  start_hidden();
  ASSERT_TRUE(watcher_->pump([&] { return watcher_->item.has_value(); }, 60s))
      << "no item registered\n"
      << read_all(dir_ / "client.err");
  auto hidden = main_window(xvfb_->display());
  ASSERT_TRUE(hidden);
  EXPECT_EQ(hidden->map_state, "IsUnMapped");
  // Started hidden, the client makes no web view and starts no web process until the window is
  // first shown (most days it never is).
  EXPECT_FALSE(client_->wait_for_line("page-loaded", 2s));
  EXPECT_TRUE(web_processes(client_->pid()).empty());

  // The item names its menu's object path.
  GVariant* menu =
      call(watcher_->item->second, "org.freedesktop.DBus.Properties", "Get",
           g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Menu"), G_VARIANT_TYPE("(v)"));
  ASSERT_NE(menu, nullptr);
  GVariant* boxed = nullptr;
  g_variant_get(menu, "(v)", &boxed);
  std::string menu_path = g_variant_get_string(boxed, nullptr);
  g_variant_unref(boxed);
  g_variant_unref(menu);

  int open = entry(menu_path, OPEN_WINDOW);
  int exit = entry(menu_path, EXIT);
  ASSERT_GE(open, 0) << "no entry " << OPEN_WINDOW;
  ASSERT_GE(exit, 0) << "no entry " << EXIT;

  click(menu_path, open);
  std::optional<WindowState> shown;
  for (int i = 0; i < 100; ++i) {
    shown = main_window(xvfb_->display());
    if (shown && shown->map_state == "IsViewable") break;
    std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->map_state, "IsViewable");
  EXPECT_TRUE(client_->wait_for_line("first-paint")) << read_all(dir_ / "client.err");
  EXPECT_FALSE(web_processes(client_->pid()).empty());
  EXPECT_TRUE(client_->running());

  click(menu_path, exit);
  auto status = client_->wait_exit(30s);
  ASSERT_TRUE(status) << "the client still runs after the exit entry";
  EXPECT_EQ(*status, 0);
}

}  // namespace

namespace {

TEST_F(TrayDbusTest, HiddenWindowReleasesItsWebViewAndTheTrayBringsThePageBackAsItStood) {
  test_support::DevService service;
  service.set_reply("GET", "/whatismyip", 200, "198.51.100.23", "text/plain");
  start({}, {{"KORVANE_API_BASE_URL", service.base_url()},
             {"KORVANE_EXTERNAL_IP_URLS", service.base_url() + "/whatismyip"},
             {"KORVANE_WEBVIEW_RELEASE_SECONDS", "2"}});
  ASSERT_TRUE(client_->wait_for_line("first-paint")) << read_all(dir_ / "client.err");
  ASSERT_TRUE(watcher_->pump([&] { return watcher_->item.has_value(); }, 60s));

  // Sign in as a user does (no window manager: the account field sits at the same place in
  // every 1200 × 800 window), then let the dashboard's inventory arrive.
  auto signed_in = [&] { return !service.requests("/login").empty(); };
  for (int i = 0; i < 20 && !signed_in(); ++i) {
    run_tool({"xdotool", "mousemove", "--sync", "864", "358", "click", "1", "key", "ctrl+a", "type",
              "--delay", "20", "demo"},
             xvfb_->display());
    run_tool({"xdotool", "key", "Tab", "ctrl+a", "type", "--delay", "20", "demo"},
             xvfb_->display());
    run_tool({"xdotool", "key", "Return"}, xvfb_->display());
    for (int j = 0; j < 30 && !signed_in(); ++j) std::this_thread::sleep_for(100ms);
  }
  ASSERT_TRUE(signed_in()) << read_all(dir_ / "client.err");
  // The dashboard has asked for everything it shows from outside, and the background work after
  // sign-in that also looks up the address (the day's hardware report) is done; once the answers
  // are on the screen, the picture stops changing.
  ASSERT_TRUE(eventually(
      [&] {
        return !service.requests("/api/device/hardware-report").empty() &&
               !service.requests("/api/client/version").empty();
      },
      60s))
      << service.requests().dump(1);
  auto window = main_window(xvfb_->display());
  ASSERT_TRUE(window);
  const char* shots = std::getenv("KORVANE_SCREENSHOT_DIR");
  auto shot_dir = shots ? std::filesystem::path(shots) : dir_;
  auto before = shot_dir / "webview-before-release.png";
  auto after = shot_dir / "webview-after-restore.png";
  ASSERT_TRUE(steady_picture(window->id, before, xvfb_->display())) << "the page keeps changing";
  ASSERT_FALSE(web_processes(client_->pid()).empty()) << "no web process while shown";
  const auto logins = service.requests("/login").size();
  const auto lookups = service.requests("/whatismyip").size();

  // Closed to the tray: past the release time the web view and its processes are gone.
  run_tool({"xdotool", "mousemove", "--sync", "1177", "23", "click", "1"}, xvfb_->display());
  ASSERT_TRUE(client_->wait_for_line("view-released", 20s)) << read_all(dir_ / "client.err");
  std::vector<std::string> left;
  for (int i = 0; i < 100; ++i) {
    left = web_processes(client_->pid());
    if (left.empty()) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(left.empty()) << "still running: " << left.size() << " (" << left[0] << ")";

  // The tray's "open the main window": a new view paints the dashboard as it stood.
  std::string menu = menu_path();
  int open = entry(menu, OPEN_WINDOW);
  ASSERT_GE(open, 0);
  click(menu, open);
  ASSERT_TRUE(client_->wait_for_line("view-restored", 20s));
  ASSERT_TRUE(client_->wait_for_count("first-paint", 2, 30s)) << read_all(dir_ / "client.err");
  window = main_window(xvfb_->display());
  ASSERT_TRUE(window);
  EXPECT_EQ(window->map_state, "IsViewable");
  ASSERT_TRUE(steady_picture(window->id, after, xvfb_->display())) << "the page keeps changing";
  long differing = differing_pixels(before, after);
  EXPECT_GE(differing, 0) << "pictures could not be compared";
  EXPECT_LT(differing, 1200 * 800 / 100) << before << " vs " << after;
  EXPECT_EQ(service.requests("/login").size(), logins) << "signed in again";
  EXPECT_EQ(service.requests("/whatismyip").size(), lookups) << "the dashboard started over";
  EXPECT_FALSE(web_processes(client_->pid()).empty());

  // The new view carries page events: the sidebar's last entry leaves the dashboard.
  run_tool({"xdotool", "mousemove", "--sync", "96", "452", "click", "1"}, xvfb_->display());
  auto moved = shot_dir / "webview-after-restore-clicked.png";
  long changed = 0;
  for (int i = 0; i < 50 && changed < 1200 * 800 / 20; ++i) {
    std::this_thread::sleep_for(100ms);
    run_tool({"import", "-window", window->id, moved.string()}, xvfb_->display());
    changed = differing_pixels(after, moved);
  }
  EXPECT_GE(changed, 1200 * 800 / 20) << "a click in the new view changed nothing: " << moved;
}

}  // namespace
