#pragma once
// The tray on Linux desktops: an AppIndicator (StatusNotifierItem) with a GTK menu. Without a
// tray host on the desktop the indicator simply stays invisible; start-up goes on.
#include <functional>

#include "app/tray.hpp"

namespace platform {

class IndicatorTrayFacility : public app::TrayFacility {
 public:
  // `after_event` runs on the GTK thread after each menu choice has been handed to the menu
  // handler, so the root component sees the request at once.
  explicit IndicatorTrayFacility(std::function<void()> after_event = {})
      : after_event_(std::move(after_event)) {}

  tl::expected<std::unique_ptr<app::TrayIcon>, std::string> build(
      app::TrayIconOptions options, std::function<void(std::string_view id)> on_menu,
      std::function<void()> on_icon) override;

 private:
  std::function<void()> after_event_;
};

}  // namespace platform
