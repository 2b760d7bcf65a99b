// AppKit: the parts the client uses. Declarations only, each from the class's page in Apple's
// AppKit documentation (see tests/macos-sdk/README.md).
#pragma once

#import <Foundation/Foundation.h>

// Under C++ this is `extern "C"`. A namespace-scope `const` without `extern` would have internal
// linkage there and could not refer to the framework's definition.
#define APPKIT_EXTERN FOUNDATION_EXTERN

// From here to NS_ASSUME_NONNULL_END an unmarked object pointer counts as nonnull, so a result or
// argument that may be nil has to say `nullable`. Clang rejects an #include inside such a region,
// which is why the import stands above it.
NS_ASSUME_NONNULL_BEGIN

@class NSWindow, NSView, NSMenu, NSMenuItem, NSEvent, NSImage, NSImageRep, NSColor;
// Forward declarations, because the classes refer to one another in a circle: NSResponder names
// NSMenu and NSView names NSWindow before either interface appears.
@class NSGraphicsContext, NSScreen, NSStatusBar, NSStatusItem, NSApplication;

// ---- NSGraphics / NSColorSpace names
typedef NSString* NSColorSpaceName NS_TYPED_ENUM;
APPKIT_EXTERN NSColorSpaceName const NSCalibratedRGBColorSpace;
APPKIT_EXTERN NSColorSpaceName const NSDeviceRGBColorSpace;

// These numbers reach the framework as plain integers. A wrong one would compile and link without
// a complaint and show only at run time.
typedef NS_ENUM(NSUInteger, NSBackingStoreType) {
  NSBackingStoreRetained = 0,
  NSBackingStoreNonretained = 1,
  NSBackingStoreBuffered = 2,
};

// ---- NSEvent
typedef NS_ENUM(NSUInteger, NSEventType) {
  // The numbering has gaps (17 to 22, 22 to 25), so the values are written out. They also serve as
  // bit positions in NSEventMask: changing one here moves its mask bit too.
  NSEventTypeLeftMouseDown = 1,
  NSEventTypeLeftMouseUp = 2,
  NSEventTypeRightMouseDown = 3,
  NSEventTypeRightMouseUp = 4,
  NSEventTypeMouseMoved = 5,
  NSEventTypeLeftMouseDragged = 6,
  NSEventTypeRightMouseDragged = 7,
  NSEventTypeMouseEntered = 8,
  NSEventTypeMouseExited = 9,
  NSEventTypeKeyDown = 10,
  NSEventTypeKeyUp = 11,
  NSEventTypeFlagsChanged = 12,
  NSEventTypeAppKitDefined = 13,
  NSEventTypeSystemDefined = 14,
  NSEventTypeApplicationDefined = 15,
  NSEventTypePeriodic = 16,
  NSEventTypeCursorUpdate = 17,
  NSEventTypeScrollWheel = 22,
  NSEventTypeOtherMouseDown = 25,
  NSEventTypeOtherMouseUp = 26,
  NSEventTypeOtherMouseDragged = 27,
};

// One bit per event type, at the position given by the type's number: key down is 1 << 10 = 0x400,
// key up is 1 << 11 = 0x800, and a monitor for both passes 0xC00.
typedef NS_OPTIONS(unsigned long long, NSEventMask) {
  // `1ULL` keeps the shift in 64 bits, like the mask's own type.
  NSEventMaskLeftMouseDown = 1ULL << NSEventTypeLeftMouseDown,
  NSEventMaskLeftMouseUp = 1ULL << NSEventTypeLeftMouseUp,
  NSEventMaskRightMouseDown = 1ULL << NSEventTypeRightMouseDown,
  NSEventMaskRightMouseUp = 1ULL << NSEventTypeRightMouseUp,
  NSEventMaskMouseMoved = 1ULL << NSEventTypeMouseMoved,
  NSEventMaskLeftMouseDragged = 1ULL << NSEventTypeLeftMouseDragged,
  NSEventMaskKeyDown = 1ULL << NSEventTypeKeyDown,
  NSEventMaskKeyUp = 1ULL << NSEventTypeKeyUp,
  NSEventMaskFlagsChanged = 1ULL << NSEventTypeFlagsChanged,
  NSEventMaskApplicationDefined = 1ULL << NSEventTypeApplicationDefined,
  NSEventMaskScrollWheel = 1ULL << NSEventTypeScrollWheel,
  NSEventMaskAny = NSUIntegerMax,
};

