// The notification permission prompt on macOS. Called on a thread of its own; the centre answers
// on one of its private queues, so `done` runs there. Built with ARC.
#import <Foundation/Foundation.h>
#import <UserNotifications/UserNotifications.h>

#include <memory>

#include "push/notification_permission.hpp"

namespace push::platform {

void request_notification_authorization(unsigned options, std::function<void(bool granted)> done) {
  @autoreleasepool {
    // Outside its bundle the centre has no identity to ask for and would raise: no answer can
    // come, so `done` is dropped uncalled and the waiter goes on.
    if ([NSBundle mainBundle].bundleIdentifier == nil) return;
    UNUserNotificationCenter* center = [UNUserNotificationCenter currentNotificationCenter];
    // The block owns the callback (copied with the block); `done` runs at most once.
    auto callback = std::make_shared<std::function<void(bool)>>(std::move(done));
    [center requestAuthorizationWithOptions:static_cast<UNAuthorizationOptions>(options)
                          completionHandler:^(BOOL granted, NSError* _Nullable error) {
                            // An error comes with granted = NO; both mean "not allowed".
                            if (*callback) (*callback)(granted == YES);
                          }];
  }
}

}  // namespace push::platform
