// The notification calls against the service simulator over real HTTP on loopback: addresses,
// session header, no body, status and parse errors, and ids that must stay one path segment.
#include <filesystem>

#include <gtest/gtest.h>

#include "api/client.hpp"
#include "support/client_deps.hpp"
#include "support/linux/devservice.hpp"
#include "support/temp_folder.hpp"

namespace api {
namespace {

namespace fs = std::filesystem;
using test_support::DevService;

class NotificationCalls : public ::testing::Test {
 protected:
  NotificationCalls() {
    store = std::make_shared<SessionManager>(folder / "session.json");
    seams.collect_identity = [] {
      return DeviceIdentity{"BOARD-1", "cpu-1", "host", "Darwin 14.5"};
    };
    seams.mqtt_created = [] { return false; };
    seams.mqtt_disconnect = []() -> runtime::Task<void> { co_return; };
    seams.reconnect_mqtt = [](ApiClient&) -> runtime::Task<void> { co_return; };
    client = std::make_unique<ApiClient>(ApiClient::Options{svc.base_url(), store, seams});
    auto login = runtime::block_on(client->login("demo", "demo", true));
    EXPECT_TRUE(login && login->success);
    svc.admin_delete("/admin/requests");
  }
  template <class T>
  static T run(runtime::Task<T> task) {
    return runtime::block_on(std::move(task));
  }
  // The only request the simulator received since the last call.
  nlohmann::json only_request() {
    auto sent = svc.requests();
    EXPECT_EQ(sent.size(), 1u);
    svc.admin_delete("/admin/requests");
    return sent.empty() ? nlohmann::json::object() : sent.back();
  }