// The flags start at bit 16, and the device-independent mask keeps bits 16 to 31. Apply it before
// comparing for equality, since the low bits can carry device-dependent data: Shift with Command
// is 0x20000 | 0x100000 = 0x120000 after masking.
typedef NS_OPTIONS(NSUInteger, NSEventModifierFlags) {
  NSEventModifierFlagCapsLock = 1 << 16,
  NSEventModifierFlagShift = 1 << 17,
  NSEventModifierFlagControl = 1 << 18,
  NSEventModifierFlagOption = 1 << 19,
  NSEventModifierFlagCommand = 1 << 20,
  NSEventModifierFlagNumericPad = 1 << 21,
  NSEventModifierFlagHelp = 1 << 22,
  NSEventModifierFlagFunction = 1 << 23,
  NSEventModifierFlagDeviceIndependentFlagsMask = 0xffff0000UL,
};

// ---- NSResponder
@interface NSResponder : NSObject <NSCoding>
- (instancetype)init NS_DESIGNATED_INITIALIZER;
// Weak, so the responder chain owns nothing: whoever put a responder there has to keep it alive.
@property(nullable, weak) NSResponder* nextResponder;
- (void)mouseDown:(NSEvent*)event;
- (void)mouseUp:(NSEvent*)event;
- (void)rightMouseDown:(NSEvent*)event;
- (void)keyDown:(NSEvent*)event;
// Read-only: a view that wants key events overrides the getter to return YES.
@property(readonly) BOOL acceptsFirstResponder;
@property(nullable, strong) NSMenu* menu;
@end

// ---- NSView
typedef NS_OPTIONS(NSUInteger, NSAutoresizingMaskOptions) {
  // Zero means that no bit is set, so it cannot be tested with `&`. Width and height sizable
  // together are 2 | 16 = 18: the view then grows with its superview in both directions.
  NSViewNotSizable = 0,
  NSViewMinXMargin = 1,
  NSViewWidthSizable = 2,
  NSViewMaxXMargin = 4,
  NSViewMinYMargin = 8,
  NSViewHeightSizable = 16,
  NSViewMaxYMargin = 32,
};

@interface NSView : NSResponder
- (instancetype)initWithFrame:(NSRect)frameRect NS_DESIGNATED_INITIALIZER;
// In the superview's coordinates, while `bounds` is in the view's own.
@property NSRect frame;
@property NSRect bounds;
// A back reference without ownership; the superview holds its subviews, not the reverse. Unlike a
// weak reference it is not set to nil when the object goes away, so do not keep it longer than the
// view stays in the tree.
@property(nullable, readonly, unsafe_unretained) NSView* superview;
@property(copy) NSArray<__kindof NSView*>* subviews;
// nil while the view is not in a window.
@property(nullable, readonly, unsafe_unretained) NSWindow* window;
- (void)addSubview:(NSView*)view;
- (void)removeFromSuperview;
@property NSAutoresizingMaskOptions autoresizingMask;
@property(getter=isHidden) BOOL hidden;
@property(nullable, copy) NSString* toolTip;
// Setting YES only marks the view; the drawing happens in a later pass of the event loop.
@property BOOL needsDisplay;
- (void)willOpenMenu:(NSMenu*)menu withEvent:(NSEvent*)event API_AVAILABLE(macos(10.11));
- (void)didCloseMenu:(NSMenu*)menu withEvent:(nullable NSEvent*)event API_AVAILABLE(macos(10.11));
@end

