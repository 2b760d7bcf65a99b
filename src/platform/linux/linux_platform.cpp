// The Linux platform: GTK window host, AppIndicator tray; no activation policy to set.
#include "host/linux/gtk_host.hpp"
#include "host/linux/web_view_loader.hpp"
#include "platform/linux/system_events.hpp"
#include "platform/linux/tray_indicator.hpp"
#include "platform/platform.hpp"

namespace platform {
namespace {

class LinuxPlatform final : public Platform {
 public:
  bool open_display(int* argc, char*** argv) override { return host::init_gtk(argc, argv); }

  void prepare_window() override { host::web_view::start_loading(); }

  // Linux desktops have no Dock or per-application menu bar: nothing to change.
  void set_accessory_activation_policy() override {}

  std::unique_ptr<app::TrayFacility> make_tray(std::function<void()> after_event) override {
    return std::make_unique<IndicatorTrayFacility>(std::move(after_event));
  }

  tl::expected<std::unique_ptr<host::WindowHost>, host::WindowError> make_window(
      host::WindowOptions options, host::AssetResolver assets) override {
    auto created = host::GtkHost::create(std::move(options), std::move(assets));
    if (!created) return tl::unexpected(created.error());
    return std::unique_ptr<host::WindowHost>(std::move(*created));
  }

  void watch_system_events(std::function<void(tasks::SystemEvent)> on_event) override {
    events_ = SystemEventWatch::start(std::move(on_event), sleep_bus_address_setting());
  }

 private:
  std::unique_ptr<SystemEventWatch> events_;
};

}  // namespace

std::unique_ptr<Platform> make_platform() {
  return std::make_unique<LinuxPlatform>();
}

}  // namespace platform
