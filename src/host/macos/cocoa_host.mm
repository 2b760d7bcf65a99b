// The macOS window host (see cocoa_host.hpp). Built with ARC. Every Objective-C object below is
// created, used and released on the main thread; the Objective-C helpers hold a plain pointer to
// the host's Impl, which outlives them (the host releases them in its destructor).
#import <AppKit/AppKit.h>
#import <WebKit/WebKit.h>

#include "host/macos/cocoa_host.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/post.hpp>

#include "host/context_menu.hpp"
#include "host/mail_link.hpp"
#include "host/page_presenter.hpp"
#include "runtime/sequence_checker.hpp"
#include "ui/event.hpp"
#include "util/log.hpp"
#include "util/text.hpp"

namespace {

constexpr const char* PAGE_URI = "app://korvane/";
NSString* const SCHEME = @"app";
NSString* const MESSAGE_HANDLER = @"korvane";
// The page runtime's entry for a new body; the body travels as the argument `body`.
NSString* const PRESENT_SCRIPT = @"window.korvane.apply(body);";
// Resolves after the page has been painted twice, i.e. once the first frame is on screen.
NSString* const PAINTED_SCRIPT =
    @"return new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(true))));";

NSString* ns_string(const std::string& text) {
  // Bodies and titles are UTF-8 made by the view layer; anything else is shown as nothing
  // rather than handed to WebKit half-decoded.
  if (!util::text::is_valid_utf8(text)) return @"";
  return [[NSString alloc] initWithBytes:text.data()
                                  length:text.size()
                                encoding:NSUTF8StringEncoding];
}

std::string utf8(NSString* text) {
  const char* s = text != nil ? text.UTF8String : nullptr;
  return s != nullptr ? std::string(s) : std::string();
}

host::MenuEntry menu_entry(NSMenuItem* item) {
  if (item.separatorItem) return host::MenuEntry::Separator;
  std::string action = item.action != nullptr ? utf8(NSStringFromSelector(item.action)) : "";
  return host::menu_entry(utf8(item.identifier), action);
}

// Brings the window to the front with the keyboard: an accessory app is not activated by
// showing its window. From macOS 14 activation is a request the system may decline (another app
// keeps the focus); the window is then still put in front of the other apps' windows, and the
// user's first click makes it key.
void bring_to_front(NSWindow* window) {
  if (@available(macOS 14.0, *)) {
    [NSApp activate];
    [window makeKeyAndOrderFront:nil];
    [window orderFrontRegardless];
  } else {
    [NSApp activateIgnoringOtherApps:YES];
    [window makeKeyAndOrderFront:nil];
  }
}

}  // namespace

struct host::CocoaHost::Impl {
  Impl(host::WindowOptions opts, host::AssetResolver resolver)
      : options(std::move(opts)),
        assets(std::move(resolver)),
        presenter(options.title, options.release_after) {}

  host::WindowOptions options;
  host::AssetResolver assets;
  host::PagePresenter presenter;
  NSWindow* window = nil;
  WKWebView* view = nil;
  id scheme_handler = nil;
  id delegate = nil;
  id event_monitor = nil;
  // The mouse press in the window that is still held, for drags started by the title bar: a drag
  // starts from the press that began it, never from a later or made-up event.
  NSEvent* last_press = nil;

  bool report_progress = false;  // for the life of the host
  bool report_paint = false;     // for the current load

  ui::EventSink sink;
  std::optional<boost::asio::any_io_executor> sink_executor;
  std::function<void()> hook;
  // AppKit's main thread, bound where the host is made.
  [[no_unique_address]] runtime::SequenceChecker main_thread;

  // Carries out what the presenter decided.
  void carry_out(host::PagePresenter::Step step);
  void load_page();
  void send_body(const std::string& body);
  void run_command(ui::WindowCommand command);
  void on_loaded();
  void on_message(id body);
  void create_view();
  void hide_window();
  void show_window();
  void release_view();
  void restore_view();
  std::optional<host::Asset> asset_for(const std::string& path) const;
};

// A borderless window takes the keyboard only when it says it can.
@interface KorvaneWindow : NSWindow
@end

@implementation KorvaneWindow
- (BOOL)canBecomeKeyWindow {
  return YES;
}
- (BOOL)canBecomeMainWindow {
  return YES;
}
@end

