#include "app/app.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "push/notification_state.hpp"
#include "support/linux/page_services.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"
#include "support/ui_testing.hpp"

namespace {

// Pages read the user's folders: keep them in a temporary place.
class AppTest : public ::testing::Test {
 protected:
  std::unique_ptr<app::App> make_app() {
    app::AppOptions options;
    options.start_background_tasks = false;
    return std::make_unique<app::App>(services_.services, options);
  }

  test_support::PageServices services_;
  test_support::TempFolder dir_;
  test_support::ScopedEnv config_{"XDG_CONFIG_HOME", dir_.path().string()};
  test_support::ScopedEnv home_{"HOME", dir_.path().string()};
};

TEST_F(AppTest, RendersTheTitleBarAboveTheRouterAtTheDashboard) {
  ui::testing::Harness h(make_app());
  h.render();
  auto& root = h.root<app::App>();
  EXPECT_EQ(root.page_router().history().front(), "/");
  const ui::Node* app_node = h.by_id("app");
  ASSERT_NE(app_node, nullptr);
  ASSERT_FALSE(app_node->children().empty());
  EXPECT_NE(app_node->children().front().attr_value("id"), nullptr);
  EXPECT_EQ(*app_node->children().front().attr_value("id"), "titlebar");
  EXPECT_NE(services_.events.get(), nullptr);
}

TEST_F(AppTest, TitleBarStaysOnEveryRouteAndPagesWithoutSessionGoToSignIn) {
  ui::testing::Harness h(make_app());
  h.render();
  auto& router = h.root<app::App>().page_router();
  for (const char* path : {"/update", "/notifications", "/software", "/toolbox", "/device-info"}) {
    router.push(path);
    h.run_until_idle();
    h.render();
    EXPECT_NE(h.by_id("titlebar"), nullptr) << path;
    EXPECT_EQ(router.current_path(), "/login") << path;
  }
  router.replace("/nowhere");
  h.run_until_idle();
  h.render();
  EXPECT_EQ(router.history().back(), "/nowhere");
  EXPECT_NE(h.by_id("titlebar"), nullptr);
}

}  // namespace
