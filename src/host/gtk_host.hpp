#pragma once
// The Linux window host: an undecorated GTK window holding a WebKit web view. The page and its
// assets come from the app:// scheme (never from disk or the network), page events arrive
// through a script message handler, and new bodies go out as an argument of a script call, so
// data is never pasted into script source.
//
// Create and drive it on the GTK (main) thread; `present`, `set_title` and `window_command` may be
// called from any thread and are carried over to the GTK thread.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>
#include <tl/expected.hpp>

#include "app/rgba_image.hpp"
#include "ui/surface.hpp"

namespace host {

struct GtkWindowOptions {
  std::string title;
  int width = 1200;
  int height = 800;
  bool visible = true;
  app::RgbaImage icon;
  // The web view's own storage (cache, local storage).
  std::filesystem::path data_dir;
};

struct Asset {
  std::string bytes;
  std::string mime;
};
// Answers the embedded asset served at an app:// path ("/favicon.ico"), or none.
using AssetResolver = std::function<std::optional<Asset>(std::string_view path)>;

struct GtkHostError {
  enum class Kind { InvalidIcon, Other };
  Kind kind = Kind::Other;
  std::string message;
};

// Initialises GTK once for the process; false when no display can be opened.
bool init_gtk(int* argc, char*** argv);

class GtkHost final : public ui::Surface {
 public:
  static tl::expected<std::unique_ptr<GtkHost>, GtkHostError> create(GtkWindowOptions options,
                                                                     AssetResolver assets);
  ~GtkHost() override;

  // Where page events go; they are posted to `executor` (the app runtime) before the sink runs.
  void set_event_sink(ui::EventSink sink, boost::asio::any_io_executor executor);
  // Runs on the GTK thread after every platform event (input, window, menu) has been handled.
  void set_event_hook(std::function<void()> hook);
  // Runs the hook now; for platform pieces outside this host (the tray menu).
  void run_event_hook();
  // Shows `document` (a whole HTML page) from app://korvane/. GTK thread.
  void load(std::string document);
  // Runs the GTK main loop until `quit`.
  void run();
  void quit();

  // Writes "page-loaded" on standard output once the page has loaded and "first-paint" once it
  // has been painted (for tests and speed measurements; a hidden window never paints). GTK
  // thread, before `load`.
  void report_progress();

  void present(std::string body_html) override;
  void set_title(std::string title) override;
  void window_command(ui::WindowCommand command) override;

  struct Impl;

 private:
  explicit GtkHost(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace host