// ---- NSControl / NSButton / NSStatusBarButton
@interface NSControl : NSView
@property(nullable, weak) id target;
// Sent to `target` when the control is used; with a nil target AppKit searches the responder chain
// for an object that implements it. The target is weak, so something else must own it.
@property(nullable) SEL action;
@property(getter=isEnabled) BOOL enabled;
@end

@interface NSButton : NSControl
@property(copy) NSString* title;
@property(nullable, strong) NSImage* image;
@end

@interface NSStatusBarButton : NSButton
@property BOOL appearsDisabled;
@end

// ---- NSImage / NSImageRep / NSBitmapImageRep
typedef NSString* NSImageName NS_TYPED_EXTENSIBLE_ENUM;

@interface NSImage : NSObject <NSCopying, NSSecureCoding>
- (instancetype)initWithSize:(NSSize)size NS_DESIGNATED_INITIALIZER;
- (nullable instancetype)initWithData:(NSData*)data;
- (nullable instancetype)initWithContentsOfURL:(NSURL*)url;
+ (nullable NSImage*)imageNamed:(NSImageName)name;
// In points. Pixel counts belong to the representations.
@property NSSize size;
- (void)addRepresentation:(NSImageRep*)imageRep;
@property(readonly, copy) NSArray<NSImageRep*>* representations;
// `template` is a C++ keyword: the property exists only outside C++. Objective-C++ calls its
// accessors.
#if !defined(__cplusplus)
@property(getter=isTemplate) BOOL template API_AVAILABLE(macos(10.5));
#else
- (BOOL)isTemplate API_AVAILABLE(macos(10.5));
- (void)setTemplate:(BOOL)isTemplate API_AVAILABLE(macos(10.5));
#endif
@end

@interface NSImageRep : NSObject <NSCopying, NSCoding>
- (instancetype)init NS_DESIGNATED_INITIALIZER;
// In points and independent of the pixel counts: 36 by 36 pixels with a size of 18 by 18 is drawn
// at two pixels per point, which suits a Retina display.
@property NSSize size;
@property BOOL hasAlpha;
@property NSInteger pixelsWide;
@property NSInteger pixelsHigh;
@end

typedef NS_OPTIONS(NSUInteger, NSBitmapFormat) {
  // With no flag set, samples are integers, alpha comes last and colours are premultiplied. Pixels
  // with straight alpha need the nonpremultiplied flag: full red at alpha 128 is stored as 255
  // with it, as 128 without.
  NSBitmapFormatAlphaFirst = 1 << 0,
  NSBitmapFormatAlphaNonpremultiplied = 1 << 1,
  NSBitmapFormatFloatingPointSamples = 1 << 2,
  NSBitmapFormatSixteenBitLittleEndian API_AVAILABLE(macos(10.10)) = (1 << 8),
  NSBitmapFormatThirtyTwoBitLittleEndian API_AVAILABLE(macos(10.10)) = (1 << 9),
  NSBitmapFormatSixteenBitBigEndian API_AVAILABLE(macos(10.10)) = (1 << 10),
  NSBitmapFormatThirtyTwoBitBigEndian API_AVAILABLE(macos(10.10)) = (1 << 11),
};

// With NULL planes the representation allocates its own pixel memory. Planes passed in are
// referenced, not copied, so they must outlive the object.
@interface NSBitmapImageRep : NSImageRep <NSSecureCoding>
- (nullable instancetype)initWithBitmapDataPlanes:(unsigned char* _Nullable* _Nullable)planes
                                       pixelsWide:(NSInteger)width
                                       pixelsHigh:(NSInteger)height
                                    bitsPerSample:(NSInteger)bps
                                  samplesPerPixel:(NSInteger)spp
                                         hasAlpha:(BOOL)alpha
                                         isPlanar:(BOOL)isPlanar
                                   colorSpaceName:(NSColorSpaceName)colorSpaceName
                                     bitmapFormat:(NSBitmapFormat)bitmapFormat
                                      bytesPerRow:(NSInteger)rBytes
                                     bitsPerPixel:(NSInteger)pBits;
