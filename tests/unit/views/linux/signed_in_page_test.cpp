#include "views/signed_in_page.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "support/linux/page_services.hpp"
#include "support/placeholder_page.hpp"
#include "support/ui_testing.hpp"
#include "ui/router.hpp"
#include "unit/views/test_root.hpp"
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
              return std::make_unique<test_support::PlaceholderPage>(*route, services);
            },
            std::move(start)) {}
  ui::Node render() override { return ui::div().id("root").add(router_.render()); }
  ui::Router router_;
};

class SignedInPageTest : public ::testing::Test {
 protected:
  SignedInPageTest() : s_({}, [this] { return now_.load(); }) {}
  void sign_in() { s_.sign_in("Alice"); }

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
  const Case cases[] = {
      {"/update", "update"}, {"/toolbox", "toolbox"}, {"/device-info", "device_info"}};
  for (const auto& c : cases) {
    ui::testing::Harness h(std::make_unique<Root>(services_, c.path));
    h.render();
    ASSERT_NE(h.by_id(views::SIDEBAR_ID), nullptr) << c.path;
    EXPECT_NE(h.by_text("Alice"), nullptr) << c.path;
    const ui::Node* entry = h.by_id(views::nav_entry_id(c.page));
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
  EXPECT_EQ(h.by_id(views::SIDEBAR_ID), nullptr);
}

TEST_F(SignedInPageTest, SidebarNavigationMovesBetweenRoutes) {
  sign_in();
  ui::testing::Harness h(std::make_unique<Root>(services_, "/update"));
  h.render();
  ASSERT_TRUE(h.click(h.by_id(views::nav_entry_id("toolbox"))));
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
  h.run_until_idle();
  push::EventChannel& events = s_.events.get_or_init();
  events.send(push::ForcedLogout{"管理員要求"});
  h.run_until_idle();
  h.render();
  EXPECT_EQ(h.root<Root>().router_.current_path(), "/login");
}

// A loopback port that takes connections and never answers until it is closed (the waiting ones
// are then reset): holds a service call while the test looks at the page.
class SilentPort {
 public:
  SilentPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    port_ = ntohs(addr.sin_port);
  }
  ~SilentPort() { close(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  bool open() const { return port_ != 0; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

TEST(SignedInPageSignOut, ShowsItsBusyLabelThenLeavesForSignIn) {
  SilentPort service;
  ASSERT_TRUE(service.open());
  test_support::PageServices s(service.url());
  s.sign_in("Alice");
  auto h = std::make_unique<ui::testing::Harness>(std::make_unique<Root>(s.services, "/update"));
  ASSERT_TRUE(h->click(h->by_id(views::LOGOUT_BUTTON_ID)));
  h->render();
  const ui::Node* button = h->by_id(views::LOGOUT_BUTTON_ID);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->inner_text(), "登出中...");
  // The service fails the call: the user is signed out and leaves all the same.
  service.close();
  ASSERT_TRUE(views_test::run_until(
      *h, [&] { return h->root<Root>().router_.current_path() == "/login"; }));
  EXPECT_FALSE(s.session->has_valid_session());
  views_test::keep(std::move(h));
}

}  // namespace
