// The yardstick for the client's start-up time: a bare GTK window with a WebKit view that loads
// one static HTML file (its images beside it), with the same window settings as the client and the
// same way of telling when the first frame is on screen ("first-paint" on standard output).
//
//   bench_ui_reference PAGE.html
#include <cstdio>

#if __has_include(<webkit2/webkit2.h>)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr const char* PAINTED_SCRIPT =
    "return new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(true))));";

void on_painted(GObject*, GAsyncResult*, gpointer) {
  std::fputs("first-paint\n", stdout);
  std::fflush(stdout);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  webkit_web_view_call_async_javascript_function(view, PAINTED_SCRIPT, -1, nullptr, nullptr,
                                                 nullptr, nullptr, on_painted, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: bench_ui_reference PAGE.html\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream page;
  page << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  GtkWidget* view = webkit_web_view_new();
  GdkRGBA background{15.0 / 255.0, 23.0 / 255.0, 42.0 / 255.0, 1.0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  std::string html = page.str();
  // The page's relative addresses (its images) resolve beside the file.
  gchar* folder = g_path_get_dirname(argv[1]);
  gchar* absolute = g_canonicalize_filename(folder, nullptr);
  gchar* base = g_filename_to_uri(absolute, nullptr, nullptr);
  std::string base_uri = std::string(base ? base : "about:blank") + "/";
  g_free(base);
  g_free(absolute);
  g_free(folder);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), html.c_str(), base_uri.c_str());
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

#else
// Built without the window hosts: nothing to compare with.
int main() {
  std::fputs("bench_ui_reference: built without GTK and WebKit\n", stderr);
  return 1;
}
#endif
