#pragma once
// The tray icon and its menu. Menu choices only set one of three flags; the root component
// polls them on every platform event and acts (open the window, check for updates, quit).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "app/rgba_image.hpp"

namespace app {

extern std::atomic<bool> SHOULD_OPEN_WINDOW;
extern std::atomic<bool> SHOULD_CHECK_UPDATE;
extern std::atomic<bool> SHOULD_EXIT;

struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
};

// The three menu entries, in menu order.
std::vector<MenuItem> menu_items();

inline constexpr const char* TOOLTIP = "Korvane資訊客戶端";

// Sets the flag that `id` names ("open_window", "check_update", "exit"); ignores anything else.
void handle_menu_event(std::string_view id);

// What the operating system's tray is asked to show.
struct TrayIconOptions {
  std::vector<MenuItem> menu;
  std::string tooltip;
  app::RgbaImage icon;
  bool menu_on_left_click = true;
};

// A shown tray icon; destroying it removes the icon.
class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
};

// The platform's tray, implemented per operating system.
class TrayFacility {
 public:
  virtual ~TrayFacility() = default;
  // Shows the icon. `on_menu` receives the id of a chosen menu item and `on_icon` is called for
  // clicks and hovering on the icon itself; both on the facility's own thread.
  virtual tl::expected<std::unique_ptr<TrayIcon>, std::string> build(
      TrayIconOptions options, std::function<void(std::string_view id)> on_menu,
      std::function<void()> on_icon) = 0;
};

struct TrayError {
  std::string message;
  const std::string& to_string() const { return message; }
};

// The embedded 32 × 32 tray icon (PNG).
std::span<const uint8_t> tray_icon_png();

// Builds the tray icon with its menu and handlers. Keep the handle for the life of the process.
// An undecodable icon ends the process: the image is built in, so that means a broken build.
tl::expected<std::unique_ptr<TrayIcon>, TrayError> init_tray(
    TrayFacility& facility, std::span<const uint8_t> icon_png = tray_icon_png());

}  // namespace app
