// The service simulator itself: the demo account, session handling and reply shapes that the
// client's calls and the other suites rely on.
#include "support/linux/devservice.hpp"

#include <chrono>
#include <set>

#include <gtest/gtest.h>
#include <httplib.h>

namespace {

using nlohmann::json;
using test_support::DevService;

class Simulator : public ::testing::Test {
 protected:
  Simulator() : http("127.0.0.1", svc.port()) {}

  // Signs in as the demo user and returns the Cookie header value.
  std::string sign_in(const std::string& device_id = "dev-1") {
    auto res = http.Post("/login", httplib::Params{{"username", "demo"},
                                                   {"password", "demo"},
                                                   {"remember_me", "false"},
                                                   {"device_type", "desktop"},
                                                   {"device_id", device_id},
                                                   {"device_name", "host (OS)"},
                                                   {"cpu_id", "cpu"},
                                                   {"os_info", "OS"}});
    EXPECT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    auto cookie = res->get_header_value("Set-Cookie");
    return cookie.substr(0, cookie.find(';'));
  }

  json get(const std::string& path, const std::string& cookie, int expected_status = 200) {
    auto res = http.Get(path, httplib::Headers{{"Cookie", cookie}});
    EXPECT_TRUE(res);
    EXPECT_EQ(res->status, expected_status) << path << " " << res->body;
    return json::parse(res->body);
  }

  DevService svc;
  httplib::Client http;
};

TEST_F(Simulator, DemoAccountSignsInWithASessionCookie) {
  svc.admin_post("/admin/mqtt", {{"port", 0}});  // no broker advertised
  const std::string cookie = sign_in();
  EXPECT_EQ(cookie.rfind("tal-session=", 0), 0u);
  auto status = get("/api/auth/status", cookie);
  EXPECT_EQ(status["authenticated"], true);
  EXPECT_FALSE(status.contains("mqtt"));

  auto bad = http.Post("/login", "username=demo&password=nope&device_id=d",
                       "application/x-www-form-urlencoded");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 401);
  EXPECT_EQ(json::parse(bad->body)["success"], false);
  EXPECT_FALSE(bad->has_header("Set-Cookie"));

  EXPECT_EQ(get("/api/auth/status", "tal-session=unknown")["authenticated"], false);
  auto out = http.Post("/logout", httplib::Headers{{"Cookie", cookie}}, "", "text/plain");
  ASSERT_TRUE(out);
  EXPECT_EQ(get("/api/auth/status", cookie)["authenticated"], false);
}

TEST_F(Simulator, BrokerCredentialsAreAdvertisedPerDevice) {
  svc.admin_post("/admin/mqtt", {{"port", 18830}});
  auto a = get("/api/auth/status", sign_in("dev-a"))["mqtt"];
  auto b = get("/api/auth/status", sign_in("dev-b"))["mqtt"];
  EXPECT_EQ(a["host"], "127.0.0.1");
  EXPECT_EQ(a["port"], 18830);
  EXPECT_NE(a["token"], b["token"]);
  // The same device keeps its token across sign-ins.
  EXPECT_EQ(get("/api/auth/status", sign_in("dev-a"))["mqtt"]["token"], a["token"]);
}

TEST_F(Simulator, SessionCallsNeedAnAcceptedSession) {
  get("/api/collection-config", "", 401);
  const std::string cookie = sign_in();
  auto config = get("/api/collection-config", cookie);
  EXPECT_EQ(config["success"], true);
  for (const char* key : {"id", "config_name", "collection_mode", "is_enabled",
                          "use_hash_distribution", "created_at", "updated_at"})
    EXPECT_TRUE(config["config"].contains(key)) << key;

  auto contract = get("/api/customer/contract-status", cookie);
  EXPECT_TRUE(contract["bindings"].is_array());
  EXPECT_TRUE(contract["bindings"][0]["binding_id"].is_number_integer());

  svc.refuse_sessions();
  EXPECT_EQ(get("/api/auth/status", cookie)["authenticated"], false);
  get("/api/customer/contract-status", cookie, 401);
}

TEST_F(Simulator, NotificationsCanBeListedReadAndDeleted) {
  const std::string cookie = sign_in();
  auto id = svc.admin_post("/admin/notifications", {{"title", "維護通知"}, {"content", "今晚維護"}})
                .at("notification_id")
                .get<std::string>();
  // The demo list holds two unread entries of four.
  auto list = get("/api/notifications?include_read=false&limit=100", cookie)["notifications"];
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["notification_id"], id);  // newest first
  for (const char* key :
       {"notification_id", "title", "content", "notification_type", "created_at", "is_read"})
    EXPECT_TRUE(list[0].contains(key)) << key;

  httplib::Headers h{{"Cookie", cookie}};
  auto read = http.Patch("/api/notifications/" + id + "/read", h, "", "text/plain");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->status, 200);
  EXPECT_EQ(get("/api/notifications?include_read=false&limit=100", cookie)["notifications"].size(),
            2u);
  EXPECT_EQ(get("/api/notifications?include_read=true&limit=100", cookie)["notifications"].size(),
            5u);

  ASSERT_EQ(http.Patch("/api/notifications/read-all", h, "", "text/plain")->status, 200);
  EXPECT_TRUE(
      get("/api/notifications?include_read=false&limit=100", cookie)["notifications"].empty());
  EXPECT_EQ(http.Delete("/api/notifications/" + id, h)->status, 200);
  EXPECT_EQ(http.Delete("/api/notifications/" + id, h)->status, 404);
}

