// The notification centre: its display rules as tables, and the page against the service
// simulator (loads, the filter, overlapping loads, row actions, push reloads, forced sign-out).
#include <gtest/gtest.h>

#include <httplib.h>
#include <algorithm>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "push/notification_state.hpp"
#include "runtime/runtime.hpp"
#include "support/linux/devservice.hpp"
#include "support/linux/page_services.hpp"
#include "unit/views/test_root.hpp"
#include "views/notifications.hpp"
#include "views/notifications_parts.hpp"
#include "views/notifications_rules.hpp"

namespace {

using nlohmann::json;
using ui::testing::Harness;
using namespace views::notifications;
using namespace std::chrono_literals;

TEST(NotificationRules, IconsByExactType) {
  const std::pair<const char*, const char*> cases[] = {
      {"alert", "⚠️"}, {"announcement", "📢"}, {"system", "⚙️"}, {"info", "ℹ️"},
      {"Alert", "ℹ️"}, {"SYSTEM", "ℹ️"},  {"", "ℹ️"},       {"alert ", "ℹ️"},
  };
  for (const auto& [type, icon] : cases) EXPECT_STREQ(icon_for(type), icon) << type;
}

TEST(NotificationRules, ShortTime) {
  const std::pair<const char*, const char*> cases[] = {
      {"2024-05-01T09:30:15Z", "2024-05-01 09:30"},
      {"2024-05-01T09:30", "2024-05-01 09:30"},
      {"2024-05-01T09", "2024-05-01 "},
      {"2024-05-01 09:30", "2024-05-01 09:30"},
      {"", ""},
      {"T", " "},
      {"xTyTzzzzz", "x yTzzz"},
      {"d T時間十二點半", "d  時間十二點"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(short_time(in), out) << in;
}

TEST(NotificationRows, LongTitlesWrapAndEveryKeyIsUnique) {
  const std::string long_title =
      "系統維護通知：本週六晚間十點至隔日凌晨兩點將進行伺服器升級，期間服務可能短暫中斷";
  Items items = {{"a", long_title, "c", "system", "2024-05-01T09:30", false},
                 {"b", "短", "c", "system", "2024-05-01T09:30", true},
                 {"a", "重複", "c", "system", "2024-05-01T09:30", false}};
  std::optional<std::string> error;
  ContentProps p;
  p.items = &items;
  p.loading = false;
  p.error = &error;
  p.on_filter = [] {};
  p.on_mark_all = [] {};
  p.on_mark_read = [](const std::string&) {};
  p.on_delete = [](const std::string&) {};
  const ui::Node page = notifications_content(p);
  // A title is never cut: it wraps, whole, in bold.
  auto titles =
      ui::testing::find_all(page, [](const ui::Node& n) { return n.attr_value("data-title"); });
  ASSERT_EQ(titles.size(), 3u);
  EXPECT_EQ(titles[0]->inner_text(), long_title);
  for (const ui::Node* t : titles) {
    EXPECT_FALSE(t->has_class("truncate")) << t->inner_text();
    EXPECT_TRUE(t->has_class("break-words")) << t->inner_text();
    EXPECT_TRUE(t->has_class("font-bold")) << t->inner_text();
  }
  // Rows and their buttons are matched across renders by key: keys are unique even when the
  // service repeats an id.
  std::vector<std::string> keys;
  for (const ui::Node* n :
       ui::testing::find_all(page, [](const ui::Node& n) { return n.attr_value("data-key"); }))
    keys.push_back(*n->attr_value("data-key"));
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "read:a", "delete:a", "b", "delete:b", "a#1",
                                            "read:a#1", "delete:a#1"}));
}

TEST(NotificationRules, ListChangesTouchEveryEntryWithTheId) {
  Items items = {
      {"a", "", "", "", "", false}, {"b", "", "", "", "", false}, {"a", "", "", "", "", false}};
  EXPECT_EQ(unread_count(items), 3u);
  mark_read(items, "a");
  EXPECT_EQ(unread_count(items), 1u);
  EXPECT_EQ(unread_text(1), "您有 1 條未讀通知");
  remove(items, "a");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].notification_id, "b");
  mark_all_read(items);
  EXPECT_EQ(unread_count(items), 0u);
  EXPECT_EQ(row_delay_style(3), "animation-delay: 150ms");
}

