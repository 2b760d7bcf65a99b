// The dashboard page: redirect without a session, the inventory it shows, the external IP, the
// update check, forced sign-outs and the sign-out handler.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>

#include "api/client.hpp"
#include "push/notification_state.hpp"
#include "support/client_deps.hpp"
#include "support/linux/devservice.hpp"
#include "support/linux/page_services.hpp"
#include "unit/views/test_root.hpp"
#include "views/dashboard.hpp"
#include "views/dashboard_parts.hpp"
#include "views/sidebar.hpp"

namespace {

namespace fs = std::filesystem;
using ui::testing::Harness;
using views::dashboard::Dashboard;
using views::dashboard::Inventory;
using UpdateCheckResult = services::UpdateCheck;

Inventory sample_inventory() {
  Inventory inv;
  auto& i = inv.info;
  i.cpu_model = "Apple M2";
  i.cpu_cores = 8;
  i.cpu_id = "CPU-1234";
  i.system_type = "arm64";
  i.hostname = "studio-mac";
  i.internal_ip = "192.168.1.20";
  i.external_ip = "not shown";
  i.motherboard_vendor = "Apple Inc.";
  i.motherboard_model = "Mac14,3";
  i.motherboard_serial = "C02XYZ";
  i.os = "macOS 14.5";
  i.graphics_card = "Apple M2";
  i.memory_total_gb = 16.0;
  inventory::DiskInfo big;
  big.disk_name = "Macintosh HD";
  big.disk_model = "APPLE SSD AP0512Z";
  big.disk_type = "SSD";
  big.file_system = "apfs";
  big.smart_status = "正常";
  big.total_gb = 500;
  big.available_gb = 50;
  inventory::DiskInfo odd;
  odd.disk_name = "Backup";
  odd.disk_type = "USB";
  odd.smart_status = "不支援";
  odd.total_gb = 0;
  odd.temperature = 61;
  i.disks = {big, odd};
  inventory::MemoryModuleInfo m;
  m.slot = "Unified";
  m.size = "16 GB";
  m.memory_type = "LPDDR5";
  m.speed = "";
  m.manufacturer = "Apple";
  m.part_number = "-";
  inv.modules = {m};
  return inv;
}

struct DashboardTest : ::testing::Test {
  test_support::PageServices s;
  std::shared_ptr<api::SessionManager>& session = s.session;
  services::Services& sources = s.services;
  std::unique_ptr<Harness> h;
  int loads_done = 0;  // touched on the test's loop only
  int loads_started = 0;

