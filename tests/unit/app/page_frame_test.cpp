#include "app/page_frame.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "ui/router.hpp"
#include "ui/testing.hpp"
#include "views/sidebar.hpp"

namespace {

// A root with a router over placeholder pages only, on a client of its own whose session file
// lives in a temporary folder and whose service is a closed loopback port.
class Root : public ui::Component {
 public:
  Root(api::ApiClient& client, std::string start)
      : router_(
            *this,
            [&client](const std::string& path) -> std::unique_ptr<ui::Component> {
              auto route = app::route_from_path(path);
              if (!route) return nullptr;
              return std::make_unique<app::PlaceholderPage>(*route, client);
            },
            std::move(start)) {}
  ui::Node render() override { return ui::div().id("root").add(router_.render()); }
  ui::Router router_;
};

class PlaceholderPageTest : public ::testing::Test {
 protected:
  PlaceholderPageTest()
      : dir_(std::filesystem::temp_directory_path() /
             ("korvane-frame-test-" + std::to_string(::getpid()))),
        session_(std::make_shared<api::SessionManager>(dir_ / "session.json")),
        client_(api::ApiClient::Options{"http://127.0.0.1:9", session_, std::nullopt}) {}
  ~PlaceholderPageTest() override { std::filesystem::remove_all(dir_); }

  void sign_in() {
    ASSERT_TRUE(session_->save_session("tal-session=x", "Alice", "device-1", true));
  }

  std::filesystem::path dir_;
  std::shared_ptr<api::SessionManager> session_;
  api::ApiClient client_;
};

TEST_F(PlaceholderPageTest, SignedInRoutesShowTheSidebarWithTheirEntryAndAnEmptyContentArea) {
  sign_in();
  struct Case {
    const char* path;
    const char* page;
  };
  const Case cases[] = {{"/update", "update"},
                        {"/notifications", "notifications"},
                        {"/software", "software"},
                        {"/toolbox", "toolbox"},
                        {"/device-info", "device_info"}};
  for (const auto& c : cases) {
    ui::testing::Harness h(std::make_unique<Root>(client_, c.path));
    h.render();
    ASSERT_NE(h.by_id(views::dashboard::SIDEBAR_ID), nullptr) << c.path;
    EXPECT_NE(h.by_text("Alice"), nullptr) << c.path;
    const ui::Node* entry = h.by_id(views::dashboard::nav_entry_id(c.page));
    ASSERT_NE(entry, nullptr) << c.path;
    const ui::Node* content = h.by_attr("data-route", c.path);
    ASSERT_NE(content, nullptr) << c.path;
    EXPECT_TRUE(content->children().empty()) << c.path;
    EXPECT_EQ(h.root<Root>().router_.current_path(), c.path);
  }
}

TEST_F(PlaceholderPageTest, WithoutASessionTheUserIsSentToSignIn) {
  ui::testing::Harness h(std::make_unique<Root>(client_, "/toolbox"));
  h.render();
  h.run_until_idle();
  h.render();
  EXPECT_EQ(h.root<Root>().router_.current_path(), "/login");
  EXPECT_EQ(h.by_id(views::dashboard::SIDEBAR_ID), nullptr);
}

TEST_F(PlaceholderPageTest, SidebarNavigationMovesBetweenRoutes) {
  sign_in();
  ui::testing::Harness h(std::make_unique<Root>(client_, "/update"));
  h.render();
  ASSERT_TRUE(h.click(h.by_id(views::dashboard::nav_entry_id("toolbox"))));
  h.run_until_idle();
  h.render();
  EXPECT_EQ(h.root<Root>().router_.current_path(), "/toolbox");
  EXPECT_NE(h.by_attr("data-route", "/toolbox"), nullptr);
}

}  // namespace