json entry(const char* id, const char* type, bool read,
           const char* created = "2024-05-01T09:30:15Z") {
  return json{{"notification_id", id},       {"title", std::string("標題 ") + id},
              {"content", "第一行\n第二行"}, {"notification_type", type},
              {"created_at", created},       {"is_read", read}};
}

struct NotificationsPage : ::testing::Test {
  test_support::DevService svc;
  test_support::PageServices s{svc.base_url()};
  std::unique_ptr<Harness> h;

  void SetUp() override {
    // A session the simulator knows.
    httplib::Client http("127.0.0.1", svc.port());
    auto res = http.Post("/login", httplib::Params{{"username", "demo"},
                                                   {"password", "demo"},
                                                   {"remember_me", "true"},
                                                   {"device_id", "dev-1"}});
    ASSERT_TRUE(res);
    auto cookie = res->get_header_value("Set-Cookie");
    ASSERT_TRUE(
        s.session->save_session(cookie.substr(0, cookie.find(';')), "王小明", "dev-1", true));
    // The three-entry list: one unread, newest first as the service answers.
    put_list({entry("r-1", "system", true, "2024-05-01"), entry("r-2", "announcement", true),
              entry("u-1", "alert", false)});
    svc.admin_delete("/admin/requests");
  }
  void TearDown() override {
    if (h)
      views_test::run_until(
          *h, [] { return false; }, 100ms);
    views_test::keep(std::move(h));
  }
  void put_list(const json& entries) {
    httplib::Client http("127.0.0.1", svc.port());
    auto res = http.Put("/admin/notifications", json{{"notifications", entries}}.dump(),
                        "application/json");
    ASSERT_TRUE(res && res->status == 200);
  }
  void steer(const json& body) { svc.admin_post("/admin/notifications/steer", body); }
  void open(const std::string& start = "/notifications") {
    auto make = [this](const std::string& path) -> std::unique_ptr<ui::Component> {
      if (path == "/notifications") return std::make_unique<Notifications>(s.services);
      return nullptr;
    };
    h = std::make_unique<Harness>(std::make_unique<views_test::Root>(make, start),
                                  ui::ViewOptions{std::chrono::milliseconds(0)});
  }
  bool loaded() { return h->by_id(LOADING_ID) == nullptr; }
  void wait_loaded() {
    ASSERT_TRUE(views_test::run_until(*h, [&] { return loaded(); }));
  }
  std::vector<std::string> list_targets() {
    std::vector<std::string> out;
    for (const auto& r : svc.requests("/api/notifications")) out.push_back(r["target"]);
    return out;
  }
  std::vector<std::string> shown_ids() {
    std::vector<std::string> out;
    for (const auto* n : ui::testing::find_all(h->tree(), [](const ui::Node& n) {
           return n.attr_value("data-notification-id") != nullptr;
         }))
      out.push_back(*n->attr_value("data-notification-id"));
    return out;
  }
  const ui::Node* row(const char* id) { return h->by_attr("data-notification-id", id); }
  // The text of an element, or "<missing>": a check fails at once instead of reading through a
  // null pointer.
  std::string text_of(const char* id) {
    const ui::Node* n = h->by_id(id);
    return n ? n->inner_text() : "<missing>";
  }
  std::string filter_label() { return text_of(FILTER_BUTTON_ID); }
  // Waits the page asks for, in milliseconds, in order (the waits themselves are real).
  std::shared_ptr<std::vector<long>> record_sleeps() {
    auto asked = std::make_shared<std::vector<long>>();
    s.services.sleep = [asked](std::chrono::steady_clock::duration d) {
      asked->push_back(long(std::chrono::duration_cast<std::chrono::milliseconds>(d).count()));
      return runtime::sleep_for(d);
    };
    return asked;
  }
  static long count_of(const std::vector<long>& asked, long ms) {
    return long(std::count(asked.begin(), asked.end(), ms));
  }
  // The page's subscription is in place once the channel has a receiver.
  void wait_subscribed() {
    ASSERT_TRUE(views_test::run_until(
        *h, [&] { return s.events.get() && s.events.get()->receiver_count() > 0; }));
  }
  void push_event() {
    s.events.get_or_init().send(push::NotificationEvent{push::NewNotification{"t", "m"}});
  }
  // Lets requests in flight finish and their answers land.
  void settle(std::chrono::milliseconds d = 300ms) {
    views_test::run_until(
        *h, [] { return false; }, d);
  }
};

