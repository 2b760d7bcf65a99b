#include "platform/linux/system_events.hpp"

#include <gio/gio.h>

#include <cstdlib>
#include <future>
#include <thread>
#include <utility>

#include "util/log.hpp"

namespace platform {

namespace {

constexpr const char* LOGIN_MANAGER = "org.freedesktop.login1";
constexpr const char* LOGIN_MANAGER_PATH = "/org/freedesktop/login1";
constexpr const char* LOGIN_MANAGER_INTERFACE = "org.freedesktop.login1.Manager";

}  // namespace

struct SystemEventWatch::Impl {
  std::function<void(tasks::SystemEvent)> on_event;
  std::string bus_address;
  GType monitor_type = G_TYPE_INVALID;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;
  std::shared_future<void> ready;

  static void on_network_changed(GNetworkMonitor*, gboolean, gpointer data) {
    static_cast<Impl*>(data)->on_event(tasks::SystemEvent::NetworkChanged);
  }

  // PrepareForSleep(true) comes before the sleep, (false) after the wake.
  static void on_prepare_for_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar*, GVariant* parameters, gpointer data) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean going_to_sleep = FALSE;
    g_variant_get(parameters, "(b)", &going_to_sleep);
    if (!going_to_sleep) static_cast<Impl*>(data)->on_event(tasks::SystemEvent::WokeFromSleep);
  }

  GDBusConnection* open_bus() {
    GError* error = nullptr;
    GDBusConnection* bus = nullptr;
    if (bus_address.empty()) {
      bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    } else {
      bus = g_dbus_connection_new_for_address_sync(
          bus_address.c_str(),
          static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                            G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
          nullptr, nullptr, &error);
    }
    if (bus == nullptr) {
      util::log::warn(std::string("wake events unavailable: ") +
                      (error != nullptr ? error->message : "no bus"));
      if (error != nullptr) g_error_free(error);
    }
    return bus;
  }

  void run(std::promise<void>& started) {
    g_main_context_push_thread_default(context);
    // A monitor of our own, made while this thread's context is the default: its signals come
    // here. The process-wide one stays with the main loop, for WebKit.
    GError* error = nullptr;
    auto* monitor =
        static_cast<GNetworkMonitor*>(g_initable_new(monitor_type, nullptr, &error, nullptr));
    gulong network_handler = 0;
    if (monitor != nullptr) {
      network_handler =
          g_signal_connect(monitor, "network-changed", G_CALLBACK(on_network_changed), this);
    } else {
      util::log::warn(std::string("network change events unavailable: ") +
                      (error != nullptr ? error->message : "no monitor"));
    }
    if (error != nullptr) g_error_free(error);

    // Only the login manager's own signal counts: the bus delivers it only from the owner of
    // that name.
    GDBusConnection* bus = open_bus();
    guint subscription = 0;
    if (bus != nullptr) {
      subscription = g_dbus_connection_signal_subscribe(
          bus, LOGIN_MANAGER, LOGIN_MANAGER_INTERFACE, "PrepareForSleep", LOGIN_MANAGER_PATH,
          nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_prepare_for_sleep, this, nullptr);
    }
    // Ready once the subscription has reached the bus: a round trip after it proves that.
    if (bus != nullptr) {
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
          nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
      if (reply != nullptr) g_variant_unref(reply);
    }
    // Tests of the whole client wait for this line before they signal.
    util::log::debug("system events: watching");
    started.set_value();

    g_main_loop_run(loop);

    if (bus != nullptr) {
      g_dbus_connection_signal_unsubscribe(bus, subscription);
      g_object_unref(bus);
    }
    if (monitor != nullptr) {
      g_signal_handler_disconnect(monitor, network_handler);
      g_object_unref(monitor);
    }
    g_main_context_pop_thread_default(context);
  }
};

std::unique_ptr<SystemEventWatch> SystemEventWatch::start(
    std::function<void(tasks::SystemEvent)> on_event, std::string sleep_bus_address) {
  auto impl = std::make_unique<Impl>();
  impl->on_event = std::move(on_event);
  impl->bus_address = std::move(sleep_bus_address);
  // The system's choice of monitor (netlink, NetworkManager, portal); the process-wide instance
  // it makes belongs to the calling (main) thread's context.
  impl->monitor_type = G_OBJECT_TYPE(g_network_monitor_get_default());
  impl->context = g_main_context_new();
  impl->loop = g_main_loop_new(impl->context, FALSE);
  std::promise<void> started;
  impl->ready = started.get_future().share();
  Impl* raw = impl.get();
  impl->thread = std::thread([raw, started = std::move(started)]() mutable { raw->run(started); });
  return std::unique_ptr<SystemEventWatch>(new SystemEventWatch(std::move(impl)));
}

SystemEventWatch::SystemEventWatch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

SystemEventWatch::~SystemEventWatch() {
  impl_->ready.wait();
  // Quit from inside the loop's own context, so the quit cannot come before the loop runs.
  g_main_context_invoke(
      impl_->context,
      [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      impl_->loop);
  if (impl_->thread.joinable()) impl_->thread.join();
  g_main_loop_unref(impl_->loop);
  g_main_context_unref(impl_->context);
}

void SystemEventWatch::wait_ready() const {
  impl_->ready.wait();
}

std::string sleep_bus_address_setting() {
  const char* v = std::getenv(SLEEP_BUS_ADDRESS_SETTING);
  return v != nullptr ? std::string(v) : std::string();
}

}  // namespace platform
