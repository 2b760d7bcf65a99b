#include "host/linux/gtk_host.hpp"

#include <gtk/gtk.h>

#include <cstdint>
#include <cstdio>
#include <utility>

#include <boost/asio/post.hpp>

#include "host/linux/web_view.hpp"
#include "host/linux/web_view_loader.hpp"
#include "host/mail_link.hpp"
#include "host/page_presenter.hpp"
#include "runtime/sequence_checker.hpp"
#include "ui/event.hpp"
#include "util/log.hpp"

namespace host {

struct GtkHost::Impl final : web_view::WebViewEvents {
  Impl(WindowOptions opts, AssetResolver resolver)
      : options(std::move(opts)),
        assets(std::move(resolver)),
        presenter(options.title, options.release_after) {}

  WindowOptions options;
  AssetResolver assets;
  PagePresenter presenter;
  GtkWidget* window = nullptr;
  std::unique_ptr<web_view::WebView> view;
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
  // The GTK thread, bound where the host is made.
  [[no_unique_address]] runtime::SequenceChecker main_thread;

  // Carries out what the presenter decided.
  void carry_out(PagePresenter::Step step);
  void load_page();
  void send_body(const std::string& body);
  void run_command(ui::WindowCommand command);
  void create_view();
  void schedule_release();
  void stop_release_timer();
  void release_view();
  void drop_view();
  void restore_view();

