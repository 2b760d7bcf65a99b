// The contract-status call against the service simulator over real HTTP on loopback.
#include <filesystem>

#include <gtest/gtest.h>

#include "api/client.hpp"
#include "support/client_deps.hpp"
#include "support/linux/devservice.hpp"
#include "support/temp_folder.hpp"

namespace api {
namespace {

using test_support::DevService;
using Json = nlohmann::json;

class ContractCall : public ::testing::Test {
 protected:
  ContractCall() {
    store = std::make_shared<SessionManager>(folder.path() / "session.json");
    seams.collect_identity = [] { return DeviceIdentity{"BOARD-1", "cpu-1", "host", "os"}; };
    seams.mqtt_created = [] { return false; };
    seams.mqtt_disconnect = []() -> runtime::Task<void> { co_return; };
    seams.reconnect_mqtt = [](ApiClient&) -> runtime::Task<void> { co_return; };
  }

  ApiClient signed_in_client() {
    ApiClient c({svc.base_url(), store, seams});
    auto login = runtime::block_on(c.login("demo", "demo", true));
    EXPECT_TRUE(login && login->success);
    return c;
  }
  ApiResult<CustomerContractStatusResponse> fetch(ApiClient& c) {
    return runtime::block_on(c.get_customer_contract_status());
  }
  void serve(const Json& reply) { svc.admin_post("/admin/contract-status", reply); }

  test_support::TempFolder folder;
  std::shared_ptr<SessionManager> store;
  ClientDeps seams = test_support::offline_client_deps();
  DevService svc;
};

Json binding(Json extra = Json::object()) {
  Json b{{"binding_id", 7},
         {"address_id", "addr-7"},
         {"company_name", "甲公司"},
         {"binding_status", "active"},
         {"contract_status", "active"}};
  b.update(extra);
  return b;
}

Json reply_with(Json bindings) {
  return Json{{"user_id", "u-1"},
              {"username", "demo"},
              {"has_active_contract", true},
              {"bindings", std::move(bindings)}};
}

TEST_F(ContractCall, ReadsTheRepliesThePageNeeds) {
  auto c = signed_in_client();

  // The demo binding, with the session cookie sent.
  auto demo = fetch(c);
  ASSERT_TRUE(demo) << demo.error().to_string();
  EXPECT_EQ(demo->username, "demo");
  ASSERT_EQ(demo->bindings.size(), 1u);
  // Every member under its own key: the page shows the address as city, district and street.
  const CustomerBindingInfo& shown = demo->bindings[0];
  EXPECT_EQ(shown.binding_id, 1);
  EXPECT_EQ(shown.address_id, "addr-1");
  EXPECT_EQ(shown.company_name, "示範科技股份有限公司");
  EXPECT_EQ(shown.city_name, "台北市");
  EXPECT_EQ(shown.district_name, "信義區");
  EXPECT_EQ(shown.address, "松高路 1 號");
  EXPECT_EQ(shown.binding_status, "active");
  EXPECT_EQ(shown.contract_status, "active");
  EXPECT_EQ(shown.contract_end_date, "2027-12-31");
  EXPECT_EQ(shown.responsible_engineer_name, "王工程師");
  auto sent = svc.requests("/api/customer/contract-status");
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(DevService::header(sent.back(), "Cookie").rfind("tal-session=", 0), 0u);

  // An empty list.
  serve(reply_with(Json::array()));
  auto empty = fetch(c);
  ASSERT_TRUE(empty) << empty.error().to_string();
  EXPECT_TRUE(empty->bindings.empty());

  // Optional members null or absent, unknown members ignored, two bindings kept in order.
  serve(reply_with(Json::array({binding({{"city_name", nullptr},
                                         {"district_name", nullptr},
                                         {"address", nullptr},
                                         {"contract_end_date", nullptr},
                                         {"responsible_engineer_name", nullptr},
                                         {"extra", {1, 2}}}),
                                binding({{"binding_id", -2147483648LL},
                                         {"city_name", "台北市"},
                                         {"district_name", "大安區"},
                                         {"address", "復興南路 2 號"},
                                         {"contract_end_date", "2028-01-31"},
                                         {"responsible_engineer_name", "陳工程師"}})})));
  auto partial = fetch(c);
  ASSERT_TRUE(partial) << partial.error().to_string();
  ASSERT_EQ(partial->bindings.size(), 2u);
  const auto& first = partial->bindings[0];
  EXPECT_EQ(first.binding_id, 7);
  EXPECT_FALSE(first.city_name || first.district_name || first.address || first.contract_end_date ||
               first.responsible_engineer_name);
  EXPECT_EQ(partial->bindings[1].binding_id, INT32_MIN);
  const auto& second = partial->bindings[1];
  EXPECT_EQ(second.city_name, "台北市");
  EXPECT_EQ(second.district_name, "大安區");
  EXPECT_EQ(second.address, "復興南路 2 號");
  EXPECT_EQ(second.contract_end_date, "2028-01-31");
  EXPECT_EQ(second.responsible_engineer_name, "陳工程師");
}

// A reply whose body broke off is a read failure, as for the other read calls, not a reply.
TEST_F(ContractCall, ABodyThatBrokeOffIsAParseError) {
  auto c = signed_in_client();
  svc.admin_post("/admin/reply", Json{{"method", "GET"},
                                      {"path", "/api/customer/contract-status"},
                                      {"body", reply_with(Json::array({binding()})).dump()},
                                      {"truncate", true}});
  auto r = fetch(c);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), ApiError::parse("the reply's body broke off"));
  EXPECT_EQ(r.error().to_string(), "解析錯誤: the reply's body broke off");
}

