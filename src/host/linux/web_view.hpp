#pragma once
// The window's web view lives in a module of its own (korvane-webview.so, built from
// host/linux/web_view/) that the GTK host opens when the window is first shown: a client started
// hidden, as most days it is, never maps the web engine or the libraries only the engine needs.
//
// The module links GTK and WebKit and none of the client's code (so nothing of ours is loaded
// twice); what it asks of the client goes through `WebViewEvents`. Both sides are built together
// by the same compiler, so a C++ interface crosses the boundary; nothing throws across it. Every
// call is made and answered on the GTK thread.
#include <optional>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace host::web_view {

struct Resource {
  std::string bytes;
  std::string mime;
};

// What the web view asks of the host.
class WebViewEvents {
 public:
  // The page (path "/") or one of its assets from the app:// scheme; none is "not found".
  virtual std::optional<Resource> resource(const std::string& path) = 0;
  // A link the page followed that leads away from the app's page. The view never shows it; the
  // host may hand it elsewhere (a mailto: link to the mail program).
  virtual void foreign_link(const std::string& uri) = 0;
  // A message the page posted, as JSON text (a string message as its own text).
  virtual void message(std::string json) = 0;
  // The page finished loading.
  virtual void loaded() = 0;
  // The loaded page painted its first frame (after `WebView::report_paint`).
  virtual void painted() = 0;

 protected:
  ~WebViewEvents() = default;
};

class WebView {
 public:
  // Destroys the view and its own web context: every web process it started ends.
  virtual ~WebView() = default;
  // The view's widget, for the host to place in its window and watch (button presses).
  virtual GtkWidget* widget() = 0;
  // Loads the app's page (app://korvane/) again.
  virtual void load_page() = 0;
  // Hands a new body (valid UTF-8) to the page runtime as an argument, never as script source.
  virtual void present(const std::string& body) = 0;
  // Asks for one `painted()` once the page on screen has painted.
  virtual void report_paint() = 0;
};

struct WebViewSetup {
  std::string data_dir;   // the engine's own data (local storage, cookies)
  std::string cache_dir;  // and its cache
  WebViewEvents* events = nullptr;
};

// The module's one exported function: a new view, or null when the engine cannot make one.
using MakeWebView = WebView* (*)(const WebViewSetup& setup);
inline constexpr const char* MAKE_WEB_VIEW_SYMBOL = "korvane_make_web_view";
inline constexpr const char* MODULE_FILE_NAME = "korvane-webview.so";

}  // namespace host::web_view