  DevService svc;
  test_support::TempFolder temp;
  fs::path folder = temp.path();
  std::shared_ptr<SessionManager> store;
  ClientDeps seams = test_support::offline_client_deps();
  std::unique_ptr<ApiClient> client;
};

TEST_F(NotificationCalls, RequestsGoToTheirAddressesWithTheSessionAndNoBody) {
  auto all = run(client->get_notifications(true));
  ASSERT_TRUE(all) << all.error().to_string();
  auto r = only_request();
  EXPECT_EQ(r["method"], "GET");
  EXPECT_EQ(r["target"], "/api/notifications?include_read=true&limit=100");
  const std::string cookie = DevService::header(r, "Cookie");
  EXPECT_EQ(cookie.rfind("tal-session=", 0), 0u) << cookie;

  auto unread = run(client->get_notifications(false));
  ASSERT_TRUE(unread);
  EXPECT_EQ(only_request()["target"], "/api/notifications?include_read=false&limit=100");
  // The service's order (newest first here) is kept, and the filter is the service's.
  ASSERT_GE(all->size(), 2u);
  EXPECT_EQ(all->front().notification_id, "n-4");
  for (const auto& n : *unread) EXPECT_FALSE(n.is_read);
  EXPECT_LT(unread->size(), all->size());

  struct Case {
    const char* what;
    std::function<runtime::Task<ApiResult<void>>()> call;
    const char* method;
    const char* target;
  };
  const Case cases[] = {
      {"mark read", [&] { return client->mark_notification_as_read("n-4"); }, "PATCH",
       "/api/notifications/n-4/read"},
      {"mark all", [&] { return client->mark_all_notifications_as_read(); }, "PATCH",
       "/api/notifications/read-all"},
      {"delete", [&] { return client->delete_notification("n-3"); }, "DELETE",
       "/api/notifications/n-3"},
  };
  for (const auto& c : cases) {
    auto out = run(c.call());
    EXPECT_TRUE(out) << c.what << ": " << out.error().to_string();
    auto sent = only_request();
    EXPECT_EQ(sent["method"], c.method) << c.what;
    EXPECT_EQ(sent["target"], c.target) << c.what;
    EXPECT_EQ(sent["body"], "") << c.what;
    EXPECT_FALSE(DevService::header(sent, "Cookie").empty()) << c.what;
  }
  auto after = run(client->get_notifications(true));
  ASSERT_TRUE(after);
  for (const auto& n : *after) {
    EXPECT_TRUE(n.is_read);
    EXPECT_NE(n.notification_id, "n-3");
  }
}

TEST_F(NotificationCalls, IdsStayOnePathSegment) {
  struct Case {
    std::string id;
    std::string segment;
  };
  const Case cases[] = {
      {"n-42", "n-42"},
      {"abc_DEF.1~x", "abc_DEF.1~x"},
      {"a/b", "a%2Fb"},
      {"../read-all", "..%2Fread-all"},
      {"x?include_read=true", "x%3Finclude_read=true"},
      {"a#b", "a%23b"},
      {"50%", "50%25"},
      {"with space", "with%20space"},
      {"通知", "%E9%80%9A%E7%9F%A5"},
  };
  for (const auto& c : cases) {
    (void)run(client->mark_notification_as_read(c.id));
    EXPECT_EQ(only_request()["target"], "/api/notifications/" + c.segment + "/read") << c.id;
    (void)run(client->delete_notification(c.id));
    EXPECT_EQ(only_request()["target"], "/api/notifications/" + c.segment) << c.id;
  }
}

TEST_F(NotificationCalls, DotSegmentAndEmptyIdsAreNeverSent) {
  for (const char* id : {".", "..", ""}) {
    EXPECT_FALSE(run(client->mark_notification_as_read(id))) << id;
    EXPECT_FALSE(run(client->delete_notification(id))) << id;
  }
  EXPECT_TRUE(svc.requests().empty()) << svc.requests().dump();
}

TEST_F(NotificationCalls, StatusAndParseErrors) {
  struct Case {
    const char* what;
    int status;
    const char* body;
    ApiError::Kind kind;
    const char* text;  // exact text, or empty to check the prefix only
  };
  const Case cases[] = {
      {"server error", 500, "{}", ApiError::Kind::Network, "HTTP 500 Internal Server Error"},
      {"refused session", 401, "{}", ApiError::Kind::Network, "HTTP 401 Unauthorized"},
      {"not json", 200, "<html>", ApiError::Kind::Parse, ""},
      {"no list", 200, R"({"items": []})", ApiError::Kind::Parse, ""},
      {"entry without is_read", 200,
       R"({"notifications": [{"notification_id": "1", "title": "t", "content": "c",
           "notification_type": "info", "created_at": "x"}]})",
       ApiError::Kind::Parse, ""},
      {"is_read of the wrong type", 200,
       R"({"notifications": [{"notification_id": "1", "title": "t", "content": "c",
           "notification_type": "info", "created_at": "x", "is_read": "no"}]})",
       ApiError::Kind::Parse, ""},
  };
  for (const auto& c : cases) {
    svc.set_reply("GET", "/api/notifications", c.status, c.body);
    auto out = run(client->get_notifications(true));
    ASSERT_FALSE(out) << c.what;
    EXPECT_EQ(out.error().kind, c.kind) << c.what;
    if (*c.text) {
      EXPECT_EQ(out.error().message, c.text) << c.what;
    }
    EXPECT_FALSE(out.error().message.empty()) << c.what;
  }
  svc.set_reply("GET", "/api/notifications", 500, "{}");
  EXPECT_EQ(run(client->get_notifications(true)).error().to_string(),
            "網路錯誤: HTTP 500 Internal Server Error");

  // An empty list, and unknown members, are read normally.
  svc.set_reply("GET", "/api/notifications", 200, R"({"notifications": [], "total": 0})");
  auto empty = run(client->get_notifications(false));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  // 204 without a body is a success; a 404 on delete is a network error with its status.
  svc.set_reply("PATCH", "/api/notifications/n-1/read", 204, "", "text/plain");
  EXPECT_TRUE(run(client->mark_notification_as_read("n-1")));
  svc.set_reply("DELETE", "/api/notifications/gone", 404, "{}");
  auto gone = run(client->delete_notification("gone"));
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), ApiError::network("HTTP 404 Not Found"));
  svc.set_reply("PATCH", "/api/notifications/read-all", 503, "", "text/plain");
  EXPECT_EQ(run(client->mark_all_notifications_as_read()).error(),
            ApiError::network("HTTP 503 Service Unavailable"));
}

TEST_F(NotificationCalls, NoReplyIsANetworkError) {
  svc.drop_connection("GET", "/api/notifications");
  auto out = run(client->get_notifications(true));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().kind, ApiError::Kind::Network);
  svc.stop();
  auto down = run(client->delete_notification("n-1"));
  ASSERT_FALSE(down);
  EXPECT_EQ(down.error().kind, ApiError::Kind::Network);
}

}  // namespace
}  // namespace api