TEST_F(NotificationsPage, ShowsThreeEntriesWithOneUnread) {
  s.events.get_or_init();
  open();
  wait_loaded();
  // The loading state was on screen before the list (however fast the answer came).
  const auto& bodies = h->surface().bodies;
  EXPECT_TRUE(std::any_of(bodies.begin(), bodies.end(), [](const std::string& b) {
    return b.find("正在載入通知...") != std::string::npos;
  }));
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"u-1", "r-2", "r-1"}));
  EXPECT_EQ(text_of(UNREAD_BOX_ID), "您有 1 條未讀通知");
  EXPECT_FALSE(h->by_id(ERROR_BOX_ID));
  EXPECT_EQ(filter_label(), "只顯示未讀");
  EXPECT_TRUE(h->by_text("全部標為已讀"));

  const ui::Node* unread = row("u-1");
  ASSERT_TRUE(unread);
  EXPECT_TRUE(unread->has_class("bg-blue-900/20"));
  EXPECT_TRUE(ui::testing::find_by_text(*unread, "New"));
  EXPECT_TRUE(ui::testing::find_by_attr(*unread, "title", "標為已讀"));
  EXPECT_TRUE(ui::testing::find_by_attr(*unread, "title", "刪除"));
  EXPECT_EQ(*unread->attr_value("style"), "animation-delay: 0ms");
  EXPECT_EQ(ui::testing::find_by_attr(*unread, "data-icon", "")->inner_text(), "⚠️");
  EXPECT_TRUE(ui::testing::find_by_text(*unread, "第一行\n第二行"));
  EXPECT_EQ(ui::testing::find_by_attr(*unread, "data-time", "")->inner_text(), "2024-05-01 09:30");

  const ui::Node* read = row("r-1");
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->has_class("bg-blue-900/20"));
  EXPECT_FALSE(ui::testing::find_by_text(*read, "New"));
  EXPECT_FALSE(ui::testing::find_by_attr(*read, "title", "標為已讀"));
  EXPECT_TRUE(ui::testing::find_by_attr(*read, "title", "刪除"));
  EXPECT_EQ(*read->attr_value("style"), "animation-delay: 100ms");
  EXPECT_EQ(ui::testing::find_by_attr(*read, "data-time", "")->inner_text(), "2024-05-01");
  EXPECT_EQ(list_targets(),
            (std::vector<std::string>{"/api/notifications?include_read=true&limit=100"}));
}

TEST_F(NotificationsPage, EmptyListAndLoadFailure) {
  s.events.get_or_init();
  put_list(json::array({entry("r-1", "info", true)}));
  steer({{"list_status", 500}});
  open();
  wait_loaded();
  EXPECT_EQ(text_of(ERROR_BOX_ID), "載入通知失敗: 網路錯誤: HTTP 500 Internal Server Error");
  EXPECT_TRUE(h->by_text("目前沒有通知"));
  EXPECT_TRUE(h->by_text("📭"));
  EXPECT_TRUE(h->by_text("當有新的系統訊息或公告時，會顯示在這裡"));
  // All read: no blue box. The next load clears the error.
  steer({{"list_status", 0}});
  h->click(h->by_id(FILTER_BUTTON_ID));
  h->click(h->by_id(FILTER_BUTTON_ID));
  ASSERT_TRUE(views_test::run_until(*h, [&] { return loaded() && !shown_ids().empty(); }));
  EXPECT_FALSE(h->by_id(ERROR_BOX_ID));
  EXPECT_FALSE(h->by_id(UNREAD_BOX_ID));
}

TEST_F(NotificationsPage, FilterSendsOneRequestAndTheNewestLoadWins) {
  s.events.get_or_init();
  // The first (full) load is slow; the unread-only load started after it answers first.
  steer({{"list_delay_ms", 800}});
  open();
  h->run_until_idle(50ms);
  h->click(h->by_id(FILTER_BUTTON_ID));
  EXPECT_EQ(filter_label(), "顯示全部");
  ASSERT_TRUE(views_test::run_until(*h, [&] { return list_targets().size() == 2; }));
  wait_loaded();
  settle(1200ms);  // the slow answer has come back by now
  // One request per filter; the simulator may log the two in either order under load.
  auto targets = list_targets();
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(targets, (std::vector<std::string>{"/api/notifications?include_read=false&limit=100",
                                               "/api/notifications?include_read=true&limit=100"}));
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"u-1"}));
  EXPECT_EQ(filter_label(), "顯示全部");
  EXPECT_FALSE(h->by_id(LOADING_ID));
}

