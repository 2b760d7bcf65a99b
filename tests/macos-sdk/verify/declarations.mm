// A check of the declarations themselves, compiled with clang -verify by scripts/check-macos:
// the calls below compile as they do with Apple's SDK, and each line of `rejected` carries the
// error Apple's SDK gives for it (so a too-lenient declaration fails the check).
#import <AppKit/AppKit.h>
#import <UserNotifications/UserNotifications.h>
#import <WebKit/WebKit.h>

#include <stdlib.h>
#include <sys/mount.h>

// Notifications shown while the app is in front, with the default sound.
@interface VerifyNotificationDelegate : NSObject <UNUserNotificationCenterDelegate>
@end

@implementation VerifyNotificationDelegate
- (void)userNotificationCenter:(UNUserNotificationCenter*)center
       willPresentNotification:(UNNotification*)notification
         withCompletionHandler:(void (^)(UNNotificationPresentationOptions))completionHandler {
  completionHandler(UNNotificationPresentationOptionBanner | UNNotificationPresentationOptionList |
                    UNNotificationPresentationOptionSound);
}
@end

// Links to other schemes open in the default browser; the page's own scheme loads.
@interface VerifyNavigationDelegate : NSObject <WKNavigationDelegate>
@end

@implementation VerifyNavigationDelegate
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)action
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler {
  NSURL* url = action.request.URL;
  if (url != nil && ![url.scheme isEqualToString:@"app"]) {
    [[NSWorkspace sharedWorkspace] openURL:url];
    decisionHandler(WKNavigationActionPolicyCancel);
    return;
  }
  decisionHandler(WKNavigationActionPolicyAllow);
}
@end

void accepted(NSImage* image, NSWindow* window, NSEvent* event,
              VerifyNotificationDelegate* notificationDelegate) {
  [image setTemplate:YES];
  BOOL isTemplate = [image isTemplate];
  (void)isTemplate;

  UNMutableNotificationContent* content = [[UNMutableNotificationContent alloc] init];
  content.sound = [UNNotificationSound defaultSound];
  content.sound = UNNotificationSound.defaultSound;
  [UNUserNotificationCenter currentNotificationCenter].delegate = notificationDelegate;

  NSMenu* mainMenu = [[NSMenu alloc] initWithTitle:@""];
  NSMenuItem* editItem = [[NSMenuItem alloc] initWithTitle:@"Edit" action:nil keyEquivalent:@""];
  NSMenu* editMenu = [[NSMenu alloc] initWithTitle:@"Edit"];
  NSMenuItem* copyItem = [[NSMenuItem alloc] initWithTitle:@"Copy"
                                                    action:@selector(copy:)
                                             keyEquivalent:@"c"];
  copyItem.keyEquivalentModifierMask = NSEventModifierFlagCommand;
  [editMenu addItem:copyItem];
  editItem.submenu = editMenu;
  [mainMenu addItem:editItem];
  [mainMenu setSubmenu:editMenu forItem:editItem];
  [NSApplication sharedApplication].mainMenu = mainMenu;
  NSApp.mainMenu = mainMenu;

  // WebKit's context menu items are told apart by identifier or action.
  NSString* identifier = copyItem.identifier;
  NSString* action = NSStringFromSelector(copyItem.action);
  BOOL separator = copyItem.separatorItem;
  (void)identifier;
  (void)action;
  (void)separator;
  [editMenu removeItem:copyItem];

  [NSApp activateIgnoringOtherApps:YES];
  [window orderFrontRegardless];
  BOOL responding = [window makeFirstResponder:window.contentView];
  responding = [window makeFirstResponder:nil];
  (void)responding;
  if (window.miniaturized) [window deminiaturize:nil];
  if ([window isMiniaturized]) [window deminiaturize:nil];
  [window performWindowDragWithEvent:event];
}

// The thread-safe listing: the caller owns and frees the array.
int browsable_volumes() {
  struct statfs* mounts = nullptr;
  int n = getmntinfo_r_np(&mounts, MNT_NOWAIT);
  int shown = 0;
  for (int i = 0; i < n; ++i) {
    if ((mounts[i].f_flags & MNT_DONTBROWSE) == 0 && (mounts[i].f_flags & MNT_LOCAL) != 0) ++shown;
  }
  free(mounts);
  return shown;
}

// Each statement is rejected with the error named on the line above it.
void rejected(NSImage* image, NSWindow* window, void (^decisionHandler)(WKNavigationActionPolicy)) {
  // `template` is a C++ keyword: there is no such property in Objective-C++.
  // expected-error@+1 {{expected unqualified-id}}
  image.template = YES;
  // expected-error@+1 {{assignment to readonly property}}
  window.miniaturized = NO;
  // An NS_ENUM is an enumeration in C++: no integer converts to it.
  // expected-error@+1 {{cannot initialize a parameter of type 'WKNavigationActionPolicy'}}
  decisionHandler(1);
  // expected-error@+2 {{'retain' is unavailable}}
  // expected-error@+1 {{ARC forbids explicit message send of 'retain'}}
  [image retain];
  // expected-error@+1 {{no visible @interface for 'NSWindow' declares the selector 'orderOutNow:'}}
  [window orderOutNow:nil];
  // A menu item's identifier is a string.
  // expected-error@+1 {{incompatible integer to pointer conversion assigning to}}
  [NSMenuItem separatorItem].identifier = 1;
  // expected-error@+1 {{'init' is unavailable}}
  (void)[[UNNotificationSound alloc] init];
  // The first responder is set through the window, never assigned.
  // expected-error@+1 {{assignment to readonly property}}
  window.firstResponder = window.contentView;
}
