#include "host/linux/gtk_host.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <cstdio>
#include <utility>

#include <boost/asio/post.hpp>

#include "host/mail_link.hpp"
#include "host/page_presenter.hpp"
#include "ui/event.hpp"
#include "util/log.hpp"

namespace host {

namespace {

constexpr const char* SCHEME = "app";
constexpr const char* PAGE_URI = "app://korvane/";
constexpr const char* MESSAGE_HANDLER = "korvane";
// The page runtime's entry for a new body; the body travels as the argument `body`.
constexpr const char* PRESENT_SCRIPT = "window.korvane.apply(body);";
// Resolves after the page has been painted twice, i.e. once the first frame is on screen.
constexpr const char* PAINTED_SCRIPT =
    "return new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(true))));";

}  // namespace

struct GtkHost::Impl {
  Impl(WindowOptions opts, AssetResolver resolver)
      : options(std::move(opts)),
        assets(std::move(resolver)),
        presenter(options.title, options.release_after) {}

  WindowOptions options;
  AssetResolver assets;
  PagePresenter presenter;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitWebContext* context = nullptr;
  bool iconified = false;
  bool report_progress = false;  // for the life of the host
  bool report_paint = false;     // for the current load
  guint release_timer = 0;
  std::uint64_t release_ticket = 0;

  // The last button press the web view saw, for window drags.
  bool have_press = false;
  guint press_button = 0;
  gint press_x = 0;
  gint press_y = 0;
  guint32 press_time = 0;

  ui::EventSink sink;
  std::optional<boost::asio::any_io_executor> sink_executor;
  std::function<void()> hook;

  // Carries out what the presenter decided.
  void carry_out(PagePresenter::Step step);
  void load_page();
  void send_body(const std::string& body);
  void run_command(ui::WindowCommand command);
  void create_view();
  void schedule_release();
  void stop_release_timer();
  void release_view();
  void restore_view();
};

namespace {

GtkHost* INSTANCE_FOR_EVENTS = nullptr;

std::string valid_utf8(std::string text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(fixed);
  g_free(fixed);
  return out;
}

// Runs `fn` on the GTK thread: at once when already there, else from the main loop.
template <class F>
void on_gtk_thread(F fn) {
  auto* heap = new F(std::move(fn));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<F*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<F*>(data); });
}

void serve_uri(WebKitURISchemeRequest* request, gpointer data) {
  auto* impl = static_cast<GtkHost::Impl*>(data);
  std::string path = webkit_uri_scheme_request_get_path(request);
  std::optional<Asset> asset;
  if (path.empty() || path == "/" || path == "/index.html") {
    asset = Asset{impl->presenter.document(), "text/html; charset=utf-8"};
  } else if (impl->assets) {
    asset = impl->assets(path);
  }
  if (!asset) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* holder = new std::string(std::move(asset->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      holder->data(), holder->size(), [](gpointer p) { delete static_cast<std::string*>(p); },
      holder);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                   asset->mime.c_str());
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Hands a mailto: link to the desktop's default mail program; failures are logged only.
void open_mail_link(const gchar* uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) {
    util::log::warn(std::string("cannot open the mail program: ") +
                    (error != nullptr ? error->message : "unknown error"));
    if (error != nullptr) g_error_free(error);
  }
}

// Only the app's own page may be shown in the window: links elsewhere and new windows are refused;
// a mailto: link goes to the mail program instead.
gboolean decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* req = webkit_navigation_action_get_request(action);
    const gchar* uri = webkit_uri_request_get_uri(req);
    if (uri != nullptr && is_mail_link(uri)) {
      open_mail_link(uri);
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (uri == nullptr || g_str_has_prefix(uri, PAGE_URI) == FALSE) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* impl = static_cast<GtkHost::Impl*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  std::string json;
  if (jsc_value_is_string(value)) {
    gchar* s = jsc_value_to_string(value);
    json = s;
    g_free(s);
  } else {
    gchar* s = jsc_value_to_json(value, 0);
    if (s != nullptr) {
      json = s;
      g_free(s);
    }
  }
  if (json.size() > ui::MAX_EVENT_BYTES) return;
  auto event = ui::parse_page_event(json);
  if (!event || !impl->sink || !impl->sink_executor) return;
  boost::asio::post(*impl->sink_executor, [sink = impl->sink, event = std::move(*event)]() mutable {
    sink(std::move(event));
  });
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* impl = static_cast<GtkHost::Impl*>(data);
  if (event->type == GDK_BUTTON_PRESS) {
    impl->have_press = true;
    impl->press_button = event->button;
    impl->press_x = static_cast<gint>(event->x_root);
    impl->press_y = static_cast<gint>(event->y_root);
    impl->press_time = event->time;
  }
  return FALSE;
}