TEST_F(Simulator, NotificationListCanBeReplacedAndSteered) {
  const std::string cookie = sign_in();
  httplib::Headers h{{"Cookie", cookie}};
  // The demo list covers every state a page shows.
  auto demo = get("/api/notifications?include_read=true&limit=100", cookie)["notifications"];
  std::set<std::string> types;
  bool read = false, unread = false, multi_line = false, without_t = false;
  for (const auto& n : demo) {
    types.insert(n["notification_type"].get<std::string>());
    (n["is_read"].get<bool>() ? read : unread) = true;
    multi_line |= n["content"].get<std::string>().find('\n') != std::string::npos;
    without_t |= n["created_at"].get<std::string>().find('T') == std::string::npos;
  }
  EXPECT_TRUE(read && unread && multi_line && without_t);
  for (const char* t : {"alert", "announcement", "system", "info"})
    EXPECT_TRUE(types.count(t)) << t;

  auto put = http.Put(
      "/admin/notifications",
      json{{"notifications",
            json::array({json{{"notification_id", "only"}, {"title", "t"}, {"is_read", false}}})}}
          .dump(),
      "application/json");
  ASSERT_TRUE(put);
  ASSERT_EQ(put->status, 200);
  EXPECT_EQ(get("/api/notifications?include_read=true&limit=100", cookie)["notifications"].size(),
            1u);

  svc.admin_post("/admin/notifications/steer", {{"list_status", 500}, {"mark_read_status", 500}});
  get("/api/notifications?include_read=true&limit=100", cookie, 500);
  EXPECT_EQ(http.Patch("/api/notifications/only/read", h, "", "text/plain")->status, 500);
  svc.admin_post("/admin/notifications/steer",
                 {{"list_status", 0}, {"list_delay_ms", 400}, {"mark_read_status", 0}});
  auto started = std::chrono::steady_clock::now();
  get("/api/notifications?include_read=true&limit=100", cookie);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));
  started = std::chrono::steady_clock::now();
  get("/api/notifications?include_read=true&limit=100", cookie);  // only the next one was slow
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(400));

  svc.admin_post("/admin/notifications/steer", {{"mark_all_status", 502}, {"delete_status", 500}});
  svc.reset();  // steering ends with a reset
  EXPECT_EQ(http.Patch("/api/notifications/read-all", h, "", "text/plain")->status, 401);
  const std::string again = sign_in();
  EXPECT_EQ(get("/api/notifications?include_read=true&limit=100", again)["notifications"].size(),
            demo.size());
  EXPECT_EQ(http.Delete("/api/notifications/n-1", httplib::Headers{{"Cookie", again}})->status,
            200);
}

TEST_F(Simulator, DeviceReportsAreKeptForTests) {
  const std::string cookie = sign_in();
  httplib::Headers h{{"Cookie", cookie}};
  auto hb = http.Post("/api/device/heartbeat", h, R"({"cpu_id":"c","device_id":"d"})",
                      "application/json");
  ASSERT_TRUE(hb);
  auto body = json::parse(hb->body);
  EXPECT_EQ(body["success"], true);
  EXPECT_TRUE(body["next_interval_sec"].is_number_integer());
  EXPECT_EQ(http.Post("/api/device/heartbeat", h, "{", "application/json")->status, 400);
  EXPECT_EQ(http.Post("/api/device/disk-alert", h, R"({"cpu_id":"c"})", "application/json")->status,
            400);
  auto reports = svc.admin_get("/admin/reports");
  ASSERT_EQ(reports["heartbeats"].size(), 1u);
  EXPECT_EQ(reports["heartbeats"][0]["device_id"], "d");
}

TEST_F(Simulator, CannedRepliesRequestLogAndReset) {
  svc.set_reply("GET", "/api/client/version", 503, "busy", "text/plain",
                {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}});
  auto res = http.Get("/api/client/version?x=1", httplib::Headers{{"X-Probe", "yes"}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 503);
  EXPECT_EQ(res->body, "busy");
  EXPECT_EQ(res->get_header_value_count("Set-Cookie"), 2u);

  auto log = svc.requests("/api/client/version");
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["target"], "/api/client/version?x=1");
  EXPECT_EQ(DevService::header(log[0], "x-probe"), "yes");

  svc.drop_connection("GET", "/anything");
  EXPECT_FALSE(http.Get("/anything"));

  svc.reset();
  EXPECT_TRUE(svc.requests().empty());
  auto after = http.Get("/anything");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->status, 404);
}

TEST(SimulatorProcess, DemoPasswordIsASetting) {
  DevService svc({"--demo-password", "other-secret"});
  httplib::Client http("127.0.0.1", svc.port());
  auto old = http.Post("/login", "username=demo&password=demo&device_id=d",
                       "application/x-www-form-urlencoded");
  ASSERT_TRUE(old);
  EXPECT_EQ(old->status, 401);
  auto ok = http.Post("/login", "username=demo&password=other-secret&device_id=d",
                      "application/x-www-form-urlencoded");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->status, 200);
  svc.stop();
  EXPECT_FALSE(httplib::Client("127.0.0.1", svc.port()).Get("/"));
}

}  // namespace
