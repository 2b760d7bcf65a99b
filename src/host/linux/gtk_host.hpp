#pragma once
// The Linux window host: an undecorated GTK window holding a WebKit web view, made from the web
// view module when the window is first shown (web_view.hpp). The page and its assets come from
// the app:// scheme (never from disk or the network), page events arrive through a script
// message handler, and new bodies go out as an argument of a script call, so data is never
// pasted into script source.
//
// The contract of every method is WindowHost's; the main thread is the GTK thread.
#include <memory>

#include <tl/expected.hpp>

#include "host/window_host.hpp"

namespace host {

// Initialises GTK once for the process; false when no display can be opened.
bool init_gtk(int* argc, char*** argv);

class GtkHost final : public WindowHost {
 public:
  static tl::expected<std::unique_ptr<GtkHost>, WindowError> create(WindowOptions options,
                                                                    AssetResolver assets);
  ~GtkHost() override;

  void set_event_sink(ui::EventSink sink, boost::asio::any_io_executor executor) override;
  void set_event_hook(std::function<void()> hook) override;
  void run_event_hook() override;
  void load(std::string body) override;
  void run() override;
  void quit() override;
  // A hidden window never paints, so it never reports "first-paint".
  void report_progress() override;

  void present(std::string body_html) override;
  void set_title(std::string title) override;
  void window_command(ui::WindowCommand command) override;

  struct Impl;

 private:
  explicit GtkHost(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
