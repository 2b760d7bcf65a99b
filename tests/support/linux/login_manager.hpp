#pragma once
// The login manager as tests play it on a private D-Bus bus (support/linux/private_bus.hpp): a peer
// that may own the login manager's name and sends PrepareForSleep, the signal a wake is known by.
// Header only: GIO is linked by the tests that use it, not by the support library.
#include <gio/gio.h>

#include <string>

namespace test_support {

inline constexpr const char* LOGIN_MANAGER_NAME = "org.freedesktop.login1";

// A new connection to the bus at `address`; nullptr when there is none. The caller unrefs it.
inline GDBusConnection* connect_bus(const std::string& address) {
  return g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
}

// Makes `bus` the owner of the login manager's name (taking it over); false when refused.
inline bool own_login_manager_name(GDBusConnection* bus) {
  GVariant* owned = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", LOGIN_MANAGER_NAME, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
      5000, nullptr, nullptr);
  if (owned == nullptr) return false;
  g_variant_unref(owned);
  return true;
}

// A call to the bus itself from `bus`, answered once the bus has handled everything `bus` sent
// before it; false when no answer came.
inline bool bus_round_trip(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
      nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

// Sends PrepareForSleep from `bus`: true before the system sleeps, false once it woke.
inline void send_prepare_for_sleep(GDBusConnection* bus, bool going_to_sleep) {
  g_dbus_connection_emit_signal(bus, nullptr, "/org/freedesktop/login1",
                                "org.freedesktop.login1.Manager", "PrepareForSleep",
                                g_variant_new("(b)", going_to_sleep ? TRUE : FALSE), nullptr);
  g_dbus_connection_flush_sync(bus, nullptr, nullptr);
}

}  // namespace test_support