  void SetUp() override {
    sources.inventory_snapshot = [] { return sample_inventory(); };
    sources.external_ip = []() -> runtime::Task<std::optional<std::string>> {
      co_return std::string("203.0.113.7");
    };
  }
  void TearDown() override {
    settle();
    views_test::keep(std::move(h));
  }
  void sign_in() { ASSERT_TRUE(session->save_session("tal-session=abc", "王小明", "dev-1", true)); }
  // Every inventory load started has come back to the page's loop: nothing is left on the
  // blocking pool that would complete into a loop the test is about to destroy.
  void settle() {
    if (h) {
      ASSERT_TRUE(views_test::run_until(*h, [&] { return loads_done == loads_started; }));
    }
  }
  void open(const std::string& start = "/") {
    settle();
    auto make = [this](const std::string& path) -> std::unique_ptr<ui::Component> {
      if (path == "/") {
        if (session->has_valid_session()) ++loads_started;  // it loads once mounted
        return std::make_unique<Dashboard>(sources, [this] { ++loads_done; });
      }
      return nullptr;
    };
    views_test::keep(std::move(h));
    h = std::make_unique<Harness>(std::make_unique<views_test::Root>(make, start),
                                  ui::ViewOptions{std::chrono::milliseconds(0)});
  }
  std::string path() { return views_test::router_of(*h).current_path(); }
  std::string row_value(const char* label) {
    const ui::Node* row = h->by_attr("data-label", label);
    return row ? row->children().at(1).inner_text() : "<missing>";
  }
};

TEST_F(DashboardTest, WithoutASessionItOnlyRedirects) {
  bool loaded = false;
  sources.inventory_snapshot = [&loaded] {
    loaded = true;
    return Inventory{};
  };
  // Opened on the dashboard, the window's first body is already the sign-in route.
  open();
  ASSERT_EQ(h->surface().bodies.size(), 1u);
  EXPECT_NE(h->surface().bodies[0].find("data-path=\"/login\""), std::string::npos);
  EXPECT_EQ(path(), "/login");

  // Reached later, it shows only the redirect notice, then the sign-in route.
  open("/elsewhere");
  views_test::router_of(*h).push("/");
  h->run_until_idle();
  const auto& bodies = h->surface().bodies;
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_NE(bodies[1].find("正在跳轉到登入頁面..."), std::string::npos);
  EXPECT_EQ(bodies[1].find("sidebar"), std::string::npos);
  EXPECT_EQ(path(), "/login");
  EXPECT_EQ(views_test::router_of(*h).history(),
            (std::vector<std::string>{"/elsewhere", "/", "/login"}));
  EXPECT_FALSE(loaded);
}

TEST_F(DashboardTest, ShowsTheInventory) {
  sign_in();
  open();
  ASSERT_TRUE(views_test::run_until(*h, [&] { return row_value("CPU 型號") == "Apple M2"; }));
  ASSERT_TRUE(h->by_id("sidebar"));
  EXPECT_EQ(h->by_id(views::nav_entry_id("dashboard"))->attr_value("aria-current") != nullptr,
            true);
  EXPECT_EQ(h->by_id("sidebar-user-name")->inner_text(), "王小明");
  EXPECT_TRUE(h->by_text("系統資訊儀表板"));
  EXPECT_FALSE(h->by_id("data-loading"));
  EXPECT_EQ(row_value("CPU 型號"), "Apple M2");
  EXPECT_EQ(row_value("CPU 核心數"), "8");
  EXPECT_EQ(row_value("外網 IP"), "203.0.113.7");  // the lookup, not the record
  // Complete: no longer busy for assistive technology.
  ASSERT_TRUE(h->by_id("dashboard"));
  EXPECT_EQ(*h->by_id("dashboard")->attr_value("aria-busy"), "false");
  EXPECT_EQ(row_value("記憶體"), "16.0 GB (統一記憶體)");
  EXPECT_EQ(row_value("序號"), "C02XYZ");

  // Disk rows: usage, bar colour, SMART pill, temperature.
  auto usages = ui::testing::find_all(h->tree(),
                                      [](const ui::Node& n) { return n.attr_value("data-usage"); });
  ASSERT_EQ(usages.size(), 2u);
  EXPECT_EQ(usages[0]->inner_text(), "90%");
  EXPECT_EQ(usages[1]->inner_text(), "0%");
  auto bars = ui::testing::find_all(
      h->tree(), [](const ui::Node& n) { return n.attr_value("data-usage-bar"); });
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(*bars[0]->attr_value("data-usage-bar"), "amber");
  EXPECT_EQ(*bars[0]->attr_value("style"), "width: 90%");
  EXPECT_EQ(*bars[1]->attr_value("data-usage-bar"), "green");
  EXPECT_EQ(*h->by_text("正常")->attr_value("data-smart"), "green");
  EXPECT_EQ(*h->by_text("不支援")->attr_value("data-smart"), "grey");
  EXPECT_EQ(*h->by_text("61°C")->attr_value("data-temperature"), "red");
  EXPECT_TRUE(h->by_text("—"));
  EXPECT_TRUE(h->by_text("500.0 GB"));
  EXPECT_TRUE(h->by_text("50.0 GB"));

  // Memory modules: empty speed reads N/A. No adapters: no MAC rows.
  EXPECT_TRUE(h->by_text("N/A"));
  EXPECT_TRUE(h->by_text("LPDDR5"));
  const ui::Node* macs = h->by_id(views::dashboard::MAC_TABLE_ID);
  ASSERT_TRUE(macs);
  EXPECT_TRUE(
      ui::testing::find_all(*macs, [](const ui::Node& n) { return n.tag() == "td"; }).empty());
  EXPECT_TRUE(s.notes().empty());
}

TEST_F(DashboardTest, PlaceholdersWhileNothingIsKnownAndWhenNothingIsFound) {
  sign_in();
  sources.inventory_snapshot = []() -> Inventory { throw std::runtime_error("collector failed"); };
  sources.external_ip = []() -> runtime::Task<std::optional<std::string>> {
    co_return std::nullopt;
  };
  open();
  ASSERT_TRUE(views_test::run_until(*h, [&] { return row_value("外網 IP") == "無法獲取"; }));
  // The failed collection has come back; the placeholders stay, and so does the busy state.
  ASSERT_TRUE(views_test::run_until(*h, [&] { return loads_done == loads_started; }));
  h->render();
  EXPECT_TRUE(h->by_id("data-loading"));
  EXPECT_EQ(*h->by_id("dashboard")->attr_value("aria-busy"), "true");
  EXPECT_EQ(row_value("CPU 型號"), "載入中...");
  EXPECT_EQ(row_value("CPU 核心數"), "載入中...");
  EXPECT_EQ(row_value("記憶體"), "載入中...");
  EXPECT_EQ(row_value("外網 IP"), "無法獲取");
  EXPECT_EQ(h->by_id("sidebar-user-name")->inner_text(), "王小明");
  // Still loading (no processor known): the memory section keeps its spinner.
  const ui::Node* memory = h->by_id(views::dashboard::MEMORY_SECTION_ID);
  EXPECT_TRUE(ui::testing::find_by_text(*memory, "載入中..."));

  auto without = views::dashboard::memory_section({}, /*loading=*/false);
  EXPECT_TRUE(ui::testing::find_by_text(without, "無法偵測到記憶體模組資訊"));
  EXPECT_TRUE(ui::testing::find_by_text(without, "🔍"));
}

TEST_F(DashboardTest, DefaultUserNameAndTheExternalIpBodyAsItStands) {
  ASSERT_TRUE(session->save_session("tal-session=abc", std::nullopt, "dev-1", true));
  sources.external_ip = []() -> runtime::Task<std::optional<std::string>> {
    co_return std::string("<b>198.51.100.4</b>\n");
  };
  open();
  ASSERT_TRUE(views_test::run_until(*h, [&] { return row_value("外網 IP") != "載入中..."; }));
  EXPECT_EQ(h->by_id("sidebar-user-name")->inner_text(), "客戶");
  EXPECT_EQ(row_value("外網 IP"), "<b>198.51.100.4</b>\n");
  EXPECT_EQ(h->html().find("<b>198"), std::string::npos);  // shown as text, never as markup
}

TEST_F(DashboardTest, UpdateCheckSetsTheBadgeAndNotifies) {
  struct Case {
    bool mandatory;
    const char* badge;
    const char* title;
    const char* text;
  };
  for (Case c : {Case{false, "dot", "可用更新", "發現新版本 0.9.1，可前往更新頁面查看"},
                 Case{true, "mandatory", "強制更新", "檢測到強制更新，請前往更新頁面更新"}}) {
    sign_in();
    s.notes_clear();
    sources.check_for_updates = [c]() -> runtime::Task<UpdateCheckResult> {
      updater::VersionInfo v;
      v.latest_version = "0.9.1";
      v.is_mandatory = c.mandatory;
      co_return std::optional<updater::VersionInfo>(v);
    };
    open();
    ASSERT_TRUE(views_test::run_until(*h, [&] { return h->by_id("update-badge") != nullptr; }));
    const ui::Node* badge = h->by_id("update-badge");
    ASSERT_TRUE(badge) << c.badge;
    EXPECT_EQ(*badge->attr_value("data-badge"), c.badge);
    auto notes = s.notes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].first, c.title);
    EXPECT_EQ(notes[0].second, c.text);
  }
}

