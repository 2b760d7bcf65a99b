// UserNotifications: authorization, requests, content, sounds and the centre's delegate.
// Declarations only, each from the page of the class or protocol in Apple's UserNotifications
// documentation (see tests/macos-sdk/README.md). NS_NONATOMIC_IOSONLY is atomic on macOS.
#pragma once

#import <Foundation/Foundation.h>

// Declares the route of a local notification from request to click. A client asks the shared
// centre for authorization, fills a UNMutableNotificationContent, wraps it in a request and adds
// that to the centre. Adding a request under an identifier already in use replaces the earlier
// one. Results come back nested: a response holds a notification, which holds the request, which
// holds the content, so data put in userInfo can be read again when the user clicks.
#define NS_NONATOMIC_IOSONLY atomic

NS_ASSUME_NONNULL_BEGIN

@class NSDate, UNNotification, UNNotificationResponse, UNNotificationSettings;

// Bits to be joined with |, so sound and alert together are 2 | 4 = 6.
typedef NS_OPTIONS(NSUInteger, UNAuthorizationOptions) {
  UNAuthorizationOptionBadge = (1 << 0),
  UNAuthorizationOptionSound = (1 << 1),
  UNAuthorizationOptionAlert = (1 << 2),
  UNAuthorizationOptionCarPlay = (1 << 3),
  UNAuthorizationOptionCriticalAlert API_AVAILABLE(macos(10.14)) = (1 << 4),
  UNAuthorizationOptionProvidesAppNotificationSettings API_AVAILABLE(macos(10.14)) = (1 << 5),
  UNAuthorizationOptionProvisional API_AVAILABLE(macos(10.14)) = (1 << 6),
} API_AVAILABLE(macos(10.14));

// Chosen for each notification that arrives while the app is in front. The low three bits match
// UNAuthorizationOptions but the higher ones do not: 1 << 3 is List here and CarPlay there, so the
// two sets can't be swapped. From macOS 11 Banner | List (16 | 8 = 24) takes the place of Alert,
// which 10.14 and 10.15 still need.
typedef NS_OPTIONS(NSUInteger, UNNotificationPresentationOptions) {
  UNNotificationPresentationOptionBadge = (1 << 0),
  UNNotificationPresentationOptionSound = (1 << 1),
  UNNotificationPresentationOptionAlert API_DEPRECATED(
      "Use UNNotificationPresentationOptionList and "
      "UNNotificationPresentationOptionBanner",
      macos(10.14, 11.0)) = (1 << 2),
  UNNotificationPresentationOptionList API_AVAILABLE(macos(11.0)) = (1 << 3),
  UNNotificationPresentationOptionBanner API_AVAILABLE(macos(11.0)) = (1 << 4),
} API_AVAILABLE(macos(10.14));
// Zero sets no bit, so passing it to the completion handler shows nothing. Being static, it gives
// each source file its own copy and causes no duplicate symbol at link time.
static const UNNotificationPresentationOptions UNNotificationPresentationOptionNone = 0;

typedef NSString* UNNotificationSoundName NS_TYPED_ENUM;

API_AVAILABLE(macos(10.14))
@interface UNNotificationSound : NSObject <NSCopying, NSSecureCoding>
@property(class, NS_NONATOMIC_IOSONLY, copy, readonly) UNNotificationSound* defaultSound;
+ (instancetype)soundNamed:(UNNotificationSoundName)name;
- (instancetype)init NS_UNAVAILABLE;
@end

API_AVAILABLE(macos(10.14))
@interface UNNotificationContent : NSObject <NSCopying, NSMutableCopying, NSSecureCoding>
@property(NS_NONATOMIC_IOSONLY, readonly, copy) NSString* title;
@property(NS_NONATOMIC_IOSONLY, readonly, copy) NSString* subtitle;
@property(NS_NONATOMIC_IOSONLY, readonly, copy) NSString* body;
@property(NS_NONATOMIC_IOSONLY, readonly, copy, nullable) UNNotificationSound* sound;
@property(NS_NONATOMIC_IOSONLY, readonly, copy) NSString* threadIdentifier;
@property(NS_NONATOMIC_IOSONLY, readonly, copy) NSDictionary* userInfo;
@end

