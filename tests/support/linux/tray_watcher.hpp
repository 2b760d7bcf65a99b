#pragma once
// The panel's side of the tray protocol for tests and benchmarks: on a private D-Bus session bus
// (support/linux/private_bus.hpp) it is the StatusNotifier watcher, records the client's item and
// finds the entries of its menu, so a test can click them as a user does.
#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace test_support {

using namespace std::chrono_literals;

inline constexpr const char* WATCHER_XML = R"(<node>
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
inline int find_entry(GVariant* layout, const std::string& label) {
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

}  // namespace test_support