TEST_F(NotificationsPage, PushReloadsWithReadEntriesWhileFiltered) {
  s.events.get_or_init();
  open();
  wait_loaded();
  h->click(h->by_id(FILTER_BUTTON_ID));
  ASSERT_TRUE(views_test::run_until(*h, [&] { return loaded() && shown_ids().size() == 1; }));
  svc.admin_delete("/admin/requests");
  push::NotificationEvent event = push::NewNotification{"維護通知", "今晚維護"};
  s.events.get_or_init().send(event);
  ASSERT_TRUE(views_test::run_until(*h, [&] { return shown_ids().size() == 3; }));
  EXPECT_EQ(list_targets(),
            (std::vector<std::string>{"/api/notifications?include_read=true&limit=100"}));
  EXPECT_EQ(filter_label(), "顯示全部");
}

// A push reload started while a filter load is still out: the spinner of the filter load clears
// when its (older) answer comes back, and that answer does not replace the newer one.
TEST_F(NotificationsPage, APushReloadOverlappingAFilterLoad) {
  s.events.get_or_init();
  open();
  wait_loaded();
  wait_subscribed();
  svc.admin_delete("/admin/requests");
  steer({{"list_delay_ms", 800}});  // the next list request (the filter's) answers late
  h->click(h->by_id(FILTER_BUTTON_ID));
  ASSERT_TRUE(views_test::run_until(*h, [&] { return list_targets().size() == 1; }));
  EXPECT_TRUE(h->by_id(LOADING_ID));
  push_event();
  ASSERT_TRUE(views_test::run_until(*h, [&] { return list_targets().size() == 2; }));
  settle(1500ms);  // both answers are back
  EXPECT_FALSE(h->by_id(LOADING_ID));
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"u-1", "r-2", "r-1"}));
  EXPECT_EQ(filter_label(), "顯示全部");
}

// A burst of pushes while a reload is out: one request in flight, one more after it, not one per
// push (counted by the simulator).
TEST_F(NotificationsPage, ABurstOfPushesSendsTwoListRequests) {
  s.events.get_or_init();
  open();
  wait_loaded();
  wait_subscribed();
  svc.admin_delete("/admin/requests");
  steer({{"list_delay_ms", 1500}});  // the first reload stays out while the burst arrives
  for (int batch = 0; batch < 10; ++batch) {
    for (int i = 0; i < 50; ++i) push_event();
    settle(20ms);
  }
  // The pending reload finds what the service holds after the burst.
  put_list({entry("r-1", "system", true), entry("n-9", "alert", false)});
  ASSERT_TRUE(views_test::run_until(*h, [&] { return list_targets().size() >= 2; }));
  settle(2000ms);
  EXPECT_EQ(list_targets(),
            (std::vector<std::string>{"/api/notifications?include_read=true&limit=100",
                                      "/api/notifications?include_read=true&limit=100"}));
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"n-9", "r-1"}));
}

// A subscription that lagged is renewed after 500 ms: later pushes reload the list again.
TEST_F(NotificationsPage, SubscribesAgainAfterLagging) {
  auto asked = record_sleeps();
  s.events.get_or_init();
  open();
  wait_loaded();
  wait_subscribed();
  // More than the channel keeps, sent while the page is not running: its next receive lags.
  for (int i = 0; i < 150; ++i) push_event();
  ASSERT_TRUE(views_test::run_until(
      *h, [&] { return count_of(*asked, 500) == 1; }, 5000ms));
  settle(800ms);
  svc.admin_delete("/admin/requests");
  push_event();
  ASSERT_TRUE(views_test::run_until(
      *h, [&] { return list_targets().size() == 1; }, 3000ms));
  EXPECT_EQ(count_of(*asked, 500), 1);
}

