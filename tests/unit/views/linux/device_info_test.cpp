// The device information page: the bound-customer card in each of its states (the reply comes
// from the service simulator), the address and engineer rules, and the fixed cards.
#include <gtest/gtest.h>

#include "support/linux/devservice.hpp"
#include "support/linux/page_services.hpp"
#include "unit/views/test_root.hpp"
#include "util/provider_settings.hpp"
#include "views/device_info.hpp"
#include "views/device_info_parts.hpp"
#include "views/sidebar.hpp"

namespace {

using ui::testing::Harness;
using views::device_info::DeviceInfo;

api::CustomerBindingInfo binding(std::optional<std::string> city,
                                 std::optional<std::string> district,
                                 std::optional<std::string> street,
                                 std::optional<std::string> engineer) {
  api::CustomerBindingInfo b;
  b.company_name = "甲公司";
  b.city_name = std::move(city);
  b.district_name = std::move(district);
  b.address = std::move(street);
  b.responsible_engineer_name = std::move(engineer);
  return b;
}

TEST(DeviceInfoRules, AddressAndEngineer) {
  struct Case {
    api::CustomerBindingInfo b;
    const char* address;
    const char* engineer;
  };
  const Case cases[] = {
      {binding("台北市", "信義區", "松高路 1 號", "王工程師"), "台北市信義區松高路 1 號",
       "王工程師"},
      {binding("台中市", std::nullopt, std::nullopt, std::nullopt), "台中市", "尚未指派"},
      {binding(std::nullopt, "北區", "中山路", ""), "北區中山路", ""},
      {binding(std::nullopt, std::nullopt, std::nullopt, std::nullopt), "未提供", "尚未指派"},
      {binding("", "", "", std::nullopt), "未提供", "尚未指派"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(views::device_info::address_text(c.b), c.address);
    EXPECT_EQ(views::device_info::engineer_text(c.b), c.engineer);
  }
}

TEST(DeviceInfoRules, CardBeforeAReply) {
  views::device_info::ContractView view;
  auto card = views::device_info::customer_card(view);
  EXPECT_TRUE(ui::testing::find_by_text(card, "載入中..."));
  view.loading = false;
  card = views::device_info::customer_card(view);
  EXPECT_TRUE(ui::testing::find_by_text(card, "無資料"));
}

struct DeviceInfoPageTest : ::testing::Test {
  test_support::DevService svc;
  std::unique_ptr<test_support::PageServices> s;
  std::unique_ptr<Harness> h;

  void TearDown() override { views_test::keep(std::move(h)); }
  void open(const std::string& base) {
    views_test::keep(std::move(h));
    s = std::make_unique<test_support::PageServices>(base);
    s->sign_in();
    auto make = [this](const std::string& path) -> std::unique_ptr<ui::Component> {
      if (path == "/device-info") return std::make_unique<DeviceInfo>(s->services);
      return nullptr;
    };
    h = std::make_unique<Harness>(std::make_unique<views_test::Root>(make, "/device-info"),
                                  ui::ViewOptions{std::chrono::milliseconds(0)});
  }
  // Opens the page with this reply and waits for the fetch to end.
  const ui::Node& card_after(const std::string& base) {
    open(base);
    EXPECT_TRUE(views_test::run_until(*h, [&] {
      const ui::Node* c = h->by_id(views::device_info::CUSTOMER_CARD_ID);
      return c && !ui::testing::find_by_text(*c, "載入中...");
    }));
    return *h->by_id(views::device_info::CUSTOMER_CARD_ID);
  }
  std::string row(const ui::Node& card, const char* label) {
    const ui::Node* r = ui::testing::find_by_attr(card, "data-label", label);
    const ui::Node* v = r ? ui::testing::find_by_attr(*r, "data-value", "") : nullptr;
    return v ? v->inner_text() : "<missing>";
  }
};

TEST_F(DeviceInfoPageTest, CustomerCardStates) {
  nlohmann::json b1{{"binding_id", 1},
                    {"address_id", "a1"},
                    {"company_name", "第一公司"},
                    {"city_name", "台北市"},
                    {"district_name", nullptr},
                    {"binding_status", "active"},
                    {"contract_status", "active"}};
  nlohmann::json b2 = b1;
  b2["company_name"] = "第二公司";
  b2["responsible_engineer_name"] = "李工程師";
  auto reply = [](nlohmann::json bindings) {
    return nlohmann::json{{"user_id", "u"},
                          {"username", "demo"},
                          {"has_active_contract", true},
                          {"bindings", std::move(bindings)}}
        .dump();
  };

  svc.set_reply("GET", "/api/customer/contract-status", 200, reply({b1, b2}));
  const ui::Node& two = card_after(svc.base_url());
  EXPECT_EQ(row(two, "公司名稱"), "第一公司");
  EXPECT_EQ(row(two, "公司地址"), "台北市");
  EXPECT_EQ(row(two, "負責工程師"), "尚未指派");
  EXPECT_FALSE(ui::testing::find_by_text(two, "第二公司"));
  EXPECT_FALSE(ui::testing::find_by_text(two, "李工程師"));

  svc.set_reply("GET", "/api/customer/contract-status", 200, reply(nlohmann::json::array()));
  EXPECT_TRUE(ui::testing::find_by_text(card_after(svc.base_url()), "目前沒有綁定的客戶資訊"));

  svc.set_reply("GET", "/api/customer/contract-status", 401, "{}");
  EXPECT_TRUE(ui::testing::find_by_text(card_after(svc.base_url()),
                                        "獲取資料失敗: 網路錯誤: HTTP 401 Unauthorized"));

  const ui::Node& down = card_after(test_support::closed_loopback_url());
  const ui::Node* error = ui::testing::find_by_attr(down, "data-state", "error");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->inner_text().rfind("獲取資料失敗: 網路錯誤: ", 0), 0u) << error->inner_text();
  EXPECT_GT(error->inner_text().size(), std::string("獲取資料失敗: 網路錯誤: ").size());
  // The fixed cards are shown whatever the fetch did.
  EXPECT_TRUE(h->by_id(views::device_info::CONTACT_CARD_ID));
  EXPECT_TRUE(h->by_id(views::device_info::HOURS_CARD_ID));
}

TEST_F(DeviceInfoPageTest, ContactAndServiceHours) {
  open(test_support::closed_loopback_url());
  h->run_until_idle();
  const ui::Node* contact = h->by_id(views::device_info::CONTACT_CARD_ID);
  ASSERT_TRUE(contact);
  auto rows = ui::testing::find_all(
      *contact, [](const ui::Node& n) { return n.attr_value("data-label") != nullptr; });
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(row(*contact, "公司名稱"), "Korvane資訊有限公司");
  EXPECT_EQ(row(*contact, "官方網站"), util::settings::provider_website());
  const ui::Node* qr = h->by_id(views::device_info::QR_IMAGE_ID);
  ASSERT_TRUE(qr);
  EXPECT_EQ(*qr->attr_value("alt"), "Line 官方帳號 QR Code");
  const ui::Node* hours = h->by_id(views::device_info::HOURS_CARD_ID);
  EXPECT_EQ(row(*hours, "營業時間"), "週一至週五 09:00 - 18:00");
  EXPECT_EQ(row(*hours, "例假日"), "週六、週日及國定假日休息");
  for (auto [id, delay] : {std::pair{views::device_info::CUSTOMER_CARD_ID, "0.1s"},
                           {views::device_info::CONTACT_CARD_ID, "0.2s"},
                           {views::device_info::HOURS_CARD_ID, "0.3s"}})
    EXPECT_EQ(*h->by_id(id)->attr_value("style"), std::string("animation-delay: ") + delay);
}

// One fetch per display: renders do not fetch again, and a new display does; the sidebar's
// sign-out here leaves the push connection alone.
TEST_F(DeviceInfoPageTest, FetchesOncePerDisplay) {
  const char* path = "/api/customer/contract-status";
  svc.set_reply("GET", path, 200,
                nlohmann::json{{"user_id", "u"},
                               {"username", "demo"},
                               {"has_active_contract", true},
                               {"bindings", nlohmann::json::array()}}
                    .dump());
  card_after(svc.base_url());
  for (int i = 0; i < 5; ++i) {
    h->render();
    h->run_until_idle();
  }
  EXPECT_EQ(svc.requests(path).size(), 1u);
  views_test::router_of(*h).push("/elsewhere");
  ASSERT_TRUE(views_test::run_until(*h, [&] { return h->by_id("marker") != nullptr; }));
  views_test::router_of(*h).push("/device-info");
  ASSERT_TRUE(views_test::run_until(*h, [&] {
    const ui::Node* c = h->by_id(views::device_info::CUSTOMER_CARD_ID);
    return c && ui::testing::find_by_text(*c, "目前沒有綁定的客戶資訊");
  }));
  h->run_until_idle();
  EXPECT_EQ(svc.requests(path).size(), 2u);

  push::MqttClient& mqtt = s->mqtt.get_or_init();
  const uint64_t before = mqtt.connection_id();
  ASSERT_TRUE(h->click(h->by_id(views::LOGOUT_BUTTON_ID)));
  ASSERT_TRUE(views_test::run_until(
      *h, [&] { return views_test::router_of(*h).current_path() == "/login"; }));
  EXPECT_EQ(mqtt.connection_id(), before);
}

}  // namespace
