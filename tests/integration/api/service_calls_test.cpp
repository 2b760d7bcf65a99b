// The API client against the service simulator over real HTTP on loopback.
#include <cctype>
#include <future>
#include <memory>
#include <mutex>
#include <set>

#include <gtest/gtest.h>
#include <httplib.h>

#include "api/client.hpp"
#include "support/client_deps.hpp"
#include "support/linux/devservice.hpp"
#include "support/temp_folder.hpp"

namespace api {
namespace {

namespace fs = std::filesystem;
using test_support::DevService;

constexpr int64_t NOW = 1'760'000'000;

class ServiceCalls : public ::testing::Test {
 protected:
  ServiceCalls() {
    store =
        std::make_shared<SessionManager>(folder / "session.json", [this] { return now.load(); });
    seams.collect_identity = [this] { return identity; };
    seams.mqtt_created = [this] { return mqtt_exists.load(); };
    seams.mqtt_disconnect = [this]() -> runtime::Task<void> {
      ++disconnects;
      co_return;
    };
    // The push start runs on a detached thread two seconds after a sign-in, possibly after this
    // test has ended: it holds the promise itself, never the fixture.
    seams.reconnect_mqtt = [reconnected = reconnects](ApiClient&) {
      std::call_once(reconnected->once, [&] { reconnected->done.set_value(); });
      return finished();
    };
  }
  ApiClient client(const std::string& base) { return ApiClient({base, store, seams}); }
  ApiClient client() { return client(svc.base_url()); }

  template <class T>
  static T run(runtime::Task<T> task) {
    return runtime::block_on(std::move(task));
  }

  // Sends one request that carries the session headers and returns what the service received.
  nlohmann::json one_session_request() {
    auto c = client();
    auto r = run(c.get("/api/customer/contract-status"));
    EXPECT_TRUE(r) << (r ? "" : r.error().to_string());
    auto sent = svc.requests("/api/customer/contract-status");
    EXPECT_EQ(sent.size(), 1u);
    svc.admin_delete("/admin/requests");
    return sent.back();
  }

  // A form field as sent: "+" a space, %XX a byte (cpp-httplib's own decoder is internal and
  // changes between releases).
  static std::string form_decoded(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '+') {
        out += ' ';
      } else if (text[i] == '%' && i + 2 < text.size() &&
                 std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += text[i];
      }
    }
    return out;
  }

  static std::vector<std::pair<std::string, std::string>> form_fields(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t pos = 0;
    while (pos <= body.size()) {
      auto end = body.find('&', pos);
      if (end == std::string::npos) end = body.size();
      auto pair = body.substr(pos, end - pos);
      auto eq = pair.find('=');
      out.emplace_back(form_decoded(pair.substr(0, eq)), form_decoded(pair.substr(eq + 1)));
      pos = end + 1;
    }
    return out;
  }

  test_support::TempFolder temp;
  fs::path folder = temp.path();
  std::atomic<int64_t> now{NOW};
  std::shared_ptr<SessionManager> store;
  DeviceIdentity identity{"ABC 123", "cpu-0042", "studio", "Darwin 14.5"};
  std::atomic<bool> mqtt_exists{false};
  std::atomic<int> disconnects{0};
  struct Reconnects {
    std::once_flag once;
    std::promise<void> done;
  };
  std::shared_ptr<Reconnects> reconnects = std::make_shared<Reconnects>();
  static runtime::Task<void> finished() { co_return; }
  ClientDeps seams = test_support::offline_client_deps();
  DevService svc;
};

// Keep the tests that look for a missing Cookie header free of sign-ins: the HTTP layer's own
// cookie store would add the service's cookie to later requests of the same process.
TEST_F(ServiceCalls, NoCookieHeaderWithoutACurrentSession) {
  auto sent = one_session_request();
  EXPECT_FALSE(DevService::has_header(sent, "Cookie"));

  ASSERT_TRUE(store->save_session("tal-session=abc", std::nullopt, "dev", false));
  sent = one_session_request();
  EXPECT_EQ(DevService::header(sent, "Cookie"), "tal-session=abc");

  now = NOW + SESSION_LIFETIME_SECS + 1;  // expired
  sent = one_session_request();
  EXPECT_FALSE(DevService::has_header(sent, "Cookie"));
}

