#include "platform/linux/tray_indicator.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <png.h>

#include <cstring>
#include <list>

#include "platform/linux/runtime_dir.hpp"
#include "util/atomic_file.hpp"

namespace platform {

namespace {

struct ItemBinding {
  std::string id;
  std::function<void(std::string_view)>* on_menu;
  std::function<void()>* after_event;
};

class IndicatorTrayIcon : public app::TrayIcon {
 public:
  ~IndicatorTrayIcon() override {
    if (indicator_ != nullptr) {
      app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
      g_object_unref(indicator_);
    }
    if (menu_ != nullptr) gtk_widget_destroy(menu_);
  }

  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  std::filesystem::path icon_path_;
  std::function<void(std::string_view)> on_menu_;
  std::function<void()> after_event_;
  std::list<ItemBinding> bindings_;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
  auto* binding = static_cast<ItemBinding*>(data);
  (*binding->on_menu)(binding->id);
  if (*binding->after_event) (*binding->after_event)();
}

tl::expected<std::string, std::string> encode_png(const app::RgbaImage& image) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr) == 0) {
    return tl::unexpected(std::string(png.message));
  }
  std::string out(size, '\0');
  if (png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels.data(), 0, nullptr) == 0) {
    return tl::unexpected(std::string(png.message));
  }
  out.resize(size);
  return out;
}

}  // namespace

tl::expected<std::unique_ptr<app::TrayIcon>, std::string> IndicatorTrayFacility::build(
    app::TrayIconOptions options, std::function<void(std::string_view id)> on_menu,
    std::function<void()> on_icon) {
  auto icon = std::make_unique<IndicatorTrayIcon>();
  icon->on_menu_ = std::move(on_menu);
  icon->after_event_ = after_event_;

  // The indicator takes its picture from a file, so the decoded icon goes to a private folder.
  auto dir = private_runtime_dir();
  if (!dir) return tl::unexpected(dir.error());
  auto encoded = encode_png(options.icon);
  if (!encoded) return tl::unexpected(encoded.error());
  // One fixed name: the process usually ends without clean-up (tray exit), and a copy started
  // later simply replaces the file.
  icon->icon_path_ = *dir / "tray-icon.png";
  if (auto written = util::write_file_atomically(icon->icon_path_, *encoded); !written) {
    return tl::unexpected(std::string("cannot write the tray icon"));
  }

  icon->menu_ = gtk_menu_new();
  g_object_ref_sink(icon->menu_);
  for (const auto& item : options.menu) {
    GtkWidget* widget = gtk_menu_item_new_with_label(item.text.c_str());
    gtk_widget_set_sensitive(widget, item.enabled);
    auto& binding =
        icon->bindings_.emplace_back(ItemBinding{item.id, &icon->on_menu_, &icon->after_event_});
    g_signal_connect(widget, "activate", G_CALLBACK(on_item_activate), &binding);
    gtk_menu_shell_append(GTK_MENU_SHELL(icon->menu_), widget);
    gtk_widget_show(widget);
  }

  // An indicator opens its menu on any click; there are no separate icon events to deliver.
  (void)on_icon;
  icon->indicator_ = app_indicator_new("korvane-client", icon->icon_path_.c_str(),
                                       APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (icon->indicator_ == nullptr)
    return tl::unexpected(std::string("cannot create the indicator"));
  app_indicator_set_title(icon->indicator_, options.tooltip.c_str());
  app_indicator_set_menu(icon->indicator_, GTK_MENU(icon->menu_));
  app_indicator_set_status(icon->indicator_, APP_INDICATOR_STATUS_ACTIVE);
  return std::unique_ptr<app::TrayIcon>(std::move(icon));
}

}  // namespace platform
