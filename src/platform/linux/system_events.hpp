#pragma once
// Linux's network and wake reports: GIO's network monitor ("network-changed") and the login
// manager's PrepareForSleep(false) on the system bus. Both are watched on a thread of their own
// with its own GLib main context, so they work whether or not a GTK loop runs (the browser host
// has none) and never wait on the window.
#include <functional>
#include <memory>
#include <string>

#include "tasks/event_reconnect.hpp"

namespace platform {

// The setting that points the sleep watch at another bus (a test's private one) instead of the
// system bus: a D-Bus address ("unix:path=...").
inline constexpr const char* SLEEP_BUS_ADDRESS_SETTING = "KORVANE_SLEEP_BUS_ADDRESS";

class SystemEventWatch {
 public:
  // Starts watching; `on_event` runs on the watch's thread. A part that cannot be set up (no
  // system bus in a container) is logged and left out; the rest still works.
  // `sleep_bus_address`: empty for the system bus.
  static std::unique_ptr<SystemEventWatch> start(std::function<void(tasks::SystemEvent)> on_event,
                                                 std::string sleep_bus_address);
  ~SystemEventWatch();
  SystemEventWatch(const SystemEventWatch&) = delete;
  SystemEventWatch& operator=(const SystemEventWatch&) = delete;

  // Returns once both parts have been set up (or left out), the sleep signal's subscription
  // already known to the bus: for tests that must not signal early.
  void wait_ready() const;

  struct Impl;

 private:
  explicit SystemEventWatch(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The sleep bus of the settings: KORVANE_SLEEP_BUS_ADDRESS, else empty (the system bus).
std::string sleep_bus_address_setting();

}  // namespace platform
