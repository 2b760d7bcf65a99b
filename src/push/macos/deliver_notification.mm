// Native notification delivery on macOS: the user-notification centre, under the bundle's
// identifier (com.korvane.customer-desktop-client, from Info.plist). Called on a short-lived
// thread of its own; the centre is thread-safe and answers on its own queue. Built with ARC.
#import <Foundation/Foundation.h>
#import <UserNotifications/UserNotifications.h>

#include "push/notification_state.hpp"

namespace push::platform {

namespace {

NSString* ns_string(const std::string& text) {
  return [[NSString alloc] initWithBytes:text.data()
                                  length:text.size()
                                encoding:NSUTF8StringEncoding]
             ?: @"";
}

}  // namespace

void deliver_notification(const std::string& title, const std::string& body) {
  @autoreleasepool {
    // Outside its bundle (a bare executable) the process has no identity to register under,
    // and the centre would raise: such a notification is dropped like an unpermitted one.
    if (![[NSBundle mainBundle].bundleIdentifier isEqualToString:@(APPLICATION_ID)]) return;
    UNMutableNotificationContent* content = [[UNMutableNotificationContent alloc] init];
    content.title = ns_string(title);
    content.body = ns_string(body);  // an empty body is delivered empty
    content.sound = [UNNotificationSound defaultSound];
    // A fresh identifier each time, so no notification replaces an earlier one.
    UNNotificationRequest* request =
        [UNNotificationRequest requestWithIdentifier:[NSUUID UUID].UUIDString
                                             content:content
                                             trigger:nil];
    // Failures (no permission) are ignored.
    [[UNUserNotificationCenter currentNotificationCenter] addNotificationRequest:request
                                                           withCompletionHandler:nil];
  }
}

}  // namespace push::platform
