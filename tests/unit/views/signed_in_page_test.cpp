#include "views/signed_in_page.hpp"

#include <gtest/gtest.h>

#include <atomic>

#include "support/page_services.hpp"
#include "support/ui_testing.hpp"
#include "unit/views/test_root.hpp"
#include "ui/router.hpp"
#include "views/placeholder.hpp"
#include "views/sidebar.hpp"

namespace {

// A root with a router over placeholder pages only (the plainest signed-in pages).
class Root : public ui::Component {
 public:
  Root(services::Services& services, std::string start)
      : router_(
            *this,
            [&services](const std::string& path) -> std::unique_ptr<ui::Component> {
              auto route = views::route_from_path(path);
              if (!route) return nullptr;
              return std::make_unique<views::PlaceholderPage>(*route, services);
            },
            std::move(start)) {}
  ui::Node render() override { return ui::div().id("root").add(router_.render()); }
  ui::Router router_;
};

class SignedInPageTest : public ::testing::Test {
 protected:
  SignedInPageTest() : s_({}, [this] { return now_.load(); }) {}
  void sign_in() { s_.sign_in("Alice"); }

  // Must stay above s_: members are built in this order, and the clock handed to s_ reads this
  // value. services_ in turn binds to a part of s_, so it comes last.
  std::atomic<int64_t> now_{1'800'000'000};
  test_support::PageServices s_;
  services::Services& services_ = s_.services;
};

TEST_F(SignedInPageTest, SignedInRoutesShowTheSidebarWithTheirEntryAndAnEmptyContentArea) {
  sign_in();
  struct Case {
    const char* path;
    const char* page;
  };
  const Case cases[] = {{"/update", "update"},
                        {"/toolbox", "toolbox"},
                        {"/device-info", "device_info"}};
  for (const auto& c : cases) {
    ui::testing::Harness h(std::make_unique<Root>(services_, c.path));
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

TEST_F(SignedInPageTest, WithoutASessionTheUserIsSentToSignIn) {
  ui::testing::Harness h(std::make_unique<Root>(services_, "/toolbox"));
  h.render();
  h.run_until_idle();
  h.render();
  EXPECT_EQ(h.root<Root>().router_.current_path(), "/login");
  EXPECT_EQ(h.by_id(views::dashboard::SIDEBAR_ID), nullptr);
}

TEST_F(SignedInPageTest, SidebarNavigationMovesBetweenRoutes) {
  sign_in();
  ui::testing::Harness h(std::make_unique<Root>(services_, "/update"));
  h.render();
  ASSERT_TRUE(h.click(h.by_id(views::dashboard::nav_entry_id("toolbox"))));
  h.run_until_idle();
  h.render();
  EXPECT_EQ(h.root<Root>().router_.current_path(), "/toolbox");
  EXPECT_NE(h.by_attr("data-route", "/toolbox"), nullptr);
}

}  // namespace

namespace {

TEST_F(SignedInPageTest, AStoredSessionPastItsExpiryRedirectsToSignIn) {
  // A user name is stored, but the session ran out: no remember-me, and a day has passed.
  ASSERT_TRUE(s_.session->save_session("tal-session=x", "Alice", "device-1", false));
  // One second more than a day: the clock goes from 1'800'000'000 to 1'800'086'401.
  now_ += 24 * 3600 + 1;
  ui::testing::Harness h(std::make_unique<Root>(services_, "/software"));
  h.render();
  EXPECT_NE(h.by_text("正在跳轉到登入頁面..."), nullptr);
  h.run_until_idle();
  h.render();
  EXPECT_EQ(h.root<Root>().router_.current_path(), "/login");
  EXPECT_EQ(h.by_text("Alice"), nullptr);
}

TEST_F(SignedInPageTest, AForcedSignOutEventLeavesForSignIn) {
  sign_in();
  ui::testing::Harness h(std::make_unique<Root>(services_, "/toolbox"));
  h.render();
  // Lets whatever the first render queued run before the event is sent.
  h.run_until_idle();
  push::EventChannel& events = s_.events.get_or_init();
  events.send(push::ForcedLogout{"管理員要求"});
  h.run_until_idle();
  h.render();
  EXPECT_EQ(h.root<Root>().router_.current_path(), "/login");
}

TEST_F(SignedInPageTest, SignOutShowsItsBusyLabelThenLeavesForSignIn) {
  sign_in();
  auto h = std::make_unique<ui::testing::Harness>(std::make_unique<Root>(services_, "/update"));
  h->render();
  ASSERT_TRUE(h->click(h->by_id(views::dashboard::LOGOUT_BUTTON_ID)));
  h->render();
  EXPECT_EQ(h->by_id(views::dashboard::LOGOUT_BUTTON_ID)->inner_text(), "登出中...");
  // The sign-out call goes to a closed port on the blocking pool; the page waits for it.
  ASSERT_TRUE(views_test::run_until(
      *h, [&] { return h->root<Root>().router_.current_path() == "/login"; }));
  EXPECT_FALSE(s_.session->has_valid_session());
  views_test::keep(std::move(h));
}

}  // namespace