- (nullable instancetype)initWithData:(NSData*)data;
// Points into the representation's own memory, so it is not to be freed, nor used after the
// representation is gone.
@property(nullable, readonly) unsigned char* bitmapData NS_RETURNS_INNER_POINTER;
// Step from row to row with this value, not with width times pixel size, because rows may be
// padded: 18 pixels of 4 bytes need 72 bytes but may occupy more.
@property(readonly) NSInteger bytesPerRow;
@property(readonly) NSInteger bitsPerPixel;
@property(readonly) NSBitmapFormat bitmapFormat;
@end

// ---- NSColor
@interface NSColor : NSObject <NSCopying, NSSecureCoding>
+ (NSColor*)colorWithSRGBRed:(CGFloat)red
                       green:(CGFloat)green
                        blue:(CGFloat)blue
                       alpha:(CGFloat)alpha API_AVAILABLE(macos(10.7));
+ (NSColor*)colorWithRed:(CGFloat)red
                   green:(CGFloat)green
                    blue:(CGFloat)blue
                   alpha:(CGFloat)alpha API_AVAILABLE(macos(10.9));
@property(class, strong, readonly) NSColor* clearColor;
@property(class, strong, readonly) NSColor* blackColor;
@property(class, strong, readonly) NSColor* whiteColor;
@property(class, strong, readonly) NSColor* windowBackgroundColor;
@end

@interface NSGraphicsContext : NSObject
@property(class, nullable, strong) NSGraphicsContext* currentContext;
@end

// ---- NSEvent
@interface NSEvent : NSObject <NSCopying, NSCoding>
@property(readonly) NSEventType type;
// Mask with NSEventModifierFlagDeviceIndependentFlagsMask before comparing.
@property(readonly) NSEventModifierFlags modifierFlags;
@property(readonly) NSTimeInterval timestamp;
// nil for an event that belongs to no window; `locationInWindow` is then in screen coordinates.
@property(nullable, readonly, weak) NSWindow* window;
@property(readonly) NSInteger windowNumber;
@property(readonly) NSPoint locationInWindow;
// Valid for mouse events; asking another kind of event raises an exception.
@property(readonly) NSInteger clickCount;
@property(readonly) NSInteger buttonNumber;
// Valid for key events; asking another kind raises an exception.
@property(nullable, readonly, copy) NSString* characters;
@property(nullable, readonly, copy) NSString* charactersIgnoringModifiers;
@property(readonly) short subtype;
@property(readonly) NSInteger data1;
// With `subtype` and `data1`, the free payload of `otherEventWithType:`. Posting such an event is
// the usual way to let `-run` return after `-stop:`, which takes effect once an event has been
// handled.
@property(readonly) NSInteger data2;
+ (nullable NSEvent*)otherEventWithType:(NSEventType)type
                               location:(NSPoint)location
                          modifierFlags:(NSEventModifierFlags)flags
                              timestamp:(NSTimeInterval)time
                           windowNumber:(NSInteger)wNum
                                context:(nullable NSGraphicsContext*)unusedPassNil
                                subtype:(short)subtype
                                  data1:(NSInteger)d1
                                  data2:(NSInteger)d2;
+ (nullable id)addLocalMonitorForEventsMatchingMask:(NSEventMask)mask
                                            handler:(NSEvent* _Nullable (^)(NSEvent* event))block
    API_AVAILABLE(macos(10.6));
+ (nullable id)addGlobalMonitorForEventsMatchingMask:(NSEventMask)mask
                                             handler:(void (^)(NSEvent* event))block
    API_AVAILABLE(macos(10.6));
