// Built with ARC. The path monitor reports on a serial queue of its own; the wake notification
// arrives on the main thread. Both only hand the event on.
#import <AppKit/AppKit.h>
#import <Network/Network.h>

#include "platform/macos/system_events.hpp"

#include <utility>

namespace platform {

struct MacSystemEventWatch::Impl {
  std::shared_ptr<std::function<void(tasks::SystemEvent)>> on_event;
  nw_path_monitor_t monitor = nil;
  dispatch_queue_t queue = nil;
  id wake_observer = nil;
};

std::unique_ptr<MacSystemEventWatch> MacSystemEventWatch::start(
    std::function<void(tasks::SystemEvent)> on_event) {
  auto impl = std::make_unique<Impl>();
  impl->on_event = std::make_shared<std::function<void(tasks::SystemEvent)>>(std::move(on_event));
  auto handler = impl->on_event;

  impl->queue = dispatch_queue_create("korvane.network-monitor", DISPATCH_QUEUE_SERIAL);
  impl->monitor = nw_path_monitor_create();
  nw_path_monitor_set_queue(impl->monitor, impl->queue);
  // The monitor reports the current path at once on start: that first report is no change.
  __block bool first = true;
  nw_path_monitor_set_update_handler(impl->monitor, ^(nw_path_t) {
    if (first) {
      first = false;
      return;
    }
    (*handler)(tasks::SystemEvent::NetworkChanged);
  });
  nw_path_monitor_start(impl->monitor);

  NSNotificationCenter* center = [[NSWorkspace sharedWorkspace] notificationCenter];
  impl->wake_observer = [center addObserverForName:NSWorkspaceDidWakeNotification
                                            object:nil
                                             queue:[NSOperationQueue mainQueue]
                                        usingBlock:^(NSNotification*) {
                                          (*handler)(tasks::SystemEvent::WokeFromSleep);
                                        }];
  return std::unique_ptr<MacSystemEventWatch>(new MacSystemEventWatch(std::move(impl)));
}

MacSystemEventWatch::MacSystemEventWatch(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MacSystemEventWatch::~MacSystemEventWatch() {
  if (impl_->monitor != nil) nw_path_monitor_cancel(impl_->monitor);
  if (impl_->wake_observer != nil) {
    [[[NSWorkspace sharedWorkspace] notificationCenter] removeObserver:impl_->wake_observer];
  }
}

}  // namespace platform