TEST_F(ServiceCalls, NoCookieHeaderWhenTheStoredCookieHoldsALineBreak) {
  std::ofstream(folder / "session.json")
      << R"({"session_cookie":"tal-session=a\r\nX-Injected: 1","device_id":"d","remember_me":true})";
  store = std::make_shared<SessionManager>(folder / "session.json");
  ASSERT_TRUE(store->has_valid_session());
  auto sent = one_session_request();
  EXPECT_FALSE(DevService::has_header(sent, "Cookie"));
  EXPECT_FALSE(DevService::has_header(sent, "X-Injected"));
}

TEST_F(ServiceCalls, StatusAndBodyErrors) {
  auto c = client();
  svc.set_reply("GET", "/api/collection-config", 500, "<html>down</html>", "text/html");
  auto reply = run(c.get("/api/collection-config"));
  ASSERT_TRUE(reply);
  auto status = ApiClient::check_status(*reply);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().to_string(), "網路錯誤: HTTP 500 Internal Server Error");

  svc.set_reply("GET", "/api/collection-config", 200, "this is not JSON", "text/plain");
  reply = run(c.get("/api/collection-config"));
  ASSERT_TRUE(reply);
  ASSERT_TRUE(ApiClient::check_status(*reply));
  auto json = ApiClient::read_reply(*reply, parse_reply);
  ASSERT_FALSE(json);
  EXPECT_EQ(json.error().kind, ApiError::Kind::Parse);
  EXPECT_EQ(json.error().to_string().rfind("解析錯誤: ", 0), 0u) << json.error().to_string();
  EXPECT_GT(json.error().to_string().size(), std::string("解析錯誤: ").size());
}

TEST_F(ServiceCalls, TransportFailureIsANetworkError) {
  auto c = client(test_support::closed_loopback_url());
  auto reply = run(c.get("/api/auth/status"));
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().kind, ApiError::Kind::Network);
  EXPECT_FALSE(reply.error().message.empty());

  svc.drop_connection("GET", "/api/auth/status");
  reply = run(client().get("/api/auth/status"));
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().kind, ApiError::Kind::Network);
}

TEST_F(ServiceCalls, SignInSendsTheFormInOrderAndStoresTheSession) {
  svc.admin_post("/admin/mqtt", {{"port", 18830}});
  auto c = client();
  auto login = run(c.login("demo", "demo", false));
  ASSERT_TRUE(login) << login.error().to_string();
  EXPECT_TRUE(login->success);
  EXPECT_EQ(login->name, std::optional<std::string>("Demo User"));

  auto sent = svc.requests("/login");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"], "POST");
  EXPECT_FALSE(DevService::has_header(sent[0], "Cookie"));
  EXPECT_EQ(DevService::header(sent[0], "Content-Type"), "application/x-www-form-urlencoded");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"username", "demo"},     {"password", "demo"},
      {"remember_me", "false"}, {"device_type", "desktop"},
      {"device_id", "ABC_123"}, {"device_name", "studio (Darwin 14.5)"},
      {"cpu_id", "cpu-0042"},   {"os_info", "Darwin 14.5"},
  };
  EXPECT_EQ(form_fields(sent[0]["body"]), expected);

  auto data = store->snapshot();
  ASSERT_TRUE(data.session_cookie);
  EXPECT_EQ(data.session_cookie->rfind("tal-session=", 0), 0u);
  EXPECT_EQ(data.session_cookie->find(';'), std::string::npos);
  EXPECT_EQ(data.user_name, std::optional<std::string>("Demo User"));
  EXPECT_EQ(data.device_id, "ABC_123");
  EXPECT_EQ(data.expires_at, NOW + SESSION_LIFETIME_SECS);
  auto mqtt = store->get_mqtt_info();
  ASSERT_TRUE(mqtt);
  EXPECT_EQ(mqtt->host, "127.0.0.1");
  EXPECT_EQ(mqtt->port, 18830);
  EXPECT_EQ(mqtt->device_id, "ABC_123");
  EXPECT_FALSE(mqtt->token.empty());

  // The push connection is started on a thread of its own shortly after.
  EXPECT_EQ(reconnects->done.get_future().wait_for(std::chrono::seconds(30)),
            std::future_status::ready);

  // The stored session is accepted and signing out ends it at the service too.
  EXPECT_TRUE(run(c.verify_session()));
  EXPECT_EQ(DevService::header(svc.requests("/api/auth/status").at(0), "Cookie")
                .find(*data.session_cookie),
            0u);
  ASSERT_TRUE(run(c.logout()));
  EXPECT_FALSE(store->has_valid_session());
  EXPECT_EQ(store->get_or_create_device_id(), "ABC_123");
  EXPECT_EQ(svc.admin_get("/admin/devices")["sessions"], 0);
}

