// The WebKitGTK web view of the window, built as the module the GTK host opens on the first show
// (see host/linux/web_view.hpp). The page and its assets come from the app:// scheme (never from
// disk or the network), page messages arrive through a script message handler, and new bodies go
// out as an argument of a script call, so data is never pasted into script source.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <type_traits>

#include "host/linux/web_view.hpp"

namespace host::web_view {
namespace {

constexpr const char* SCHEME = "app";
constexpr const char* PAGE_URI = "app://korvane/";
constexpr const char* MESSAGE_HANDLER = "korvane";
// The page runtime's entry for a new body; the body travels as the argument `body`.
constexpr const char* PRESENT_SCRIPT = "window.korvane.apply(body);";
// Resolves after the page has been painted twice, i.e. once the first frame is on screen.
constexpr const char* PAINTED_SCRIPT =
    "return new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(true))));";

void serve_uri(WebKitURISchemeRequest* request, gpointer data) {
  auto* events = static_cast<WebViewEvents*>(data);
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/index.html") path = "/";
  auto resource = events->resource(path);
  if (!resource) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* holder = new std::string(std::move(resource->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      holder->data(), holder->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
      holder);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                   resource->mime.c_str());
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Only the app's own page may be shown: new windows are refused, and a link elsewhere is refused
// in the view and handed to the host.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* req = webkit_navigation_action_get_request(action);
    const gchar* uri = webkit_uri_request_get_uri(req);
    if (uri == nullptr || g_str_has_prefix(uri, PAGE_URI) == FALSE) {
      webkit_policy_decision_ignore(decision);
      if (uri != nullptr) static_cast<WebViewEvents*>(data)->foreign_link(uri);
      return TRUE;
    }
  }
  return FALSE;
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  gchar* text =
      jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
  if (text == nullptr) return;
  std::string json(text);
  g_free(text);
  static_cast<WebViewEvents*>(data)->message(std::move(json));
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
  return TRUE;  // no browser menu (reload, inspect) in an application window
}

void on_painted(GObject*, GAsyncResult*, gpointer data) {
  static_cast<WebViewEvents*>(data)->painted();
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer data) {
  if (load_event == WEBKIT_LOAD_FINISHED) static_cast<WebViewEvents*>(data)->loaded();
}

class WebKitView final : public WebView {
 public:
  explicit WebKitView(const WebViewSetup& setup) : events_(setup.events) {
    // A fresh context of its own: dropping the view and the context ends every web process.
    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", setup.data_dir.c_str(),
                                        "base-cache-directory", setup.cache_dir.c_str(), nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_register_uri_scheme(context_, SCHEME, serve_uri, events_, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(
        webkit_web_context_get_security_manager(context_), SCHEME);

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, nullptr));
    // Held by us as well as by the window it is placed in, so that destroying it here is safe
    // whether or not the window went first.
    g_object_ref_sink(view_);
    GdkRGBA background{15.0 / 255.0, 23.0 / 255.0, 42.0 / 255.0, 1.0};
    webkit_web_view_set_background_color(view_, &background);

    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_);
    // Connect before registering so that no message can slip through in between.
    std::string signal = std::string("script-message-received::") + MESSAGE_HANDLER;
    g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_script_message), events_);
    webkit_user_content_manager_register_script_message_handler(manager, MESSAGE_HANDLER);

    g_signal_connect(view_, "decide-policy", G_CALLBACK(decide_policy), events_);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), events_);
    g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  }

  ~WebKitView() override {
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), events_);
    g_signal_handlers_disconnect_by_data(view_, events_);
    gtk_widget_destroy(GTK_WIDGET(view_));
    g_object_unref(view_);
    g_object_unref(context_);
  }

  WebKitView(const WebKitView&) = delete;
  WebKitView& operator=(const WebKitView&) = delete;

  GtkWidget* widget() override { return GTK_WIDGET(view_); }

  void load_page() override { webkit_web_view_load_uri(view_, PAGE_URI); }

  void present(const std::string& body) override {
    GVariantDict dict;
    g_variant_dict_init(&dict, nullptr);
    g_variant_dict_insert_value(&dict, "body", g_variant_new_string(body.c_str()));
    GVariant* args = g_variant_dict_end(&dict);
    webkit_web_view_call_async_javascript_function(view_, PRESENT_SCRIPT, -1, args, nullptr,
                                                   nullptr, nullptr, nullptr, nullptr);
  }

  void report_paint() override {
    // The answer goes to the host's events, which outlive every view they are given to.
    webkit_web_view_call_async_javascript_function(view_, PAINTED_SCRIPT, -1, nullptr, nullptr,
                                                   nullptr, nullptr, on_painted, events_);
  }

 private:
  WebViewEvents* events_;
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace
}  // namespace host::web_view

extern "C" __attribute__((visibility("default"))) host::web_view::WebView* korvane_make_web_view(
    const host::web_view::WebViewSetup& setup) {
  if (setup.events == nullptr) return nullptr;
  return new host::web_view::WebKitView(setup);
}

// The host looks the function up by name and calls it through this type.
static_assert(std::is_same_v<decltype(&korvane_make_web_view), host::web_view::MakeWebView>);
