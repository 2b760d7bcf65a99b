#pragma once
// A native window showing the page in the system's web view: undecorated, 1200 × 800 by default,
// the page and its assets from the app:// scheme (never from disk or the network), page events
// from a script message handler, new bodies passed to the page runtime as a script argument
// (never pasted into script text). Closing the window hides it. One implementation per operating
// system (GTK and WebKitGTK on Linux, AppKit and WKWebView on macOS), made by the platform.
//
// Create and drive it on the main thread (the thread that creates it; debug builds check every
// main-thread method); `present`, `set_title` and `window_command` may be called from any thread
// and are carried over to the main thread.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/any_io_executor.hpp>

#include "app/rgba_image.hpp"
#include "ui/surface.hpp"

namespace host {

struct WindowOptions {
  std::string title;
  int width = 1200;
  int height = 800;
  bool visible = true;
  app::RgbaImage icon;
  // The web view's own storage (cache, local storage).
  std::filesystem::path data_dir;
  // After the window has been hidden this long, the web view and its processes are released;
  // showing the window creates a new one holding the current page. Zero: never released.
  std::chrono::seconds release_after{60};
};

struct Asset {
  std::string bytes;
  std::string mime;
};
// Answers the embedded asset served at an app:// path ("/favicon.ico"), or none.
using AssetResolver = std::function<std::optional<Asset>(std::string_view path)>;

struct WindowError {
  enum class Kind { InvalidIcon, Other };
  Kind kind = Kind::Other;
  std::string message;
};

class WindowHost : public ui::Surface {
 public:
  // Where page events go; they are posted to `executor` (the app runtime) before the sink runs.
  virtual void set_event_sink(ui::EventSink sink, boost::asio::any_io_executor executor) = 0;
  // Runs on the main thread after every platform event (input, window, menu) has been handled.
  virtual void set_event_hook(std::function<void()> hook) = 0;
  // Runs the hook now; for platform pieces outside the window (the tray menu).
  virtual void run_event_hook() = 0;
  // Shows the page around `body` (the view's first body) from app://korvane/; a window that
  // starts hidden makes its web view only when first shown. A later `present` of the same body
  // changes nothing. Main thread.
  virtual void load(std::string body) = 0;
  // Runs the platform's event loop until `quit`. Main thread.
  virtual void run() = 0;
  virtual void quit() = 0;
  // Writes "window-ready" on standard output once `load` has run, "page-loaded" once the page has
  // loaded and "first-paint" once it has been painted (tests and speed measurements); after a
  // released web view is re-created, "view-released" and "view-restored" at the two moments and
  // "first-paint" again. Main thread, before `load`.
  virtual void report_progress() = 0;
};

}  // namespace host