// A closed channel: the page keeps waiting 500 ms and subscribing anew (it never just stops).
TEST_F(NotificationsPage, KeepsSubscribingAfterTheChannelCloses) {
  auto asked = record_sleeps();
  s.events.get_or_init();
  open();
  wait_loaded();
  wait_subscribed();
  s.events.get()->close();
  ASSERT_TRUE(views_test::run_until(
      *h, [&] { return count_of(*asked, 500) >= 3; }, 3000ms));
}

// No channel at all: the page looks ten more times, 100 ms apart, then gives up for good.
TEST_F(NotificationsPage, GivesUpAfterTenWaitsForTheChannel) {
  auto asked = record_sleeps();
  open();
  wait_loaded();
  settle(1500ms);
  EXPECT_EQ(count_of(*asked, 100), 10);
  s.events.get_or_init();
  settle(500ms);
  EXPECT_EQ(count_of(*asked, 100), 10);
  EXPECT_EQ(s.events.get()->receiver_count(), 0u);
}

TEST_F(NotificationsPage, RowActionsAndSilentFailures) {
  s.events.get_or_init();
  open();
  wait_loaded();
  // Failing mark-all, mark-read and delete change nothing on screen.
  steer({{"mark_all_status", 500}, {"mark_read_status", 500}, {"delete_status", 500}});
  const std::string before = h->html();
  h->click(h->by_id(MARK_ALL_BUTTON_ID));
  h->click(ui::testing::find_by_attr(*row("u-1"), "data-action", "mark-read"));
  h->click(ui::testing::find_by_attr(*row("r-1"), "data-action", "delete"));
  ASSERT_TRUE(views_test::run_until(*h, [&] {
    return svc.requests("/api/notifications/read-all").size() == 1 &&
           svc.requests("/api/notifications/u-1/read").size() == 1 &&
           svc.requests("/api/notifications/r-1").size() == 1;
  }));
  settle();
  EXPECT_EQ(h->html(), before);

  steer({{"mark_all_status", 0}, {"mark_read_status", 0}, {"delete_status", 0}});
  h->click(ui::testing::find_by_attr(*row("r-1"), "data-action", "delete"));
  ASSERT_TRUE(views_test::run_until(*h, [&] { return shown_ids().size() == 2; }));
  EXPECT_FALSE(row("r-1"));
  h->click(ui::testing::find_by_attr(*row("u-1"), "data-action", "mark-read"));
  ASSERT_TRUE(views_test::run_until(*h, [&] { return !h->by_id(UNREAD_BOX_ID); }));
  EXPECT_EQ(*row("u-1")->attr_value("data-read"), "true");
  EXPECT_FALSE(ui::testing::find_by_text(*row("u-1"), "New"));
}

TEST_F(NotificationsPage, MarkAllSucceeds) {
  s.events.get_or_init();
  open();
  wait_loaded();
  h->click(h->by_id(MARK_ALL_BUTTON_ID));
  ASSERT_TRUE(views_test::run_until(*h, [&] { return !h->by_id(UNREAD_BOX_ID); }));
  for (const char* id : {"u-1", "r-1", "r-2"}) EXPECT_EQ(*row(id)->attr_value("data-read"), "true");
}

TEST_F(NotificationsPage, WaitsForTheEventChannelAndFollowsForcedSignOut) {
  // No channel yet: the page looks again every 100 ms and subscribes once it exists.
  open();
  wait_loaded();
  settle(250ms);
  s.events.get_or_init();
  settle(250ms);
  svc.admin_delete("/admin/requests");
  s.events.get_or_init().send(push::NotificationEvent{push::NewNotification{"t", "m"}});
  ASSERT_TRUE(views_test::run_until(*h, [&] { return list_targets().size() == 1; }));
  s.events.get_or_init().send(push::NotificationEvent{push::ForcedLogout{"admin"}});
  ASSERT_TRUE(views_test::run_until(
      *h, [&] { return views_test::router_of(*h).current_path() == "/login"; }));
}

TEST_F(NotificationsPage, WithoutASessionItOnlyRedirects) {
  ASSERT_TRUE(s.session->clear());
  open("/elsewhere");
  views_test::router_of(*h).push("/notifications");
  h->run_until_idle();
  const auto& bodies = h->surface().bodies;
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_NE(bodies[1].find("正在跳轉到登入頁面..."), std::string::npos);
  EXPECT_EQ(views_test::router_of(*h).current_path(), "/login");
  EXPECT_TRUE(list_targets().empty());
}

}  // namespace