// Any way the window goes away (close button, the page's hide command) starts the release timer;
// any way it comes back brings the web view back first.
void on_window_hide(GtkWidget*, gpointer data) {
  static_cast<GtkHost::Impl*>(data)->schedule_release();
}

void on_window_show(GtkWidget*, gpointer data) {
  auto* impl = static_cast<GtkHost::Impl*>(data);
  impl->stop_release_timer();
  impl->carry_out(impl->presenter.shown());
}

void say(const char* line) {
  std::fputs(line, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer) {
  // Closing only hides: the client keeps working from the tray.
  gtk_widget_hide(widget);
  return TRUE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* impl = static_cast<GtkHost::Impl*>(data);
  impl->iconified = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  return FALSE;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                         gpointer) {
  return TRUE;  // no browser menu (reload, inspect) in an application window
}

void on_painted(GObject*, GAsyncResult*, gpointer) {
  say("first-paint");
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent load_event, gpointer data) {
  auto* impl = static_cast<GtkHost::Impl*>(data);
  if (load_event != WEBKIT_LOAD_FINISHED) return;
  impl->carry_out(impl->presenter.page_loaded());
  if (impl->report_paint) {
    impl->report_paint = false;
    say("page-loaded");
    webkit_web_view_call_async_javascript_function(view, PAINTED_SCRIPT, -1, nullptr, nullptr,
                                                   nullptr, nullptr, on_painted, nullptr);
  }
}

void dispatch_event(GdkEvent* event, gpointer) {
  gtk_main_do_event(event);
  if (INSTANCE_FOR_EVENTS != nullptr) INSTANCE_FOR_EVENTS->run_event_hook();
}

GdkPixbuf* make_icon(const app::RgbaImage& icon) {
  if (icon.width == 0 || icon.height == 0 || icon.width > 4096 || icon.height > 4096 ||
      icon.pixels.size() != size_t{icon.width} * icon.height * 4) {
    return nullptr;
  }
  GBytes* bytes = g_bytes_new(icon.pixels.data(), icon.pixels.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace

void GtkHost::Impl::carry_out(PagePresenter::Step step) {
  host::carry_out(step, *this);
}

void GtkHost::Impl::load_page() {
  webkit_web_view_load_uri(view, PAGE_URI);
}

void GtkHost::Impl::send_body(const std::string& body) {
  GVariantDict dict;
  g_variant_dict_init(&dict, nullptr);
  std::string text = valid_utf8(body);
  g_variant_dict_insert_value(&dict, "body", g_variant_new_string(text.c_str()));
  GVariant* args = g_variant_dict_end(&dict);
  webkit_web_view_call_async_javascript_function(view, PRESENT_SCRIPT, -1, args, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

void GtkHost::Impl::run_command(ui::WindowCommand command) {
  GtkWindow* win = GTK_WINDOW(window);
  switch (command) {
    case ui::WindowCommand::Minimize:
      if (!iconified) gtk_window_iconify(win);
      break;
    case ui::WindowCommand::ToggleMaximize:
      if (gtk_window_is_maximized(win)) {
        gtk_window_unmaximize(win);
      } else {
        gtk_window_maximize(win);
      }
      break;
    case ui::WindowCommand::Hide:
      gtk_widget_hide(window);
      break;
    case ui::WindowCommand::ShowAndFocus:
      gtk_widget_show(window);
      // A minimised window is made visible but keeps its place in the task bar.
      if (gtk_widget_get_visible(window) && !iconified) gtk_window_present(win);
      break;
    case ui::WindowCommand::StartDrag:
      if (have_press && gtk_widget_get_visible(window)) {
        gtk_window_begin_move_drag(win, static_cast<gint>(press_button), press_x, press_y,
                                   press_time);
      }
      break;
  }
}

// The web view with a fresh context of its own: releasing both ends every web process.
void GtkHost::Impl::create_view() {
  std::string data_dir = options.data_dir.string();
  std::string cache_dir = (options.data_dir / "cache").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(context, SCHEME, serve_uri, this, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), SCHEME);

  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  GdkRGBA background{15.0 / 255.0, 23.0 / 255.0, 42.0 / 255.0, 1.0};
  webkit_web_view_set_background_color(view, &background);

  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  // Connect before registering so that no message can slip through in between.
  std::string signal = std::string("script-message-received::") + MESSAGE_HANDLER;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler(manager, MESSAGE_HANDLER);

  g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show(GTK_WIDGET(view));
}

void GtkHost::Impl::schedule_release() {
  auto timer = presenter.hidden();
  if (!timer) return;
  release_ticket = timer->ticket;
  release_timer = g_timeout_add_seconds(
      static_cast<guint>(timer->delay.count()),
      [](gpointer data) -> gboolean {
        auto* impl = static_cast<GtkHost::Impl*>(data);
        impl->release_timer = 0;
        impl->carry_out(impl->presenter.release_due(impl->release_ticket,
                                                    gtk_widget_get_visible(impl->window)));
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkHost::Impl::stop_release_timer() {
  if (release_timer == 0) return;
  g_source_remove(release_timer);
  release_timer = 0;
}

// Drops the web view and its processes (the presenter keeps what it showed).
void GtkHost::Impl::release_view() {
  gtk_widget_destroy(GTK_WIDGET(view));
  view = nullptr;
  g_object_unref(context);
  context = nullptr;
  have_press = false;
  if (report_progress) say("view-released");
}

// A new view around the presenter's document, which already holds the newest body.
void GtkHost::Impl::restore_view() {
  if (report_progress) say("view-restored");
  create_view();
  report_paint = report_progress;
  webkit_web_view_load_uri(view, PAGE_URI);
}

bool init_gtk(int* argc, char*** argv) {
  return gtk_init_check(argc, argv) != FALSE;
}

tl::expected<std::unique_ptr<GtkHost>, WindowError> GtkHost::create(WindowOptions options,
                                                                    AssetResolver assets) {
  auto impl = std::make_unique<Impl>(std::move(options), std::move(assets));
  const auto& opt = impl->options;

  GdkPixbuf* icon = make_icon(opt.icon);
  if (icon == nullptr) {
    return tl::unexpected(WindowError{WindowError::Kind::InvalidIcon, "invalid window icon"});
  }

  std::error_code ec;
  std::filesystem::create_directories(opt.data_dir, ec);
  impl->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* win = GTK_WINDOW(impl->window);
  gtk_window_set_title(win, opt.title.c_str());
  gtk_window_set_default_size(win, opt.width, opt.height);
  gtk_window_set_resizable(win, TRUE);
  gtk_window_set_decorated(win, FALSE);
  gtk_window_set_icon(win, icon);
  g_object_unref(icon);
  // The window's own background shows until the web view paints.
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window { background-color: #0F172A; }", -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(impl->window),
                                 GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
  g_signal_connect(impl->window, "delete-event", G_CALLBACK(on_delete), nullptr);
  g_signal_connect(impl->window, "window-state-event", G_CALLBACK(on_window_state), impl.get());
  g_signal_connect(impl->window, "hide", G_CALLBACK(on_window_hide), impl.get());
  g_signal_connect(impl->window, "show", G_CALLBACK(on_window_show), impl.get());
  // No web view yet: it is made when the window first shows (see PagePresenter).
  gtk_widget_realize(impl->window);

  auto host = std::unique_ptr<GtkHost>(new GtkHost(std::move(impl)));
  INSTANCE_FOR_EVENTS = host.get();
  gdk_event_handler_set(dispatch_event, nullptr, nullptr);
  return host;
}

GtkHost::GtkHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

GtkHost::~GtkHost() {
  if (INSTANCE_FOR_EVENTS == this) {
    INSTANCE_FOR_EVENTS = nullptr;
    gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr,
                          nullptr);
  }
  // Destroying hides the window first; its hide handler must not start a timer now.
  if (impl_->window != nullptr) g_signal_handlers_disconnect_by_data(impl_->window, impl_.get());
  impl_->stop_release_timer();
  if (impl_->window != nullptr) gtk_widget_destroy(impl_->window);
  if (impl_->context != nullptr) g_object_unref(impl_->context);
}

void GtkHost::set_event_sink(ui::EventSink sink, boost::asio::any_io_executor executor) {
  impl_->sink = std::move(sink);
  impl_->sink_executor = std::move(executor);
}

void GtkHost::set_event_hook(std::function<void()> hook) {
  impl_->hook = std::move(hook);
}

void GtkHost::run_event_hook() {
  if (impl_->hook) impl_->hook();
}

void GtkHost::load(std::string body) {
  impl_->carry_out(impl_->presenter.load(std::move(body), impl_->options.visible));
  if (impl_->options.visible) gtk_widget_show(impl_->window);
  if (impl_->report_progress) say("window-ready");
}

void GtkHost::report_progress() {
  impl_->report_progress = true;
  impl_->report_paint = true;
}

void GtkHost::run() {
  gtk_main();
}

void GtkHost::quit() {
  on_gtk_thread([] { gtk_main_quit(); });
}

void GtkHost::present(std::string body_html) {
  Impl* impl = impl_.get();
  on_gtk_thread([impl, body = std::move(body_html)]() mutable {
    impl->carry_out(impl->presenter.present(std::move(body)));
  });
}

void GtkHost::set_title(std::string title) {
  Impl* impl = impl_.get();
  on_gtk_thread([impl, title = std::move(title)] {
    gtk_window_set_title(GTK_WINDOW(impl->window), valid_utf8(title).c_str());
  });
}

void GtkHost::window_command(ui::WindowCommand command) {
  Impl* impl = impl_.get();
  on_gtk_thread([impl, command] { impl->run_command(command); });
}

}  // namespace host