+ (void)removeMonitor:(id)eventMonitor API_AVAILABLE(macos(10.6));
// Keep the object an add method returns: `removeMonitor:` needs it. A local monitor can return nil
// to swallow an event; a global one watches events sent to other applications and cannot change
// them.
@end

// ---- NSMenu / NSMenuItem
@interface NSMenu : NSObject <NSCopying, NSCoding>
- (instancetype)initWithTitle:(NSString*)title NS_DESIGNATED_INITIALIZER;
@property(copy) NSString* title;
- (void)addItem:(NSMenuItem*)newItem;
- (void)insertItem:(NSMenuItem*)newItem atIndex:(NSInteger)index;
- (NSMenuItem*)addItemWithTitle:(NSString*)string
                         action:(nullable SEL)selector
                  keyEquivalent:(NSString*)charCode;
- (void)removeItem:(NSMenuItem*)item;
- (void)removeAllItems API_AVAILABLE(macos(10.6));
- (void)setSubmenu:(nullable NSMenu*)menu forItem:(NSMenuItem*)item;
@property(copy) NSArray<NSMenuItem*>* items;
@property(readonly) NSInteger numberOfItems;
- (nullable NSMenuItem*)itemWithTitle:(NSString*)title;
// YES by default, and AppKit then works out the enabled state itself and overrides `enabled` on
// the items. Set NO first when the code manages that state.
@property BOOL autoenablesItems;
// Typed plain `id`, so the compiler does not check that the delegate implements the menu
// callbacks. Weak, so the delegate needs another owner.
@property(nullable, weak) id delegate;
@end

typedef NSInteger NSControlStateValue;
// Mixed is nonzero, so a test such as `if (item.state)` takes it for on: compare with
// NSControlStateValueOn.
static const NSControlStateValue NSControlStateValueMixed = -1;
static const NSControlStateValue NSControlStateValueOff = 0;
static const NSControlStateValue NSControlStateValueOn = 1;

// The identifier an item of the interface carries (macOS 10.7).
typedef NSString* NSUserInterfaceItemIdentifier NS_TYPED_EXTENSIBLE_ENUM;

// Lets code find an item by a fixed identifier, which, unlike the title, does not change with the
// language.
@protocol NSUserInterfaceItemIdentification
@property(nullable, copy) NSUserInterfaceItemIdentifier identifier API_AVAILABLE(macos(10.7));
@end

@interface NSMenuItem : NSObject <NSCopying, NSCoding, NSUserInterfaceItemIdentification>
- (instancetype)initWithTitle:(NSString*)string
                       action:(nullable SEL)selector
                keyEquivalent:(NSString*)charCode NS_DESIGNATED_INITIALIZER;
+ (NSMenuItem*)separatorItem;
@property(copy) NSString* title;
@property(nullable, weak) id target;
// While the menu enables items automatically, an item without an action stays disabled.
@property(nullable) SEL action;
// Strong: the item keeps this object alive, so an object that also owns the menu would form a
// cycle.
@property(nullable, strong) id representedObject;
@property(getter=isEnabled) BOOL enabled;
@property(getter=isHidden) BOOL hidden;
@property NSControlStateValue state;
@property(nullable, strong) NSMenu* submenu;
@property(readonly) BOOL hasSubmenu;
// nil until the item is added. An item belongs to one menu at a time, and adding it to a second
// raises an exception. The reference is unowned and is not cleared by the runtime.
@property(nullable, readonly, assign) NSMenu* menu;
// The empty string means no shortcut. An upper-case letter implies Shift: "Q" is Shift with the
// mask below, "q" is not.
@property(copy) NSString* keyEquivalent;
// Command unless set otherwise.
@property NSEventModifierFlags keyEquivalentModifierMask;
@property NSInteger tag;
@property(readonly, getter=isSeparatorItem) BOOL separatorItem;
@end

