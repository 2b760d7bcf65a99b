// The macOS platform: AppKit window host, status-item tray, accessory activation policy. Built
// with ARC; every call here is made on the main thread (Platform's contract).
#import <AppKit/AppKit.h>
#import <UserNotifications/UserNotifications.h>

#include "host/macos/cocoa_host.hpp"
#include "platform/macos/status_item_tray.hpp"
#include "platform/macos/system_events.hpp"
#include "platform/platform.hpp"

// Without a delegate that answers, the notification centre shows nothing while the client is the
// frontmost app (its window open): every notification is shown as a banner, kept in the
// notification list, and sounds.
@interface KorvaneNotificationPresenter : NSObject <UNUserNotificationCenterDelegate>
@end

@implementation KorvaneNotificationPresenter
- (void)userNotificationCenter:(UNUserNotificationCenter*)center
       willPresentNotification:(UNNotification*)notification
         withCompletionHandler:(void (^)(UNNotificationPresentationOptions))completionHandler {
  completionHandler(UNNotificationPresentationOptionBanner | UNNotificationPresentationOptionList |
                    UNNotificationPresentationOptionSound);
}
@end

namespace platform {
namespace {

NSMenuItem* menu_item(NSString* title, SEL action, NSString* key, NSEventModifierFlags modifiers) {
  NSMenuItem* item = [[NSMenuItem alloc] initWithTitle:title action:action keyEquivalent:key];
  item.keyEquivalentModifierMask = modifiers;
  return item;
}

// An accessory app never shows its main menu, but the menu's key equivalents still work, and a
// web view gets copy, paste, cut, select all, undo and redo from the keyboard only through them.
// The actions go to the first responder (the web view). The first submenu is the application
// menu; it stays empty: the client quits from the tray, which shuts it down in order.
NSMenu* main_menu() {
  constexpr NSEventModifierFlags command = NSEventModifierFlagCommand;
  NSMenu* edit = [[NSMenu alloc] initWithTitle:@"Edit"];
  [edit addItem:menu_item(@"Undo", @selector(undo:), @"z", command)];
  [edit addItem:menu_item(@"Redo", @selector(redo:), @"z", command | NSEventModifierFlagShift)];
  [edit addItem:[NSMenuItem separatorItem]];
  [edit addItem:menu_item(@"Cut", @selector(cut:), @"x", command)];
  [edit addItem:menu_item(@"Copy", @selector(copy:), @"c", command)];
  [edit addItem:menu_item(@"Paste", @selector(paste:), @"v", command)];
  [edit addItem:menu_item(@"Select All", @selector(selectAll:), @"a", command)];

  NSMenu* bar = [[NSMenu alloc] initWithTitle:@""];
  NSMenuItem* app_item = [[NSMenuItem alloc] initWithTitle:@"" action:nil keyEquivalent:@""];
  [bar addItem:app_item];
  [bar setSubmenu:[[NSMenu alloc] initWithTitle:@""] forItem:app_item];
  NSMenuItem* edit_item = [[NSMenuItem alloc] initWithTitle:@"Edit" action:nil keyEquivalent:@""];
  [bar addItem:edit_item];
  [bar setSubmenu:edit forItem:edit_item];
  return bar;
}

class MacPlatform final : public Platform {
 public:
  // The shared application connects to the window server; there is always one. What must be in
  // place before the application finishes launching is set here, before the event loop runs.
  bool open_display(int*, char***) override {
    NSApplication* app = [NSApplication sharedApplication];
    app.mainMenu = main_menu();
    // Outside its bundle the centre has no identity and would raise; nothing is delivered then.
    if ([NSBundle mainBundle].bundleIdentifier != nil) {
      presenter_ = [[KorvaneNotificationPresenter alloc] init];
      [UNUserNotificationCenter currentNotificationCenter].delegate = presenter_;
    }
    return true;
  }

  // The system's WebKit is part of the shared system libraries: nothing to load ahead.
  void prepare_window() override {}

  // No Dock icon and no menu bar. Called after every event, so it is cheap when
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
  KorvaneNotificationPresenter* presenter_ = nil;  // the centre holds its delegate weakly
};

}  // namespace

std::unique_ptr<Platform> make_platform() {
  return std::make_unique<MacPlatform>();
}

}  // namespace platform
