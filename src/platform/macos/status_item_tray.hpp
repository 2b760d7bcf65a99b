#pragma once
// The tray on macOS, the counterpart of linux/tray_indicator.hpp: an NSStatusItem in the menu bar
// with a template icon (macOS tints it for light and dark menu bars) and the tray menu. Any click
// on the icon opens the menu. Main thread only.
#include <functional>

#include "app/tray.hpp"

namespace platform {

class StatusItemTrayFacility : public app::TrayFacility {
 public:
  // `after_event` runs on the main thread after each menu choice has been handed to the menu
  // handler, so the root component sees the request at once.
  explicit StatusItemTrayFacility(std::function<void()> after_event = {})
      : after_event_(std::move(after_event)) {}

  tl::expected<std::unique_ptr<app::TrayIcon>, std::string> build(
      app::TrayIconOptions options, std::function<void(std::string_view id)> on_menu,
      std::function<void()> on_icon) override;

 private:
  std::function<void()> after_event_;
};

}  // namespace platform