API_AVAILABLE(macos(10.14))
@interface UNMutableNotificationContent : UNNotificationContent
@property(NS_NONATOMIC_IOSONLY, copy) NSString* title;
// The subclass declares the inherited properties again without readonly, which adds the setters.
// With copy, changing a mutable string after it was assigned leaves the content as it was.
@property(NS_NONATOMIC_IOSONLY, copy) NSString* subtitle;
@property(NS_NONATOMIC_IOSONLY, copy) NSString* body;
// Nil delivers the notification silently.
@property(NS_NONATOMIC_IOSONLY, copy, nullable) UNNotificationSound* sound;
// Notifications with the same value are grouped together.
@property(NS_NONATOMIC_IOSONLY, copy) NSString* threadIdentifier;
// Values must be property list types, since the dictionary has to be stored outside the process.
@property(NS_NONATOMIC_IOSONLY, copy) NSDictionary* userInfo;
@end

API_AVAILABLE(macos(10.14))
@interface UNNotificationTrigger : NSObject <NSCopying, NSSecureCoding>
@property(NS_NONATOMIC_IOSONLY, readonly) BOOL repeats;
- (instancetype)init NS_UNAVAILABLE;
@end

API_AVAILABLE(macos(10.14))
@interface UNNotificationRequest : NSObject <NSCopying, NSSecureCoding>
@property(NS_NONATOMIC_IOSONLY, readonly, copy) NSString* identifier;
// Declared copy, so a UNMutableNotificationContent edited after the request was made does not
// alter the request.
@property(NS_NONATOMIC_IOSONLY, readonly, copy) UNNotificationContent* content;
// Nil means deliver at once instead of waiting for a condition.
@property(NS_NONATOMIC_IOSONLY, readonly, copy, nullable) UNNotificationTrigger* trigger;
+ (instancetype)requestWithIdentifier:(NSString*)identifier
                              content:(UNNotificationContent*)content
                              trigger:(nullable UNNotificationTrigger*)trigger;
- (instancetype)init NS_UNAVAILABLE;
@end

API_AVAILABLE(macos(10.14))
@interface UNNotification : NSObject <NSCopying, NSSecureCoding>
@property(NS_NONATOMIC_IOSONLY, readonly, copy) NSDate* date;
@property(NS_NONATOMIC_IOSONLY, readonly, copy) UNNotificationRequest* request;
- (instancetype)init NS_UNAVAILABLE;
@end

API_AVAILABLE(macos(10.14))
@interface UNNotificationResponse : NSObject <NSCopying, NSSecureCoding>
@property(NS_NONATOMIC_IOSONLY, readonly, copy) UNNotification* notification;
// Tells a click on the notification itself from a dismissal or a custom button.
@property(NS_NONATOMIC_IOSONLY, readonly, copy) NSString* actionIdentifier;
- (instancetype)init NS_UNAVAILABLE;
@end

@class UNUserNotificationCenter;

// Both methods are optional. Without the first, a notification that arrives while the app is in
// front is not shown. Each completion handler has to be called once the method's work is done. The
// centre holds its delegate weakly, so the client must keep the object alive, and it should be set
// before the app finishes launching or a click that launched the app can be missed.
API_AVAILABLE(macos(10.14))
@protocol UNUserNotificationCenterDelegate <NSObject>
@optional
- (void)userNotificationCenter:(UNUserNotificationCenter*)center
       willPresentNotification:(UNNotification*)notification
         withCompletionHandler:
             (void (^)(UNNotificationPresentationOptions options))completionHandler;
- (void)userNotificationCenter:(UNUserNotificationCenter*)center
    didReceiveNotificationResponse:(UNNotificationResponse*)response
             withCompletionHandler:(void (^)(void))completionHandler;
@end

API_AVAILABLE(macos(10.14))
@interface UNUserNotificationCenter : NSObject
@property(NS_NONATOMIC_IOSONLY, nullable, weak) id<UNUserNotificationCenterDelegate> delegate;
+ (UNUserNotificationCenter*)currentNotificationCenter;
- (instancetype)init NS_UNAVAILABLE;
- (void)requestAuthorizationWithOptions:(UNAuthorizationOptions)options
                      completionHandler:
                          (void (^)(BOOL granted, NSError* _Nullable error))completionHandler;
- (void)addNotificationRequest:(UNNotificationRequest*)request
         withCompletionHandler:(nullable void (^)(NSError* _Nullable error))completionHandler;
- (void)removeAllDeliveredNotifications;
@end

NS_ASSUME_NONNULL_END
