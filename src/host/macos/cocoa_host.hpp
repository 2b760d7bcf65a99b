#pragma once
// The macOS window host, the counterpart of host/linux/gtk_host.hpp: a borderless NSWindow
// holding a WKWebView. The page and its assets come from the app:// scheme through a scheme
// handler (never from disk or the network), page events arrive through a script message
// handler, and new bodies go out as an argument of `callAsyncJavaScript:arguments:`, never
// pasted into script text. Navigation away from app://korvane/ is refused; closing hides.
//
// The contract of every method is WindowHost's; the main thread is AppKit's. The host must live
// until the main loop has returned (work queued to the main thread refers to it).
#include <memory>

#include <tl/expected.hpp>

#include "host/window_host.hpp"

namespace host {

class CocoaHost final : public WindowHost {
 public:
  static tl::expected<std::unique_ptr<CocoaHost>, WindowError> create(WindowOptions options,
                                                                      AssetResolver assets);
  ~CocoaHost() override;

  void set_event_sink(ui::EventSink sink, boost::asio::any_io_executor executor) override;
  void set_event_hook(std::function<void()> hook) override;
  void run_event_hook() override;
  void load(std::string body) override;
  void run() override;
  void quit() override;
  void report_progress() override;

  void present(std::string body_html) override;
  void set_title(std::string title) override;
  void window_command(ui::WindowCommand command) override;

  struct Impl;

 private:
  explicit CocoaHost(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
