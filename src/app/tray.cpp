/*
 * Connects the platform's tray to three flags. `init_tray` passes the facility the entries from
 * `menu_items`, the decoded icon and `handle_menu_event`, which turns a chosen id into a flag. The
 * flags are atomic because the handler runs on the facility's thread while other code reads them.
 * An unusable icon ends the process, but a tray that cannot be built is returned as an error.
 */
#include "app/tray.hpp"

#include <cstdio>
#include <cstdlib>

#include "assets.hpp"

namespace app {

std::atomic<bool> SHOULD_OPEN_WINDOW{false};
std::atomic<bool> SHOULD_CHECK_UPDATE{false};
std::atomic<bool> SHOULD_EXIT{false};

namespace {

// The menu and the handler share these ids; an entry whose id the handler does not know would do
// nothing when chosen.
constexpr const char* OPEN_WINDOW_ID = "open_window";
constexpr const char* CHECK_UPDATE_ID = "check_update";
constexpr const char* EXIT_ID = "exit";

// Being noreturn, it lets `init_tray` use the icon after its checks without another branch.
[[noreturn]] void stop_with(const char* message) {
  std::fputs(message, stderr);
  std::fputc('\n', stderr);
  std::exit(1);
}

}  // namespace

std::vector<MenuItem> menu_items() {
  return {
      {OPEN_WINDOW_ID, "開啟主視窗", true},
      {CHECK_UPDATE_ID, "檢查更新", true},
      {EXIT_ID, "結束程式", true},
  };
}

std::span<const uint8_t> tray_icon_png() {
  return assets::get("icons/tray_icon.png");
}

void handle_menu_event(std::string_view id) {
  if (id == OPEN_WINDOW_ID) {
    SHOULD_OPEN_WINDOW.store(true);
  } else if (id == CHECK_UPDATE_ID) {
    SHOULD_CHECK_UPDATE.store(true);
  } else if (id == EXIT_ID) {
    SHOULD_EXIT.store(true);
  }
}

tl::expected<std::unique_ptr<TrayIcon>, TrayError> init_tray(TrayFacility& facility,
                                                             std::span<const uint8_t> icon_png) {
  TrayIconOptions options;
  options.menu = menu_items();
  auto icon = app::decode_png_rgba(icon_png);
  if (!icon) stop_with("無法載入托盤icon圖片");
  // The product is computed in size_t, not uint32_t; a 32 x 32 icon must hold exactly 4096 bytes.
  if (icon->width == 0 || icon->height == 0 ||
      icon->pixels.size() != size_t{icon->width} * icon->height * 4) {
    stop_with("Failed to create tray icon");
  }
  options.icon = std::move(*icon);
  options.tooltip = TOOLTIP;
  options.menu_on_left_click = true;
  // Clicking the icon only opens the menu, so icon events are ignored.
  auto built = facility.build(std::move(options), handle_menu_event, [] {});
  if (!built) return tl::unexpected(TrayError{std::move(built.error())});
  return std::move(*built);
}

}  // namespace app