// No browser menu (reload, back, inspect) in an application window; a text field keeps Cut,
// Copy and Paste (host/context_menu.hpp). A menu left empty is not shown.
@interface KorvaneWebView : WKWebView
@end

@implementation KorvaneWebView
- (void)willOpenMenu:(NSMenu*)menu withEvent:(NSEvent*)event {
  NSArray<NSMenuItem*>* items = [menu.items copy];
  std::vector<host::MenuEntry> entries;
  entries.reserve(items.count);
  for (NSUInteger i = 0; i < items.count; ++i) entries.push_back(menu_entry(items[i]));
  std::vector<bool> kept = host::kept_menu_entries(entries);
  for (NSUInteger i = 0; i < items.count; ++i) {
    if (!kept[i]) [menu removeItem:items[i]];
  }
}
@end

// Serves app://korvane/: the page document from the host, everything else from the embedded
// assets. Answers synchronously, so no task is ever left in flight.
@interface KorvaneSchemeHandler : NSObject <WKURLSchemeHandler>
- (instancetype)initWithImpl:(host::CocoaHost::Impl*)impl;
@end

@implementation KorvaneSchemeHandler {
  host::CocoaHost::Impl* _impl;
}
- (instancetype)initWithImpl:(host::CocoaHost::Impl*)impl {
  if ((self = [super init])) _impl = impl;
  return self;
}
- (void)webView:(WKWebView*)webView startURLSchemeTask:(id<WKURLSchemeTask>)task {
  NSURL* url = task.request.URL;
  std::string path = url.path.length > 0 ? std::string(url.path.UTF8String) : std::string("/");
  std::optional<host::Asset> asset;
  if ([url.host isEqualToString:@"korvane"]) asset = _impl->asset_for(path);
  if (!asset) {
    [task didFailWithError:[NSError errorWithDomain:NSURLErrorDomain
                                               code:NSURLErrorFileDoesNotExist
                                           userInfo:nil]];
    return;
  }
  NSDictionary* headers = @{
    @"Content-Type" : ns_string(asset->mime),
    @"Content-Length" : [NSString stringWithFormat:@"%zu", asset->bytes.size()],
  };
  [task didReceiveResponse:[[NSHTTPURLResponse alloc] initWithURL:url
                                                       statusCode:200
                                                      HTTPVersion:@"HTTP/1.1"
                                                     headerFields:headers]];
  [task didReceiveData:[NSData dataWithBytes:asset->bytes.data() length:asset->bytes.size()]];
  [task didFinish];
}
- (void)webView:(WKWebView*)webView stopURLSchemeTask:(id<WKURLSchemeTask>)task {
}
@end

// Page events, navigation decisions and the window's close button.
@interface KorvaneDelegate : NSObject <WKScriptMessageHandler,
                                       WKNavigationDelegate,
                                       NSWindowDelegate,
                                       NSApplicationDelegate>
- (instancetype)initWithImpl:(host::CocoaHost::Impl*)impl;
@end

@implementation KorvaneDelegate {
  host::CocoaHost::Impl* _impl;
}
- (instancetype)initWithImpl:(host::CocoaHost::Impl*)impl {
  if ((self = [super init])) _impl = impl;
  return self;
}
- (void)userContentController:(WKUserContentController*)controller
      didReceiveScriptMessage:(WKScriptMessage*)message {
  _impl->on_message(message.body);
}
// Only the app's own page may be shown: links elsewhere are refused, and a mailto: link goes to
// the mail program instead. Without a UI delegate WebKit opens no new windows either.
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)action
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler {
  NSURL* url = action.request.URL;
  NSString* uri = url.absoluteString;
  if (uri != nil && host::is_mail_link(utf8(uri))) {
    if (![[NSWorkspace sharedWorkspace] openURL:url])
      util::log::warn("cannot open the mail program");
    decisionHandler(WKNavigationActionPolicyCancel);
    return;
  }
  BOOL ours = uri != nil && [uri hasPrefix:@(PAGE_URI)];
  decisionHandler(ours ? WKNavigationActionPolicyAllow : WKNavigationActionPolicyCancel);
}
- (void)webView:(WKWebView*)webView didFinishNavigation:(WKNavigation*)navigation {
  _impl->on_loaded();
}
// Closing only hides: the client keeps working from the menu bar.
- (BOOL)windowShouldClose:(NSWindow*)sender {
  _impl->hide_window();
  return NO;
}
// Opening the app again while it runs (from the Finder or Spotlight) shows its window, as
// the menu bar item does; there is nothing else for AppKit to do.
- (BOOL)applicationShouldHandleReopen:(NSApplication*)sender hasVisibleWindows:(BOOL)flag {
  _impl->run_command(ui::WindowCommand::ShowAndFocus);
  return NO;
}
@end

