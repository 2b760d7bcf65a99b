#pragma once
// The operating system's side of the client, behind one interface so that `main` and `App` name
// no system: the native window host, the tray, and the menu-bar activation policy. The build
// picks the implementation (`linux/` or `macos/`, chosen in CMake); system notifications are
// delivered by the push module's own per-system file.
//
// Thread: everything here runs on the main thread, the one that later runs the window's event
// loop. AppKit allows nothing else.
#include <functional>
#include <memory>

#include <tl/expected.hpp>

#include "app/tray.hpp"
#include "host/window_host.hpp"
#include "tasks/event_reconnect.hpp"

namespace platform {

class Platform {
 public:
  virtual ~Platform() = default;

  // Connects to the windowing system; false when there is none (no display). First, once.
  virtual bool open_display(int* argc, char*** argv) = 0;

  // The window will be shown as soon as it is made: a platform whose web engine loads on demand
  // starts loading it now, ahead of the window. Not called for a hidden start.
  virtual void prepare_window() = 0;

  // No Dock icon and no application menu: the client lives in the menu bar and its window.
  // A no-op where the desktop has no such notion.
  virtual void set_accessory_activation_policy() = 0;

  // The tray. `after_event` runs on the main thread after each menu choice has been handed to
  // the menu handler, so that the root's event hook sees the request at once.
  virtual std::unique_ptr<app::TrayFacility> make_tray(std::function<void()> after_event) = 0;

  virtual tl::expected<std::unique_ptr<host::WindowHost>, host::WindowError> make_window(
      host::WindowOptions options, host::AssetResolver assets) = 0;

  // Reports the network changing and the computer waking from sleep, for the life of the
  // platform object. `on_event` may run on any thread and must return quickly. Once.
  virtual void watch_system_events(std::function<void(tasks::SystemEvent)> on_event) = 0;
};

// The platform of this build.
std::unique_ptr<Platform> make_platform();

}  // namespace platform
