#include "api/client.hpp"

#include <gtest/gtest.h>

#include "support/client_deps.hpp"
#include "support/temp_folder.hpp"

namespace api {
namespace {

TEST(ApiError, DisplaysItsPrefixAndText) {
  EXPECT_EQ(ApiError::network("HTTP 404 Not Found").to_string(), "網路錯誤: HTTP 404 Not Found");
  EXPECT_EQ(ApiError::parse("expected value").to_string(), "解析錯誤: expected value");
  EXPECT_EQ(ApiError::storage("Permission denied").to_string(), "儲存錯誤: Permission denied");
}

TEST(SessionCookie, FirstPrintableTalSessionValueUpToTheSemicolon) {
  struct Case {
    const char* name;
    std::vector<std::string> set_cookies;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"none", {}, std::nullopt},
      {"other cookies only", {"theme=dark", "lang=zh-TW; Path=/"}, std::nullopt},
      {"among several",
       {"theme=dark", "tal-session=abc; Path=/; HttpOnly", "tal-session=def"},
       "tal-session=abc"},
      {"no attributes", {"tal-session=abc"}, "tal-session=abc"},
      {"empty value", {"tal-session=; Path=/"}, "tal-session="},
      {"tab allowed", {"tal-session=a\tb; Path=/"}, "tal-session=a\tb"},
      {"non-ASCII skipped", {"tal-session=\xc3\xa9t\xc3\xa9", "tal-session=ok"}, "tal-session=ok"},
      {"control byte skipped", {"tal-session=a\x01", "tal-session=ok"}, "tal-session=ok"},
      {"prefix is case-sensitive", {"TAL-SESSION=abc"}, std::nullopt},
      {"name must start the value", {" tal-session=abc", "x-tal-session=abc"}, std::nullopt},
      {"deletion is no session", {"tal-session=; Max-Age=0; Path=/"}, std::nullopt},
      {"deletion before the new one",
       {"tal-session=; Max-Age=0", "tal-session=new"},
       "tal-session=new"},
      // Judged by this computer's clock, which may run ahead of the service's.
      {"an Expires date already past here is kept",
       {"tal-session=old; Expires=Thu, 01 Jan 1970 00:00:00 GMT", "tal-session=new"},
       "tal-session=old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(extract_session_cookie(c.set_cookies), c.expected);
  }
}

TEST(DeviceId, FromTheMotherboardIdentifier) {
  struct Case {
    const char* board;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"ABC 123", "ABC_123"},
      {"  C02XK1ZZJGH5 \n", "C02XK1ZZJGH5"},
      {"a  b", "a__b"},
      {"Unknown", std::nullopt},
      {" Unknown ", std::nullopt},
      {"", std::nullopt},
      {" \t", std::nullopt},
      {"unknown", "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.board);
    EXPECT_EQ(device_id_from_motherboard(c.board), c.expected);
  }
}

TEST(Records, LoginResponseReadsOptionalMembersAndIgnoresUnknownOnes) {
  auto r = read_login_response(
      R"({"success":true,"name":"示範","extra":{"a":1},"mqtt":{"token":"t","host":"h","port":1883}})");
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->success);
  EXPECT_EQ(r->name, std::optional<std::string>("示範"));
  EXPECT_EQ(r->mqtt, (MqttInfo{"t", "h", 1883}));
  EXPECT_EQ(r->error, std::nullopt);