// ---- NSWindow
typedef NS_OPTIONS(NSUInteger, NSWindowStyleMask) {
  // Borderless is the absence of the other bits. An ordinary window combines titled, closable,
  // miniaturizable and resizable: 1 + 2 + 4 + 8 = 15.
  NSWindowStyleMaskBorderless = 0,
  NSWindowStyleMaskTitled = 1 << 0,
  NSWindowStyleMaskClosable = 1 << 1,
  NSWindowStyleMaskMiniaturizable = 1 << 2,
  NSWindowStyleMaskResizable = 1 << 3,
  NSWindowStyleMaskUnifiedTitleAndToolbar = 1 << 12,
  NSWindowStyleMaskFullScreen = 1 << 14,
  NSWindowStyleMaskFullSizeContentView = 1 << 15,
};

// The methods are optional and AppKit asks whether the delegate implements them, so a misspelled
// selector is silently not called. `windowShouldClose:` is consulted by `performClose:` and the
// close button, not by `close`.
@protocol NSWindowDelegate <NSObject>
@optional
- (BOOL)windowShouldClose:(NSWindow*)sender;
- (void)windowWillClose:(NSNotification*)notification;
- (void)windowDidBecomeKey:(NSNotification*)notification;
- (void)windowDidResignKey:(NSNotification*)notification;
- (void)windowDidMiniaturize:(NSNotification*)notification;
- (void)windowDidDeminiaturize:(NSNotification*)notification;
@end

@interface NSWindow : NSResponder
- (instancetype)initWithContentRect:(NSRect)contentRect
                          styleMask:(NSWindowStyleMask)style
                            backing:(NSBackingStoreType)backingStoreType
                              defer:(BOOL)flag NS_DESIGNATED_INITIALIZER;
@property(copy) NSString* title;
@property NSWindowStyleMask styleMask;
@property(nullable, weak) id<NSWindowDelegate> delegate;
@property(nullable, strong) __kindof NSView* contentView;
@property(null_resettable, copy) NSColor* backgroundColor;
@property(getter=isReleasedWhenClosed) BOOL releasedWhenClosed;
@property(readonly) NSRect frame;
- (void)setFrame:(NSRect)frameRect display:(BOOL)flag;
- (void)setContentSize:(NSSize)size;
@property NSSize minSize;
- (void)center;
- (void)makeKeyAndOrderFront:(nullable id)sender;
- (void)orderFront:(nullable id)sender;
- (void)orderFrontRegardless;
- (BOOL)makeFirstResponder:(nullable NSResponder*)responder;
@property(nullable, readonly, weak) NSResponder* firstResponder;
- (void)orderOut:(nullable id)sender;
- (void)makeKeyWindow;
- (void)close;
- (void)performClose:(nullable id)sender;
- (void)miniaturize:(nullable id)sender;
- (void)deminiaturize:(nullable id)sender;
- (void)zoom:(nullable id)sender;
@property(getter=isMiniaturized, readonly) BOOL miniaturized;
@property(getter=isZoomed, readonly) BOOL zoomed;
@property(getter=isVisible, readonly) BOOL visible;
@property(getter=isKeyWindow, readonly) BOOL keyWindow;
@property(readonly) BOOL canBecomeKeyWindow;
@property(readonly) BOOL canBecomeMainWindow;
@property(readonly) NSInteger windowNumber;
@property(nullable, readonly, strong) NSScreen* screen;
- (void)performWindowDragWithEvent:(NSEvent*)event API_AVAILABLE(macos(10.11));
@end

// ---- NSApplication
typedef NS_ENUM(NSInteger, NSApplicationActivationPolicy) {
  // Numbered 0, 1, 2 by position, so the order must stay. An accessory application has no Dock
  // icon or menu bar but can still show windows; a prohibited one cannot.
  NSApplicationActivationPolicyRegular,
  NSApplicationActivationPolicyAccessory,
  NSApplicationActivationPolicyProhibited,
};

