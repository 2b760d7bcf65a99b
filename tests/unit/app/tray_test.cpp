#include "app/tray.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

void clear_flags() {
  app::SHOULD_OPEN_WINDOW.store(false);
  app::SHOULD_CHECK_UPDATE.store(false);
  app::SHOULD_EXIT.store(false);
}

TEST(TrayMenu, ItemsInOrderWithTheirTextsAndEnabled) {
  auto items = app::menu_items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].id, "open_window");
  EXPECT_EQ(items[0].text, "開啟主視窗");
  EXPECT_EQ(items[1].id, "check_update");
  EXPECT_EQ(items[1].text, "檢查更新");
  EXPECT_EQ(items[2].id, "exit");
  EXPECT_EQ(items[2].text, "結束程式");
  for (const auto& item : items) EXPECT_TRUE(item.enabled) << item.id;
}

TEST(TrayMenu, EachIdentifierSetsOnlyItsFlag) {
  struct Case {
    const char* id;
    bool open, check, exit;
  };
  const Case cases[] = {
      {"open_window", true, false, false},   {"check_update", false, true, false},
      {"exit", false, false, true},          {"Exit", false, false, false},
      {"open_window ", false, false, false}, {"", false, false, false},
      {"quit", false, false, false},
  };
  for (const auto& c : cases) {
    clear_flags();
    app::handle_menu_event(c.id);
    EXPECT_EQ(app::SHOULD_OPEN_WINDOW.load(), c.open) << '"' << c.id << '"';
    EXPECT_EQ(app::SHOULD_CHECK_UPDATE.load(), c.check) << '"' << c.id << '"';
    EXPECT_EQ(app::SHOULD_EXIT.load(), c.exit) << '"' << c.id << '"';
  }
  clear_flags();
}

// Records what init_tray asks of the platform and keeps its handlers to fire them.
class RecordingFacility : public app::TrayFacility {
 public:
  tl::expected<std::unique_ptr<app::TrayIcon>, std::string> build(
      app::TrayIconOptions options, std::function<void(std::string_view)> on_menu,
      std::function<void()> on_icon) override {
    built = std::move(options);
    menu_handler = std::move(on_menu);
    icon_handler = std::move(on_icon);
    if (fail) return tl::unexpected(std::string("no tray"));
    return std::make_unique<app::TrayIcon>();
  }

  bool fail = false;
  std::optional<app::TrayIconOptions> built;
  std::function<void(std::string_view)> menu_handler;
  std::function<void()> icon_handler;
};

TEST(InitTray, BuildsTheIconWithMenuTooltipAndDecodedImage) {
  RecordingFacility facility;
  auto icon = app::init_tray(facility);
  ASSERT_TRUE(icon) << icon.error().message;
  ASSERT_TRUE(facility.built);
  const auto& options = *facility.built;
  EXPECT_EQ(options.tooltip, "Korvane資訊客戶端");
  EXPECT_TRUE(options.menu_on_left_click);
  ASSERT_EQ(options.menu.size(), 3u);
  EXPECT_EQ(options.menu[0].id, "open_window");
  EXPECT_EQ(options.icon.width, 32u);
  EXPECT_EQ(options.icon.height, 32u);
  EXPECT_EQ(options.icon.pixels.size(), 32u * 32u * 4u);
}

TEST(InitTray, MenuChoicesReachTheFlagsAndIconEventsSetNothing) {
  clear_flags();
  RecordingFacility facility;
  auto icon = app::init_tray(facility);
  ASSERT_TRUE(icon);
  facility.icon_handler();
  EXPECT_FALSE(app::SHOULD_OPEN_WINDOW || app::SHOULD_CHECK_UPDATE || app::SHOULD_EXIT);
  facility.menu_handler("check_update");
  EXPECT_TRUE(app::SHOULD_CHECK_UPDATE.load());
  facility.menu_handler("exit");
  EXPECT_TRUE(app::SHOULD_EXIT.load());
  clear_flags();
}

TEST(InitTray, PlatformFailureIsAnError) {
  RecordingFacility facility;
  facility.fail = true;
  auto icon = app::init_tray(facility);
  ASSERT_FALSE(icon);
  EXPECT_EQ(icon.error().to_string(), "no tray");
}

}  // namespace