TEST_F(DashboardTest, FailedUpdateCheckShowsNothing) {
  sign_in();
  sources.check_for_updates = []() -> runtime::Task<UpdateCheckResult> {
    co_return tl::unexpected(updater::UpdateError::network("down"));
  };
  open();
  h->run_until_idle();
  EXPECT_FALSE(h->by_id("update-badge"));
  EXPECT_TRUE(s.notes().empty());
}

TEST_F(DashboardTest, ForcedSignOutEventLeavesForTheSignInPage) {
  sign_in();
  auto& events = s.events.get_or_init();
  open();
  h->run_until_idle();
  ASSERT_EQ(path(), "/");
  events.send(push::NewNotification{"t", "m"});
  h->run_until_idle();
  EXPECT_EQ(path(), "/");
  events.send(push::ForcedLogout{"admin"});
  h->run_until_idle();
  EXPECT_EQ(path(), "/login");
  EXPECT_TRUE(h->by_id("marker"));
}

TEST_F(DashboardTest, SignOutEndsTheSessionEvenWhenTheServiceIsDown) {
  // The push connection's disconnect holds the sign-out until the busy label has been seen.
  auto gate = std::make_shared<views_test::Gate>();
  auto seams = test_support::offline_client_deps();
  seams.mqtt_created = [] { return true; };
  seams.mqtt_disconnect = [gate]() -> runtime::Task<void> {
    auto wait = [gate] { gate->wait(); };
    co_await runtime::run_blocking(std::move(wait));
  };
  s.client = std::make_unique<api::ApiClient>(
      api::ApiClient::Options{test_support::closed_loopback_url(), session, seams});
  sources.api = s.client.get();
  sign_in();
  open();
  h->run_until_idle();
  ASSERT_TRUE(h->click(h->by_id("logout-button")));
  h->render();
  const ui::Node* busy = h->by_id("logout-button");
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->inner_text(), "登出中...");
  EXPECT_TRUE(busy->attr_value("disabled"));
  gate->open();
  ASSERT_TRUE(views_test::run_until(*h, [&] { return h->by_id("marker") != nullptr; }));
  EXPECT_EQ(path(), "/login");
  EXPECT_FALSE(session->has_valid_session());
  EXPECT_EQ(session->snapshot().device_id, "dev-1");
}

}  // namespace