namespace host {

std::optional<Asset> CocoaHost::Impl::asset_for(const std::string& path) const {
  if (path.empty() || path == "/" || path == "/index.html")
    return Asset{presenter.document(), "text/html; charset=utf-8"};
  if (assets) return assets(path);
  return std::nullopt;
}

void CocoaHost::Impl::on_message(id body) {
  std::string json;
  if ([body isKindOfClass:[NSString class]]) {
    const char* s = [(NSString*)body UTF8String];
    if (s != nullptr) json = s;
  } else if (body != nil && [NSJSONSerialization isValidJSONObject:body]) {
    NSData* data = [NSJSONSerialization dataWithJSONObject:body options:0 error:nil];
    if (data != nil) json.assign(static_cast<const char*>(data.bytes), data.length);
  }
  if (json.size() > ui::MAX_EVENT_BYTES) return;
  auto event = ui::parse_page_event(json);
  if (!event || !sink || !sink_executor) return;
  boost::asio::post(*sink_executor,
                    [sink = sink, event = std::move(*event)]() mutable { sink(std::move(event)); });
}

void CocoaHost::Impl::on_loaded() {
  carry_out(presenter.page_loaded());
  if (report_paint && view != nil) {
    report_paint = false;
    std::fputs("page-loaded\n", stdout);
    std::fflush(stdout);
    [view callAsyncJavaScript:PAINTED_SCRIPT
        arguments:@{}
        inFrame:nil
        inContentWorld:WKContentWorld.pageWorld
        completionHandler:^(id result, NSError* error) {
          std::fputs("first-paint\n", stdout);
          std::fflush(stdout);
        }];
  }
}

void CocoaHost::Impl::carry_out(PagePresenter::Step step) {
  KORVANE_DCHECK_ON_SEQUENCE(main_thread);
  host::carry_out(step, *this);
}

void CocoaHost::Impl::load_page() {
  [view loadRequest:[NSURLRequest requestWithURL:[NSURL URLWithString:@(PAGE_URI)]]];
}

void CocoaHost::Impl::send_body(const std::string& body) {
  [view callAsyncJavaScript:PRESENT_SCRIPT
                  arguments:@{@"body" : ns_string(body)}
                    inFrame:nil
             inContentWorld:WKContentWorld.pageWorld
          completionHandler:nil];
}

void CocoaHost::Impl::run_command(ui::WindowCommand command) {
  KORVANE_DCHECK_ON_SEQUENCE(main_thread);
  switch (command) {
    case ui::WindowCommand::Minimize:
      if (!window.miniaturized) [window miniaturize:nil];
      break;
    case ui::WindowCommand::ToggleMaximize:
      [window zoom:nil];
      break;
    case ui::WindowCommand::Hide:
      hide_window();
      break;
    case ui::WindowCommand::ShowAndFocus:
      // The app has no Dock icon, so a minimised window can only come back from here.
      if (window.miniaturized) [window deminiaturize:nil];
      show_window();
      break;
    case ui::WindowCommand::StartDrag:
      if (last_press != nil && window.visible) [window performWindowDragWithEvent:last_press];
      break;
  }
}

// A new web view, the window's only one. On macOS 11 a process pool of its own goes with the
// view, and with it whatever web content process the pool kept; from macOS 12 the setting has no
// effect (every view shares the app's one pool). What releasing the view frees either way: the
// page, its memory and its web content process (WebKit may keep a spare one ready); the
// networking process WebKit runs for the app stays.
void CocoaHost::Impl::create_view() {
  WKWebViewConfiguration* config = [[WKWebViewConfiguration alloc] init];
  config.processPool = [[WKProcessPool alloc] init];
  [config setURLSchemeHandler:scheme_handler forURLScheme:SCHEME];
  [config.userContentController addScriptMessageHandler:delegate name:MESSAGE_HANDLER];
  NSRect frame = window.contentView != nil ? window.contentView.frame
                                           : NSMakeRect(0, 0, options.width, options.height);
  view = [[KorvaneWebView alloc] initWithFrame:frame configuration:config];
  view.navigationDelegate = delegate;
  view.autoresizingMask = NSViewWidthSizable | NSViewHeightSizable;
  if (@available(macOS 12.0, *)) view.underPageBackgroundColor = window.backgroundColor;
  window.contentView = view;
  // Typing and the Edit menu's keys (⌘C, ⌘V) reach the page without a click first.
  [window makeFirstResponder:view];
}

// A release cannot be cancelled once queued; the presenter's ticket makes one from before a
// later show do nothing.
void CocoaHost::Impl::hide_window() {
  [window orderOut:nil];
  auto timer = presenter.hidden();
  if (!timer) return;
  Impl* p = this;  // the host outlives its main-queue work (the process ends on the main thread)
  std::uint64_t ticket = timer->ticket;
  dispatch_after(
      dispatch_time(DISPATCH_TIME_NOW, int64_t(timer->delay.count()) * int64_t(NSEC_PER_SEC)),
      dispatch_get_main_queue(), ^{
        p->carry_out(p->presenter.release_due(ticket, p->window.visible));
      });
}

// Every show, the first one included, brings the window forward with the keyboard.
void CocoaHost::Impl::show_window() {
  carry_out(presenter.shown());
  bring_to_front(window);
}

// Drops the web view and its process (the presenter keeps what it showed).
void CocoaHost::Impl::release_view() {
  [view.configuration.userContentController removeScriptMessageHandlerForName:MESSAGE_HANDLER];
  view.navigationDelegate = nil;
  [view removeFromSuperview];
  window.contentView = [[NSView alloc] initWithFrame:view.frame];
  view = nil;
  last_press = nil;
  if (report_progress) {
    std::fputs("view-released\n", stdout);
    std::fflush(stdout);
  }
}

// A new view around the presenter's document, which already holds the newest body.
void CocoaHost::Impl::restore_view() {
  if (report_progress) {
    std::fputs("view-restored\n", stdout);
    std::fflush(stdout);
  }
  create_view();
  report_paint = report_progress;
  load_page();
}

tl::expected<std::unique_ptr<CocoaHost>, WindowError> CocoaHost::create(WindowOptions options,
                                                                        AssetResolver assets) {
  const auto& icon = options.icon;
  if (icon.width == 0 || icon.height == 0 || icon.width > 4096 || icon.height > 4096 ||
      icon.pixels.size() != size_t{icon.width} * icon.height * 4) {
    return tl::unexpected(WindowError{WindowError::Kind::InvalidIcon, "invalid window icon"});
  }
  auto impl = std::make_unique<Impl>(std::move(options), std::move(assets));
  KORVANE_DCHECK_ON_SEQUENCE(impl->main_thread);
  Impl* p = impl.get();
  // The Dock and the app switcher show the bundle's icon; `icon` is checked for parity with the
  // other hosts. WebKit keeps its data in the default store (a custom folder needs macOS 14).

  p->scheme_handler = [[KorvaneSchemeHandler alloc] initWithImpl:p];
  p->delegate = [[KorvaneDelegate alloc] initWithImpl:p];

  NSRect frame = NSMakeRect(0, 0, p->options.width, p->options.height);
  NSWindowStyleMask style =
      NSWindowStyleMaskBorderless | NSWindowStyleMaskResizable | NSWindowStyleMaskMiniaturizable;
  p->window = [[KorvaneWindow alloc] initWithContentRect:frame
                                               styleMask:style
                                                 backing:NSBackingStoreBuffered
                                                   defer:NO];
  p->window.releasedWhenClosed = NO;
  p->window.title = ns_string(p->options.title);
  // The window's own background shows until the web view paints.
  p->window.backgroundColor = [NSColor colorWithSRGBRed:15.0 / 255.0
                                                  green:23.0 / 255.0
                                                   blue:42.0 / 255.0
                                                  alpha:1.0];
  p->window.delegate = p->delegate;
  [p->window center];
  NSApp.delegate = p->delegate;  // weak: the host holds it
  // No web view yet: it is made when the window first shows (see PagePresenter).

  // Every event AppKit hands the application: keep the mouse press in the window while it is
  // held, and run the event hook once the event has been handled (queued behind it on the main
  // queue). The page asks for a drag after its own mousedown, so the press is still here then;
  // once released it starts no drag.
  p->event_monitor =
      [NSEvent addLocalMonitorForEventsMatchingMask:NSEventMaskAny
                                            handler:^NSEvent*(NSEvent* event) {
                                              if (event.type == NSEventTypeLeftMouseDown &&
                                                  event.window == p->window)
                                                p->last_press = event;
                                              else if (event.type == NSEventTypeLeftMouseUp)
                                                p->last_press = nil;
                                              dispatch_async(dispatch_get_main_queue(), ^{
                                                if (p->hook) p->hook();
                                              });
                                              return event;
                                            }];

  return std::unique_ptr<CocoaHost>(new CocoaHost(std::move(impl)));
}

CocoaHost::CocoaHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

CocoaHost::~CocoaHost() {
  KORVANE_DCHECK_ON_SEQUENCE(impl_->main_thread);
  Impl* p = impl_.get();
  if (p->event_monitor != nil) [NSEvent removeMonitor:p->event_monitor];
  p->presenter.cancel_release();  // a pending release finds nothing to do
  if (p->view != nil) {
    [p->view.configuration.userContentController removeScriptMessageHandlerForName:MESSAGE_HANDLER];
    p->view.navigationDelegate = nil;
  }
  p->window.delegate = nil;
  if (NSApp.delegate == p->delegate) NSApp.delegate = nil;
  [p->window orderOut:nil];
}

void CocoaHost::set_event_sink(ui::EventSink sink, boost::asio::any_io_executor executor) {
  KORVANE_DCHECK_ON_SEQUENCE(impl_->main_thread);
  impl_->sink = std::move(sink);
  impl_->sink_executor = std::move(executor);
}

void CocoaHost::set_event_hook(std::function<void()> hook) {
  KORVANE_DCHECK_ON_SEQUENCE(impl_->main_thread);
  impl_->hook = std::move(hook);
}

void CocoaHost::run_event_hook() {
  KORVANE_DCHECK_ON_SEQUENCE(impl_->main_thread);
  if (impl_->hook) impl_->hook();
}

void CocoaHost::load(std::string body) {
  KORVANE_DCHECK_ON_SEQUENCE(impl_->main_thread);
  impl_->carry_out(impl_->presenter.load(std::move(body), impl_->options.visible));
  if (impl_->options.visible) {
    impl_->show_window();
  } else {
    impl_->hide_window();
  }
  if (impl_->report_progress) {
    std::fputs("window-ready\n", stdout);
    std::fflush(stdout);
  }
}

void CocoaHost::report_progress() {
  KORVANE_DCHECK_ON_SEQUENCE(impl_->main_thread);
  impl_->report_progress = true;
  impl_->report_paint = true;
}

void CocoaHost::run() {
  KORVANE_DCHECK_ON_SEQUENCE(impl_->main_thread);
  [NSApp run];
}

void CocoaHost::quit() {
  dispatch_async(dispatch_get_main_queue(), ^{
    [NSApp stop:nil];
    // `stop:` takes effect after the next event; post one so the loop returns now.
    NSEvent* wake = [NSEvent otherEventWithType:NSEventTypeApplicationDefined
                                       location:NSZeroPoint
                                  modifierFlags:0
                                      timestamp:0
                                   windowNumber:0
                                        context:nil
                                        subtype:0
                                          data1:0
                                          data2:0];
    [NSApp postEvent:wake atStart:YES];
  });
}

void CocoaHost::present(std::string body_html) {
  Impl* p = impl_.get();
  // The block copies the string; it runs on the main thread.
  dispatch_async(dispatch_get_main_queue(), ^{
    p->carry_out(p->presenter.present(body_html));
  });
}

void CocoaHost::set_title(std::string title) {
  Impl* p = impl_.get();
  dispatch_async(dispatch_get_main_queue(), ^{
    KORVANE_DCHECK_ON_SEQUENCE(p->main_thread);
    p->window.title = ns_string(title);
  });
}

void CocoaHost::window_command(ui::WindowCommand command) {
  Impl* p = impl_.get();
  dispatch_async(dispatch_get_main_queue(), ^{
    p->run_command(command);
  });
}

}  // namespace host