TEST_F(ContractCall, RefusesUnreadableReplies) {
  auto c = signed_in_client();
  struct Case {
    const char* what;
    std::string body;
  };
  const Json base = reply_with(Json::array({binding()}));
  auto without = [&](const char* key) {
    Json j = base;
    j.erase(key);
    return j.dump();
  };
  auto binding_with = [&](Json extra) { return reply_with(Json::array({binding(extra)})).dump(); };
  Json no_company = binding();
  no_company.erase("company_name");
  const Case cases[] = {
      {"binding id as a string", binding_with({{"binding_id", "7"}})},
      {"binding id beyond 32 bits", binding_with({{"binding_id", 2147483648LL}})},
      {"binding id with a fraction", binding_with({{"binding_id", 7.5}})},
      {"city as a number", binding_with({{"city_name", 12}})},
      {"required member null", binding_with({{"binding_status", nullptr}})},
      {"required member of a binding missing", reply_with(Json::array({no_company})).dump()},
      {"user id missing", without("user_id")},
      {"bindings missing", without("bindings")},
      {"bindings not a list", reply_with(Json::object()).dump()},
      {"flag as text",
       [&] {
         Json j = base;
         j["has_active_contract"] = "true";
         return j.dump();
       }()},
      {"member given twice",
       R"({"user_id":"u","username":"a","username":"b","has_active_contract":true,"bindings":[]})"},
      {"member of a binding given twice",
       R"({"user_id":"u","username":"a","has_active_contract":true,"bindings":[{"binding_id":1,)"
       R"("binding_id":2,"address_id":"a","company_name":"c","binding_status":"s","contract_status":"s"}]})"},
      {"not JSON", "<html>maintenance</html>"},
      {"not an object", "[]"},
  };
  for (const Case& k : cases) {
    svc.set_reply("GET", "/api/customer/contract-status", 200, k.body);
    auto r = fetch(c);
    ASSERT_FALSE(r) << k.what;
    EXPECT_EQ(r.error().kind, ApiError::Kind::Parse) << k.what;
    EXPECT_EQ(r.error().to_string().rfind("解析錯誤: ", 0), 0u) << k.what;
  }
}

TEST_F(ContractCall, StatusAndTransportErrorsAreNetworkErrors) {
  // Without a session the simulator refuses: the status is the error.
  ApiClient anonymous({svc.base_url(), store, seams});
  auto refused = fetch(anonymous);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "網路錯誤: HTTP 401 Unauthorized");

  auto c = signed_in_client();
  svc.set_reply("GET", "/api/customer/contract-status", 500, "{}");
  auto failed = fetch(c);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), "網路錯誤: HTTP 500 Internal Server Error");

  ApiClient down({test_support::closed_loopback_url(), store, seams});
  auto unreachable = fetch(down);
  ASSERT_FALSE(unreachable);
  EXPECT_EQ(unreachable.error().kind, ApiError::Kind::Network);
  EXPECT_FALSE(unreachable.error().message.empty());
}

}  // namespace
}  // namespace api