  struct Case {
    const char* text;
    const char* mentions;
  };
  const Case bad[] = {
      {R"({"error":"x"})", "success"},
      {R"({"success":"yes"})", "success"},
      {R"({"success":true,"mqtt":{"token":"t","host":"h"}})", "port"},
      {R"({"success":true,"mqtt":{"token":"t","host":"h","port":65536}})", "port"},
      {R"({"success":true,"success":false})", "success"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.text);
    auto e = read_login_response(c.text);
    ASSERT_FALSE(e);
    EXPECT_NE(e.error().find(c.mentions), std::string::npos) << e.error();
  }
}

TEST(Records, AuthStatusNeedsAuthenticated) {
  auto ok = read_auth_status(R"({"authenticated":false,"unknown":1})");
  ASSERT_TRUE(ok);
  EXPECT_FALSE(ok->authenticated);
  EXPECT_FALSE(read_auth_status(R"({"user_id":"u"})"));
  EXPECT_FALSE(read_auth_status("<html></html>"));
}

class ClientHeaders : public ::testing::Test {
 protected:
  std::shared_ptr<SessionManager> store(int64_t now = 1'760'000'000) {
    return std::make_shared<SessionManager>(tmp.path() / "session.json", [now] { return now; });
  }
  ApiClient client(std::shared_ptr<SessionManager> s) {
    return ApiClient(
        {"https://service.example", std::move(s), test_support::offline_client_deps()});
  }
  test_support::TempFolder tmp;
};

TEST_F(ClientHeaders, CookieOnlyForACurrentSessionWithAValidHeaderValue) {
  struct Case {
    const char* name;
    std::optional<std::string> cookie;
    bool expired;
    bool sent;
  };
  const Case cases[] = {
      {"no session", std::nullopt, false, false},
      {"current", "tal-session=abc", false, true},
      {"expired", "tal-session=abc", true, false},
      {"line feed", "tal-session=a\nb", false, false},
      {"carriage return", "tal-session=a\rb", false, false},
      {"delete byte", "tal-session=a\x7f", false, false},
      {"tab is fine", "tal-session=a\tb", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = store();
    ASSERT_TRUE(s->clear());
    if (c.cookie) {
      ASSERT_TRUE(s->save_session(*c.cookie, std::nullopt, "dev", false));
    }
    auto reader = c.expired ? store(1'760'000'000 + SESSION_LIFETIME_SECS + 1) : store();
    auto headers = client(reader).build_headers();
    if (c.sent) {
      EXPECT_EQ(headers, (http::Headers{{"Cookie", *c.cookie}}));
    } else {
      EXPECT_TRUE(headers.empty());
    }
  }
}

TEST_F(ClientHeaders, StatusErrorsNameCodeAndReason) {
  http::Reply r;
  r.status = 204;
  EXPECT_TRUE(ApiClient::check_status(r));
  struct Case {
    long status;
    const char* text;
  };
  for (auto c : {Case{500, "HTTP 500 Internal Server Error"}, Case{404, "HTTP 404 Not Found"},
                 Case{401, "HTTP 401 Unauthorized"}, Case{302, "HTTP 302 Found"}}) {
    r.status = c.status;
    auto e = ApiClient::check_status(r);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error(), ApiError::network(c.text));
  }
}

TEST_F(ClientHeaders, RefusesAPlainHttpServiceAddressOffLoopback) {
  auto s = store();
  ASSERT_TRUE(s->save_session("tal-session=abc", std::nullopt, "dev", true));
  ClientDeps seams = test_support::offline_client_deps();
  seams.collect_identity = [] { return DeviceIdentity{"board", "cpu", "host", "os"}; };
  // Not a routable address either way: nothing may be sent there.
  ApiClient c({"http://192.0.2.1", s, seams});
  auto login = runtime::block_on(c.login("demo", "demo", false));
  ASSERT_FALSE(login);
  EXPECT_EQ(login.error().kind, ApiError::Kind::Network);
  EXPECT_NE(login.error().message.find("https://"), std::string::npos);
  // Not an unreachable service: no call can ever reach it under this address, so the stored
  // session ends (the device id stays).
  EXPECT_FALSE(runtime::block_on(c.verify_session()));
  EXPECT_FALSE(s->has_valid_session());
  EXPECT_EQ(s->get_or_create_device_id(), "dev");
}

TEST_F(ClientHeaders, InventoryFailureFailsTheSignIn) {
  ClientDeps seams = test_support::offline_client_deps();
  seams.collect_identity = []() -> DeviceIdentity { throw std::runtime_error("boom"); };
  ApiClient c({"https://service.example", store(), seams});
  auto login = runtime::block_on(c.login("demo", "demo", false));
  ASSERT_FALSE(login);
  EXPECT_EQ(login.error(), ApiError::network("收集系統資訊失敗: boom"));
}

TEST_F(ClientHeaders, NoRequestWithoutACurrentSession) {
  // A service address that would fail loudly if used.
  ApiClient c({"http://192.0.2.1", store(), test_support::offline_client_deps()});
  EXPECT_FALSE(runtime::block_on(c.verify_session()));
}

}  // namespace
}  // namespace api