@protocol NSApplicationDelegate <NSObject>
@optional
- (void)applicationDidFinishLaunching:(NSNotification*)notification;
- (void)applicationWillTerminate:(NSNotification*)notification;
- (BOOL)applicationShouldHandleReopen:(NSApplication*)sender hasVisibleWindows:(BOOL)flag;
@end

@interface NSApplication : NSResponder
@property(class, readonly, strong) __kindof NSApplication* sharedApplication;
// Weak: a delegate created in the assignment itself would be freed at once under ARC.
@property(nullable, weak) id<NSApplicationDelegate> delegate;
- (NSApplicationActivationPolicy)activationPolicy API_AVAILABLE(macos(10.6));
- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)activationPolicy
    API_AVAILABLE(macos(10.6));
- (void)activateIgnoringOtherApps:(BOOL)flag
    API_DEPRECATED("Use -activate instead.", macos(10.0, 14.0));
- (void)activate API_AVAILABLE(macos(14.0));
@property(readonly, getter=isActive) BOOL active;
@property(nullable, strong) NSMenu* mainMenu;
@property(readonly, copy) NSArray<NSWindow*>* windows;
- (void)run;
- (void)stop:(nullable id)sender;
- (void)terminate:(nullable id)sender;
- (void)postEvent:(NSEvent*)event atStart:(BOOL)atStart;
@end

APPKIT_EXTERN __kindof NSApplication* _Null_unspecified NSApp;

// ---- NSStatusBar / NSStatusItem
// Global constants (variableLength = -1, squareLength = -2 at run time).
APPKIT_EXTERN const CGFloat NSVariableStatusItemLength;
// Negative lengths are markers, not widths: variable follows the content, square follows the
// thickness of the bar. A positive length is a width in points.
APPKIT_EXTERN const CGFloat NSSquareStatusItemLength;

// The bar does not keep its items alive. The caller has to hold the item it receives, or it
// disappears from the menu bar.
@interface NSStatusBar : NSObject
@property(class, readonly, strong) NSStatusBar* systemStatusBar;
- (NSStatusItem*)statusItemWithLength:(CGFloat)length;
- (void)removeStatusItem:(NSStatusItem*)item;
@property(readonly) CGFloat thickness;
@end

@interface NSStatusItem : NSObject
@property(readonly, weak) NSStatusBar* statusBar;
@property CGFloat length;
// While a menu is set, a click opens it and the button's own action is not sent. Clear it to
// handle clicks in code.
@property(nullable, strong) NSMenu* menu;
@property(nullable, readonly, strong) NSStatusBarButton* button API_AVAILABLE(macos(10.10));
@property(getter=isVisible) BOOL visible API_AVAILABLE(macos(10.12));
@end

// ---- NSWorkspace
@interface NSWorkspace : NSObject
@property(class, readonly, strong) NSWorkspace* sharedWorkspace;
// Sleep and wake notifications are posted here, not to the default center: an observer registered
// there would not hear them.
@property(readonly, strong) NSNotificationCenter* notificationCenter;
- (BOOL)openURL:(NSURL*)url;
@end

APPKIT_EXTERN NSNotificationName const NSWorkspaceWillSleepNotification;
APPKIT_EXTERN NSNotificationName const NSWorkspaceDidWakeNotification;
// Separate from the computer's sleep: displays can sleep while the machine keeps running.
APPKIT_EXTERN NSNotificationName const NSWorkspaceScreensDidSleepNotification
    API_AVAILABLE(macos(10.6));
APPKIT_EXTERN NSNotificationName const NSWorkspaceScreensDidWakeNotification
    API_AVAILABLE(macos(10.6));

// Closes the region opened above; clang reports one left open at the end of a file.
NS_ASSUME_NONNULL_END
