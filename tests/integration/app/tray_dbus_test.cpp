// The tray as a desktop meets it: on a private D-Bus session bus this test is the
// StatusNotifier watcher (the panel's side), receives the client's item, reads its menu through
// the menu interface and clicks its entries: "open the main window" shows the hidden window,
// "exit" ends the process with status 0.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/processes.hpp"
#include "support/waiting.hpp"

extern char** environ;

namespace {

using test_support::read_all;

using namespace test_support;
using namespace std::chrono_literals;

const std::string OPEN_WINDOW = "\xE9\x96\x8B\xE5\x95\x9F\xE4\xB8\xBB\xE8\xA6\x96\xE7\xAA\x97";
const std::string EXIT = "\xE7\xB5\x90\xE6\x9D\x9F\xE7\xA8\x8B\xE5\xBC\x8F";

// A session bus of our own, listening on a socket in `dir`; stopped by its pid.
class PrivateBus {
 public:
  explicit PrivateBus(const std::filesystem::path& dir) {
    auto socket = dir / "bus";
    address_ = "unix:path=" + socket.string();
    // No service folders: nothing is started on demand (accessibility buses and the like), so
    // every process on this bus is one the test knows.
    auto config = dir / "bus.conf";
    std::ofstream(config)
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>"
        << address_
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
           "<allow own=\"*\"/></policy></busconfig>\n";
    std::vector<std::string> args = {"dbus-daemon", "--nofork", "--nopidfile",
                                     "--config-file=" + config.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid_, "dbus-daemon", nullptr, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
      return;
    }
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
      std::this_thread::sleep_for(50ms);
  }
  ~PrivateBus() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  bool started() const { return pid_ > 0; }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

constexpr const char* WATCHER_XML = R"(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)";

// The panel's side of the StatusNotifier protocol: owns the watcher's name and records the items
// that register. Calls are dispatched while `pump` runs.
class Watcher {
 public:
  explicit Watcher(const std::string& address) {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (bus_ == nullptr) {
      error_ = error ? error->message : "no connection";
      g_clear_error(&error);
      return;
    }
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(WATCHER_XML, nullptr);
    static const GDBusInterfaceVTable vtable = {
        &Watcher::on_call, &Watcher::on_get_property, nullptr, {}};
    g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node->interfaces[0], &vtable,
                                      this, nullptr, nullptr);
    g_dbus_node_info_unref(node);
    GVariant* owned = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (owned == nullptr) {
      error_ = error ? error->message : "RequestName failed";
      g_clear_error(&error);
      return;
    }
    g_variant_unref(owned);
  }
  ~Watcher() {
    if (bus_ != nullptr) g_object_unref(bus_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  const std::string& error() const { return error_; }
  GDBusConnection* bus() const { return bus_; }

  // Handles incoming calls until `done` holds or `limit` passes.
  template <class Pred>
  bool pump(Pred done, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      while (g_main_context_iteration(context_, FALSE)) {
      }
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  // The registered item: its bus name and object path.
  std::optional<std::pair<std::string, std::string>> item;

 private:
  static void on_call(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                      const gchar* method, GVariant* params, GDBusMethodInvocation* invocation,
                      gpointer self_ptr) {
    auto* self = static_cast<Watcher*>(self_ptr);
    if (std::string(method) == "RegisterStatusNotifierItem") {
      const gchar* service = nullptr;
      g_variant_get(params, "(&s)", &service);
      // An item names either its object path (on the caller's connection) or a bus name.
      if (service[0] == '/')
        self->item = {{sender, service}};
      else
        self->item = {{service, "/StatusNotifierItem"}};
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
  static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar* name, GError**, gpointer self_ptr) {
    auto* self = static_cast<Watcher*>(self_ptr);
    std::string p = name;
    if (p == "IsStatusNotifierHostRegistered") return g_variant_new_boolean(TRUE);
    if (p == "ProtocolVersion") return g_variant_new_int32(0);
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
    if (self->item)
      g_variant_builder_add(&b, "s", (self->item->first + self->item->second).c_str());
    return g_variant_builder_end(&b);
  }

  GMainContext* context_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  std::string error_;
};

// The id of the menu entry labelled `label` in a dbusmenu layout "(ia{sv}av)"; -1 when absent.
int find_entry(GVariant* layout, const std::string& label) {
  gint32 id = 0;
  GVariant* props = nullptr;
  GVariant* children = nullptr;
  g_variant_get(layout, "(i@a{sv}@av)", &id, &props, &children);
  int found = -1;
  const gchar* text = nullptr;
  if (g_variant_lookup(props, "label", "&s", &text) && text != nullptr) {
    std::string l = text;
    l.erase(std::remove(l.begin(), l.end(), '_'), l.end());  // mnemonic marks
    if (l == label) found = id;
  }
  for (gsize i = 0; found < 0 && i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    found = find_entry(child, label);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(props);
  g_variant_unref(children);
  return found;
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
    std::filesystem::create_directories(dir_ / "tmp");
    client_ = std::make_unique<ChildProcess>(
        client_argv({"--hidden"}),
        std::map<std::string, std::string>{{"DISPLAY", xvfb_->display()},
                                           {"DBUS_SESSION_BUS_ADDRESS", bus_->address()},
                                           {"HOME", dir_.string()},
                                           {"XDG_CONFIG_HOME", (dir_ / "config").string()},
                                           {"XDG_RUNTIME_DIR", (dir_ / "tmp").string()},
                                           {"TMPDIR", (dir_ / "tmp").string()},
                                           {"KORVANE_INSTANCE_PORT", std::to_string(free_port())},
                                           {"KORVANE_API_BASE_URL", nowhere},
                                           {"KORVANE_EXTERNAL_IP_URLS", nowhere + "/ip"},
                                           {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
                                           {"NO_AT_BRIDGE", "1"},
                                           {"KORVANE_REPORT_PROGRESS", "1"}},
        dir_ / "client.err");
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
  ASSERT_TRUE(client_->wait_for_line("page-loaded")) << read_all(dir_ / "client.err");
  auto hidden = main_window(xvfb_->display());
  ASSERT_TRUE(hidden);
  EXPECT_EQ(hidden->map_state, "IsUnMapped");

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
  EXPECT_TRUE(client_->running());

  click(menu_path, exit);
  auto status = client_->wait_exit(30s);
  ASSERT_TRUE(status) << "the client still runs after the exit entry";
  EXPECT_EQ(*status, 0);
}

}  // namespace