  // What the web view asks of the host.
  std::optional<web_view::Resource> resource(const std::string& path) override;
  void foreign_link(const std::string& uri) override;
  void message(std::string json) override;
  void loaded() override;
  void painted() override;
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

// Runs `fn` on the GTK thread: at once when called from inside its running loop, else queued to
// that loop. Not g_main_context_invoke: until gtk_main holds the default context, that runs the
// function on whichever thread asks, and the app runtime presents its first bodies while the
// main thread is still setting the window up.
template <class F>
void on_gtk_thread(F fn) {
  if (g_main_context_is_owner(g_main_context_default())) {
    fn();
    return;
  }
  auto* heap = new F(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<F*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<F*>(data); });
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
  KORVANE_DCHECK_ON_SEQUENCE(main_thread);
  host::carry_out(step, *this);
}

std::optional<web_view::Resource> GtkHost::Impl::resource(const std::string& path) {
  std::optional<Asset> asset;
  if (path == "/") {
    asset = Asset{presenter.document(), "text/html; charset=utf-8"};
  } else if (assets) {
    asset = assets(path);
  }
  if (!asset) return std::nullopt;
  return web_view::Resource{std::move(asset->bytes), std::move(asset->mime)};
}

// Only the app's own page is shown in the window; a mailto: link goes to the mail program.
void GtkHost::Impl::foreign_link(const std::string& uri) {
  if (is_mail_link(uri)) open_mail_link(uri.c_str());
}

void GtkHost::Impl::message(std::string json) {
  if (json.size() > ui::MAX_EVENT_BYTES) return;
  auto event = ui::parse_page_event(json);
  if (!event || !sink || !sink_executor) return;
  boost::asio::post(*sink_executor,
                    [sink = sink, event = std::move(*event)]() mutable { sink(std::move(event)); });
}

void GtkHost::Impl::loaded() {
  carry_out(presenter.page_loaded());
  if (report_paint && view) {
    report_paint = false;
    say("page-loaded");
    view->report_paint();
  }
}

void GtkHost::Impl::painted() {
  say("first-paint");
}

void GtkHost::Impl::load_page() {
  if (view) view->load_page();
}

void GtkHost::Impl::send_body(const std::string& body) {
  if (view) view->present(valid_utf8(body));
}

void GtkHost::Impl::run_command(ui::WindowCommand command) {
  KORVANE_DCHECK_ON_SEQUENCE(main_thread);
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

// The web view, from the module opened at the first call. Without the module the window keeps
// its plain background and the failure is logged; the client goes on working from the tray.
void GtkHost::Impl::create_view() {
  auto make = web_view::load_module();
  if (!make) {
    util::log::error("the window cannot show its pages: " + make.error());
    std::fprintf(stderr, "the window cannot show its pages: %s\n", make.error().c_str());
    return;
  }
  web_view::WebViewSetup setup{options.data_dir.string(), (options.data_dir / "cache").string(),
                               this};
  view.reset((*make)(setup));
  if (!view) {
    util::log::error("the window cannot show its pages: the web engine made no view");
    return;
  }
  GtkWidget* widget = view->widget();
  g_signal_connect(widget, "button-press-event", G_CALLBACK(on_button_press), this);
  gtk_container_add(GTK_CONTAINER(window), widget);
  gtk_widget_show(widget);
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
  drop_view();
  have_press = false;
  if (report_progress) say("view-released");
}

void GtkHost::Impl::drop_view() {
  if (!view) return;
  g_signal_handlers_disconnect_by_data(view->widget(), this);
  view.reset();
}

// A new view around the presenter's document, which already holds the newest body.
void GtkHost::Impl::restore_view() {
  if (report_progress) say("view-restored");
  create_view();
  report_paint = report_progress;
  load_page();
}

bool init_gtk(int* argc, char*** argv) {
  return gtk_init_check(argc, argv) != FALSE;
}

tl::expected<std::unique_ptr<GtkHost>, WindowError> GtkHost::create(WindowOptions options,
                                                                    AssetResolver assets) {
  auto impl = std::make_unique<Impl>(std::move(options), std::move(assets));
  KORVANE_DCHECK_ON_SEQUENCE(impl->main_thread);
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
  KORVANE_DCHECK_ON_SEQUENCE(impl_->main_thread);
  if (INSTANCE_FOR_EVENTS == this) {
    INSTANCE_FOR_EVENTS = nullptr;
    gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr,
                          nullptr);
  }
  // Destroying hides the window first; its hide handler must not start a timer now.
  if (impl_->window != nullptr) g_signal_handlers_disconnect_by_data(impl_->window, impl_.get());
  impl_->stop_release_timer();
  impl_->drop_view();
  if (impl_->window != nullptr) gtk_widget_destroy(impl_->window);
}

void GtkHost::set_event_sink(ui::EventSink sink, boost::asio::any_io_executor executor) {
  KORVANE_DCHECK_ON_SEQUENCE(impl_->main_thread);
  impl_->sink = std::move(sink);
  impl_->sink_executor = std::move(executor);
}

void GtkHost::set_event_hook(std::function<void()> hook) {
  KORVANE_DCHECK_ON_SEQUENCE(impl_->main_thread);
  impl_->hook = std::move(hook);
}

void GtkHost::run_event_hook() {
  KORVANE_DCHECK_ON_SEQUENCE(impl_->main_thread);
  if (impl_->hook) impl_->hook();
}

void GtkHost::load(std::string body) {
  KORVANE_DCHECK_ON_SEQUENCE(impl_->main_thread);
  impl_->carry_out(impl_->presenter.load(std::move(body), impl_->options.visible));
  if (impl_->options.visible) gtk_widget_show(impl_->window);
  if (impl_->report_progress) say("window-ready");
}

void GtkHost::report_progress() {
  KORVANE_DCHECK_ON_SEQUENCE(impl_->main_thread);
  impl_->report_progress = true;
  impl_->report_paint = true;
}

void GtkHost::run() {
  KORVANE_DCHECK_ON_SEQUENCE(impl_->main_thread);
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
    KORVANE_DCHECK_ON_SEQUENCE(impl->main_thread);
    gtk_window_set_title(GTK_WINDOW(impl->window), valid_utf8(title).c_str());
  });
}

void GtkHost::window_command(ui::WindowCommand command) {
  Impl* impl = impl_.get();
  on_gtk_thread([impl, command] { impl->run_command(command); });
}

}  // namespace host
