// The macOS tray (see status_item_tray.hpp). Built with ARC; main thread only. The icon object
// owns the status item, its menu and the menu's target; destroying it removes the item.
#import <AppKit/AppKit.h>

#include "platform/macos/status_item_tray.hpp"

#include <cstring>
#include <string>

#include "app/rgba_image.hpp"
#include "assets.hpp"

// Receives the menu's choices and hands the item's id to the menu handler.
@interface KorvaneMenuTarget : NSObject
- (instancetype)initWithHandler:(std::function<void(std::string_view)>)onMenu
                          after:(std::function<void()>)after;
- (void)choose:(NSMenuItem*)item;
@end

@implementation KorvaneMenuTarget {
  std::function<void(std::string_view)> _onMenu;
  std::function<void()> _after;
}
- (instancetype)initWithHandler:(std::function<void(std::string_view)>)onMenu
                          after:(std::function<void()>)after {
  if ((self = [super init])) {
    _onMenu = std::move(onMenu);
    _after = std::move(after);
  }
  return self;
}
- (void)choose:(NSMenuItem*)item {
  NSString* ident = item.representedObject;
  if (_onMenu && ident != nil) _onMenu(std::string_view(ident.UTF8String));
  if (_after) _after();
}
@end

namespace platform {
namespace {

NSString* ns_string(const std::string& text) {
  return [[NSString alloc] initWithBytes:text.data()
                                  length:text.size()
                                encoding:NSUTF8StringEncoding]
             ?: @"";
}

// The menu bar draws a template image from its alpha alone, tinted for light and dark bars: the
// full-colour tray picture would show as a solid square. Ours is a one-colour glyph of the app
// icon (36 pixels square, drawn at 18 points so it stays sharp on Retina screens).
constexpr std::string_view TEMPLATE_GLYPH = "icons/tray_template.png";

// The RGBA pixels as an 18-point template image (the menu bar's icon size).
NSImage* template_image(const app::RgbaImage& icon) {
  if (icon.width == 0 || icon.height == 0 ||
      icon.pixels.size() != size_t{icon.width} * icon.height * 4)
    return nil;
  NSBitmapImageRep* rep =
      [[NSBitmapImageRep alloc] initWithBitmapDataPlanes:nullptr
                                              pixelsWide:icon.width
                                              pixelsHigh:icon.height
                                           bitsPerSample:8
                                         samplesPerPixel:4
                                                hasAlpha:YES
                                                isPlanar:NO
                                          colorSpaceName:NSDeviceRGBColorSpace
                                            bitmapFormat:NSBitmapFormatAlphaNonpremultiplied
                                             bytesPerRow:icon.width * 4
                                            bitsPerPixel:32];
  if (rep == nil) return nil;
  std::memcpy(rep.bitmapData, icon.pixels.data(), icon.pixels.size());
  NSImage* image = [[NSImage alloc] initWithSize:NSMakeSize(18, 18)];
  [image addRepresentation:rep];
  [image setTemplate:YES];
  return image;
}

class StatusItemTrayIcon final : public app::TrayIcon {
 public:
  ~StatusItemTrayIcon() override {
    if (item_ != nil) [[NSStatusBar systemStatusBar] removeStatusItem:item_];
  }

  NSStatusItem* item_ = nil;
  NSMenu* menu_ = nil;
  KorvaneMenuTarget* target_ = nil;
};

}  // namespace

tl::expected<std::unique_ptr<app::TrayIcon>, std::string> StatusItemTrayFacility::build(
    app::TrayIconOptions options, std::function<void(std::string_view id)> on_menu,
    std::function<void()> on_icon) {
  // `options.icon` is the full-colour picture the other trays show; the menu bar takes the glyph.
  auto glyph = app::decode_png_rgba(assets::get(TEMPLATE_GLYPH));
  if (!glyph) return tl::unexpected("cannot read the tray glyph: " + glyph.error());
  NSImage* image = template_image(*glyph);
  if (image == nil) return tl::unexpected(std::string("cannot make the tray icon image"));

  auto icon = std::make_unique<StatusItemTrayIcon>();
  icon->target_ = [[KorvaneMenuTarget alloc] initWithHandler:std::move(on_menu) after:after_event_];
  icon->menu_ = [[NSMenu alloc] init];
  icon->menu_.autoenablesItems = NO;  // the items' own enabled state counts
  for (const auto& entry : options.menu) {
    NSMenuItem* item = [[NSMenuItem alloc] initWithTitle:ns_string(entry.text)
                                                  action:@selector(choose:)
                                           keyEquivalent:@""];
    item.target = icon->target_;
    item.representedObject = ns_string(entry.id);
    item.enabled = entry.enabled;
    [icon->menu_ addItem:item];
  }

  icon->item_ = [[NSStatusBar systemStatusBar] statusItemWithLength:NSSquareStatusItemLength];
  if (icon->item_ == nil || icon->item_.button == nil)
    return tl::unexpected(std::string("cannot create the status item"));
  icon->item_.button.image = image;
  icon->item_.button.toolTip = ns_string(options.tooltip);
  // With a menu attached, a left or right click opens it; no title beside the icon. Clicks on
  // the icon itself carry nothing else, so `on_icon` is never called.
  icon->item_.menu = icon->menu_;
  (void)on_icon;
  return std::unique_ptr<app::TrayIcon>(std::move(icon));
}

}  // namespace platform
