// The sign-in page: layout and form, the required-field check, failures shown in the error box,
// and the check of a stored session when the page opens.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>

#include "api/client.hpp"
#include "support/client_deps.hpp"
#include "support/linux/devservice.hpp"
#include "support/linux/page_services.hpp"
#include "support/temp_folder.hpp"
#include "unit/views/test_root.hpp"
#include "views/login.hpp"

namespace {

namespace fs = std::filesystem;
using ui::testing::Harness;

struct LoginTest : ::testing::Test {
  test_support::TempFolder temp;
  fs::path dir = temp.path();
  std::shared_ptr<api::SessionManager> session;
  std::unique_ptr<api::ApiClient> client;
  std::shared_ptr<std::atomic<int>> reconnects = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<views_test::Gate> gate = std::make_shared<views_test::Gate>();
  std::unique_ptr<Harness> h;
  test_support::PageServices s;

  void SetUp() override {
    session = std::make_shared<api::SessionManager>(dir / "session.json");
    auto seams = test_support::offline_client_deps();
    // A plain pointer keeps the hook trivially copyable (the sign-in copies it across an await).
    seams.collect_identity = [g = gate.get()] {
      g->wait();
      return api::DeviceIdentity{"Unknown", "Unknown", "host", "os"};
    };
    seams.reconnect_mqtt = [n = reconnects](api::ApiClient&) -> runtime::Task<void> {
      ++*n;
      co_return;
    };
    // Nothing listens there: every request fails as a transport error.
    client = std::make_unique<api::ApiClient>(
        api::ApiClient::Options{test_support::closed_loopback_url(), session, seams});
  }
  void TearDown() override {
    gate->open();
    views_test::keep(std::move(h));
  }
  void open() {
    auto make = [this](const std::string& path) -> std::unique_ptr<ui::Component> {
      s.services.api = client.get();
      s.services.reconnect_push = [n = reconnects]() -> runtime::Task<void> {
        ++*n;
        co_return;
      };
      if (path == "/login") return std::make_unique<views::login::Login>(s.services);
      return nullptr;
    };
    views_test::keep(std::move(h));
    h = std::make_unique<Harness>(std::make_unique<views_test::Root>(make, "/login"),
                                  ui::ViewOptions{std::chrono::milliseconds(0)});
    h->run_until_idle();
  }
  std::string path() { return views_test::router_of(*h).current_path(); }
  const ui::Node* form() { return h->by_id("login-form"); }
};

TEST_F(LoginTest, FirstStartShowsBothColumnsAndTheForm) {
  open();
  EXPECT_EQ(path(), "/login");
  for (const char* t :
       {"Korvane資訊", "專業服務", "為您提供專業的資訊解決方案", "安全可靠",
        "企業級安全保障，數據加密傳輸", "即時支援", "週一至週五 09:00–18:00 技術支援", "客戶登入",
        "歡迎使用Korvane資訊客戶服務系統", "帳號", "密碼", "保持登入狀態", "登入系統",
        "如有問題，請聯繫客服："})
    EXPECT_TRUE(h->by_text(t)) << t;
  const ui::Node* user = h->by_id("username");
  ASSERT_TRUE(user);
  EXPECT_EQ(*user->attr_value("type"), "text");
  EXPECT_TRUE(user->attr_value("required"));
  EXPECT_EQ(*user->attr_value("placeholder"), "請輸入您的帳號");
  const ui::Node* pw = h->by_id("password");
  EXPECT_EQ(*pw->attr_value("type"), "password");
  EXPECT_TRUE(pw->attr_value("required"));
  EXPECT_EQ(*pw->attr_value("placeholder"), "請輸入您的密碼");
  // The web view's hint for an empty field is the page's own text, in the page's language.
  ASSERT_TRUE(user->attr_value("data-missing-text"));
  ASSERT_TRUE(pw->attr_value("data-missing-text"));
  EXPECT_EQ(*user->attr_value("data-missing-text"), "請輸入您的帳號");
  EXPECT_EQ(*pw->attr_value("data-missing-text"), "請輸入您的密碼");
  EXPECT_EQ(h->by_id("login")->tag(), "main");  // the route's id
  EXPECT_TRUE(h->by_id("remember-me")->attr_value("checked"));
  EXPECT_FALSE(h->by_id("login-error"));
  EXPECT_TRUE(h->by_attr("alt", "Korvane資訊 Logo"));
  EXPECT_EQ(h->by_id("support-email")->attr_value("href")->rfind("mailto:", 0), 0u);
  EXPECT_TRUE(h->by_id("login-brand")->has_class("lg:flex"));  // only on wide windows
  EXPECT_TRUE(h->by_id("login-brand")->has_class("hidden"));
  EXPECT_FALSE(session->has_valid_session());
}

TEST_F(LoginTest, InputsAreBoundToThePageState) {
  open();
  h->input(h->by_id("username"), " alice ");
  h->input(h->by_id("password"), "pw");
  h->check(h->by_id("remember-me"), false);
  h->run_until_idle();
  EXPECT_EQ(*h->by_id("username")->attr_value("value"), " alice ");
  EXPECT_FALSE(h->by_id("remember-me")->attr_value("checked"));
}

TEST_F(LoginTest, EmptyFieldsSendNothing) {
  open();
  h->submit(form(), {{"username", ""}, {"password", "x"}, {"remember-me", "on"}});
  h->render();
  EXPECT_TRUE(h->by_text("登入系統"));
  EXPECT_FALSE(h->by_id("login-error"));
}

TEST_F(LoginTest, ServiceDownShowsTheNetworkErrorAndKeepsTheFields) {
  open();
  h->input(h->by_id("username"), "demo");
  h->input(h->by_id("password"), "demo");
  h->submit(form(), {{"username", "demo"}, {"password", "demo"}, {"remember-me", "on"}});
  h->render();
  const ui::Node* button = h->by_id("login-submit");
  EXPECT_TRUE(button->attr_value("disabled"));
  EXPECT_TRUE(ui::testing::find_by_text(*button, "登入中..."));
  gate->open();
  ASSERT_TRUE(views_test::run_until(*h, [&] { return h->by_id("login-error") != nullptr; }));
  const ui::Node* box = h->by_id("login-error");
  ASSERT_TRUE(box);
  const std::string text = box->inner_text();
  EXPECT_NE(text.find("⚠️"), std::string::npos);
  EXPECT_NE(text.find("無法連接到伺服器: 網路錯誤: "), std::string::npos) << text;
  EXPECT_FALSE(h->by_id("login-submit")->attr_value("disabled"));
  EXPECT_EQ(*h->by_id("username")->attr_value("value"), "demo");
  // The field keeps its text in the page; the markup never carries it, so no one who can read
  // the page's document learns the password.
  EXPECT_FALSE(h->by_id("password")->attr_value("value"));
  EXPECT_TRUE(h->by_id("password")->attr_value("data-keep-value"));
  EXPECT_EQ(path(), "/login");
}

TEST_F(LoginTest, StoredSessionWithBrokerCredentialsMovesOnAfterTheReconnect) {
  // The service cannot be reached: the stored session counts as valid.
  ASSERT_TRUE(session->save_session("tal-session=abc", "demo", "dev-1", true));
  ASSERT_TRUE(session->save_mqtt_info("tok", "127.0.0.1", 1883));
  open();
  ASSERT_TRUE(views_test::run_until(*h, [&] { return h->by_id("marker") != nullptr; }));
  EXPECT_EQ(reconnects->load(), 1);
  EXPECT_EQ(path(), "/");
  EXPECT_EQ(views_test::router_of(*h).history().size(), 1u);  // replaced, no history entry
}

TEST_F(LoginTest, StoredSessionWithoutBrokerCredentialsIsEnded) {
  ASSERT_TRUE(session->save_session("tal-session=abc", "demo", "dev-1", true));
  open();
  ASSERT_TRUE(views_test::run_until(*h, [&] { return !session->has_valid_session(); }));
  EXPECT_EQ(reconnects->load(), 0);
  EXPECT_EQ(path(), "/login");
  EXPECT_FALSE(session->has_valid_session());
  EXPECT_EQ(session->snapshot().device_id, "dev-1");
}

}  // namespace