TEST_F(ServiceCalls, SignInWithAnUnknownBoardUsesTheStoredDeviceId) {
  identity.motherboard_id = "Unknown";
  svc.admin_post("/admin/mqtt", {{"port", 0}});  // no broker advertised
  auto c = client();
  auto login = run(c.login("demo", "demo", true));
  ASSERT_TRUE(login && login->success);
  auto id = store->get_or_create_device_id();
  EXPECT_EQ(id.size(), 36u);
  auto fields = form_fields(svc.requests("/login").at(0)["body"]);
  EXPECT_EQ(fields.at(2), (std::pair<std::string, std::string>{"remember_me", "true"}));
  EXPECT_EQ(fields.at(4), (std::pair<std::string, std::string>{"device_id", id}));
  EXPECT_EQ(store->snapshot().expires_at, std::nullopt);
  // No credentials, no push start.
  EXPECT_EQ(store->get_mqtt_info(), std::nullopt);
  ASSERT_TRUE(run(c.logout()));
}

TEST_F(ServiceCalls, SessionCookieIsPickedAmongSeveralSetCookieHeaders) {
  svc.set_reply("POST", "/login", 200, R"({"success":true,"name":"Someone"})", "application/json",
                {{"Set-Cookie", "theme=dark; Path=/"},
                 {"Set-Cookie", "tal-session=日; Path=/"},
                 {"Set-Cookie", "tal-session=pick-me; Path=/; HttpOnly"},
                 {"Set-Cookie", "tal-session=too-late"}});
  auto login = run(client().login("demo", "demo", false));
  ASSERT_TRUE(login && login->success);
  EXPECT_EQ(store->snapshot().session_cookie, std::optional<std::string>("tal-session=pick-me"));
}

TEST_F(ServiceCalls, AcceptedSignInWithoutSessionCookieStoresNothing) {
  svc.set_reply("POST", "/login", 200, R"({"success":true,"name":"Someone"})");
  auto login = run(client().login("demo", "demo", false));
  ASSERT_TRUE(login);
  EXPECT_TRUE(login->success);
  EXPECT_FALSE(store->has_valid_session());
  EXPECT_EQ(store->get_user_name(), std::nullopt);
}

TEST_F(ServiceCalls, RefusedSignInIsReturnedUnchanged) {
  auto login = run(client().login("demo", "wrong", false));
  ASSERT_TRUE(login) << login.error().to_string();
  EXPECT_FALSE(login->success);
  EXPECT_EQ(login->error, std::optional<std::string>("帳號或密碼錯誤"));
  EXPECT_FALSE(store->has_valid_session());

  LoginResponse custom;
  custom.success = false;
  custom.error = "帳號已停用";
  custom.message = "m";
  svc.set_reply("POST", "/login", 401, R"({"success":false,"error":"帳號已停用","message":"m"})",
                "application/json", {{"Set-Cookie", "tal-session=should-not-be-kept"}});
  login = run(client().login("demo", "demo", false));
  ASSERT_TRUE(login);
  EXPECT_EQ(*login, custom);
  EXPECT_FALSE(store->has_valid_session());
}

