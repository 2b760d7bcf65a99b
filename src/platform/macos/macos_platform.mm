// The macOS platform: AppKit window host, status-item tray, accessory activation policy. Built
// with ARC; every call here is made on the main thread (Platform's contract).
#import <AppKit/AppKit.h>

#include "host/macos/cocoa_host.hpp"
#include "platform/macos/status_item_tray.hpp"
#include "platform/macos/system_events.hpp"
#include "platform/platform.hpp"

namespace platform {
namespace {

class MacPlatform final : public Platform {
 public:
  // The shared application connects to the window server; there is always one.
  bool open_display(int*, char***) override {
    [NSApplication sharedApplication];
    return true;
  }

  // No Dock icon and no application menu. Called after every event, so it is cheap when
  // nothing changes.
  void set_accessory_activation_policy() override {
    NSApplication* app = [NSApplication sharedApplication];
    if (app.activationPolicy != NSApplicationActivationPolicyAccessory)
      [app setActivationPolicy:NSApplicationActivationPolicyAccessory];
  }

  std::unique_ptr<app::TrayFacility> make_tray(std::function<void()> after_event) override {
    return std::make_unique<StatusItemTrayFacility>(std::move(after_event));
  }

  tl::expected<std::unique_ptr<host::WindowHost>, host::WindowError> make_window(
      host::WindowOptions options, host::AssetResolver assets) override {
    auto created = host::CocoaHost::create(std::move(options), std::move(assets));
    if (!created) return tl::unexpected(created.error());
    return std::unique_ptr<host::WindowHost>(std::move(*created));
  }

  void watch_system_events(std::function<void(tasks::SystemEvent)> on_event) override {
    events_ = MacSystemEventWatch::start(std::move(on_event));
  }

 private:
  std::unique_ptr<MacSystemEventWatch> events_;
};

}  // namespace

std::unique_ptr<Platform> make_platform() {
  return std::make_unique<MacPlatform>();
}

}  // namespace platform