TEST_F(ServiceCalls, ErrorStatusWithAnUnreadableBodyGivesTheFixedFailure) {
  struct Case {
    int status;
    const char* body;
    const char* error;
  };
  const Case cases[] = {
      {500, "<html><body>Internal error</body></html>", "登入失敗 (500 Internal Server Error)"},
      {502, "", "登入失敗 (502 Bad Gateway)"},
      {401, R"({"error":"no success member"})", "登入失敗 (401 Unauthorized)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    svc.set_reply("POST", "/login", c.status, c.body, "text/html");
    auto login = run(client().login("demo", "demo", false));
    ASSERT_TRUE(login);
    LoginResponse expected;
    expected.error = c.error;
    EXPECT_EQ(*login, expected);
  }
}

TEST_F(ServiceCalls, UnreadableAcceptedSignInIsAParseError) {
  svc.set_reply("POST", "/login", 200, "<html>welcome</html>", "text/html");
  auto login = run(client().login("demo", "demo", false));
  ASSERT_FALSE(login);
  EXPECT_EQ(login.error().kind, ApiError::Kind::Parse);
}

TEST_F(ServiceCalls, SessionCheckKeepsTheSessionWhenTheServiceIsDownOrOdd) {
  ASSERT_TRUE(store->save_session("tal-session=abc", std::string("demo"), "dev-1", false));
  EXPECT_TRUE(run(client(test_support::closed_loopback_url()).verify_session()));
  EXPECT_TRUE(store->has_valid_session());

  svc.set_reply("GET", "/api/auth/status", 502, "<html>bad gateway</html>", "text/html");
  EXPECT_TRUE(run(client().verify_session()));
  svc.drop_connection("GET", "/api/auth/status");
  EXPECT_TRUE(run(client().verify_session()));
  EXPECT_TRUE(store->has_valid_session());
  EXPECT_EQ(disconnects, 0);
}

TEST_F(ServiceCalls, SessionCheckRefusalClearsButKeepsTheDeviceId) {
  svc.admin_post("/admin/mqtt", {{"port", 18830}});
  auto c = client();
  ASSERT_TRUE(run(c.login("demo", "demo", true)));
  ASSERT_TRUE(store->get_mqtt_info());
  mqtt_exists = true;

  svc.refuse_sessions();
  EXPECT_FALSE(run(c.verify_session()));
  auto data = store->snapshot();
  EXPECT_EQ(data.session_cookie, std::nullopt);
  EXPECT_EQ(data.mqtt_token, std::nullopt);
  EXPECT_EQ(data.device_id, "ABC_123");
  EXPECT_TRUE(data.remember_me);
  EXPECT_EQ(disconnects, 1);
  // Nothing current any more: no further request is made.
  auto before = svc.requests("/api/auth/status").size();
  EXPECT_FALSE(run(c.verify_session()));
  EXPECT_EQ(svc.requests("/api/auth/status").size(), before);
}

TEST_F(ServiceCalls, SessionCheckRefreshesBrokerCredentials) {
  svc.admin_post("/admin/mqtt", {{"port", 0}});
  ASSERT_TRUE(run(client().login("demo", "demo", false)));
  EXPECT_EQ(store->get_mqtt_info(), std::nullopt);
  svc.admin_post("/admin/mqtt", {{"port", 18831}});
  EXPECT_TRUE(run(client().verify_session()));
  auto mqtt = store->get_mqtt_info();
  ASSERT_TRUE(mqtt);
  EXPECT_EQ(mqtt->port, 18831);
  ASSERT_TRUE(run(client().logout()));
}

TEST_F(ServiceCalls, SignOutWithTheNetworkDownStillClears) {
  ASSERT_TRUE(store->save_session("tal-session=abc", std::string("demo"), "dev-1", false));
  ASSERT_TRUE(store->save_mqtt_info("tok", "127.0.0.1", 1883));
  mqtt_exists = true;
  auto result = run(client(test_support::closed_loopback_url()).logout());
  EXPECT_TRUE(result);
  EXPECT_FALSE(store->has_valid_session());
  EXPECT_EQ(store->get_mqtt_info(), std::nullopt);
  EXPECT_EQ(store->get_or_create_device_id(), "dev-1");
  EXPECT_EQ(disconnects, 1);
}

TEST_F(ServiceCalls, SignOutReportsASessionFileThatCannotBeWritten) {
  std::ofstream(folder / "blocker") << "x";
  store = std::make_shared<SessionManager>(folder / "blocker" / "session.json");
  (void)store->save_session("tal-session=abc", std::nullopt, "dev-1", true);
  svc.set_reply("POST", "/logout", 500, "oops", "text/plain");
  auto result = run(client().logout());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_string(), "儲存錯誤: Not a directory");
  EXPECT_FALSE(store->has_valid_session());
}

TEST_F(ServiceCalls, ConsecutiveCallsReuseOneConnection) {
  ASSERT_TRUE(store->save_session("tal-session=abc", std::nullopt, "dev-1", true));
  auto c = client();
  const uint64_t before = svc.accepted_connections();
  for (const char* path :
       {"/api/auth/status", "/api/notifications", "/api/customer/contract-status"})
    ASSERT_TRUE(run(c.get(path)));
  const uint64_t after = svc.accepted_connections();
  // One connection for the three calls, one for the admin read above.
  EXPECT_EQ(after - before, 2u);
  std::set<int> ports;
  for (const auto& r : svc.requests()) ports.insert(r["remote_port"].get<int>());
  EXPECT_EQ(ports.size(), 1u);
}

}  // namespace
}  // namespace api
