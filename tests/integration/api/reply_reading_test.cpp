// How the read calls take the service's replies, against the simulator: invalid UTF-8 in a text
// costs that text its bad bytes, not the whole reply; a reply that cannot be read, or whose body
// broke off, is "解析錯誤" in the client's own words, never the JSON library's.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/client.hpp"
#include "support/client_deps.hpp"
#include "support/linux/devservice.hpp"
#include "support/temp_folder.hpp"

namespace api {
namespace {

using test_support::DevService;
using Json = nlohmann::json;

const std::string FFFD = "\xEF\xBF\xBD";

class ReplyReading : public ::testing::Test {
 protected:
  ReplyReading() {
    store = std::make_shared<SessionManager>(folder.path() / "session.json");
    client = std::make_unique<ApiClient>(ApiClient::Options{svc.base_url(), store, seams});
    auto login = runtime::block_on(client->login("demo", "demo", true));
    EXPECT_TRUE(login && login->success);
  }
  // Serves `bytes` (any bytes at all) for "GET path"; `truncate`: only its first half arrives.
  void serve(const std::string& path, const std::string& bytes, bool truncate = false) {
    svc.admin_post("/admin/reply", Json{{"method", "GET"},
                                        {"path", path},
                                        {"status", 200},
                                        {"body_hex", DevService::hex(bytes)},
                                        {"truncate", truncate}});
  }

  // One read call: its path and the error it answers, if any.
  struct ReadCall {
    const char* name;
    const char* path;
    std::function<std::optional<ApiError>()> run;
  };
  std::vector<ReadCall> read_calls() {
    return {
        {"notifications", "/api/notifications",
         [this]() -> std::optional<ApiError> {
           auto r = runtime::block_on(client->get_notifications(true));
           if (r) return std::nullopt;
           return r.error();
         }},
        {"contract", "/api/customer/contract-status",
         [this]() -> std::optional<ApiError> {
           auto r = runtime::block_on(client->get_customer_contract_status());
           if (r) return std::nullopt;
           return r.error();
         }},
    };
  }

  DevService svc;
  test_support::TempFolder folder;
  std::shared_ptr<SessionManager> store;
  ClientDeps seams = test_support::offline_client_deps();
  std::unique_ptr<ApiClient> client;
};

Json notification(const char* id, const std::string& title) {
  return Json{{"notification_id", id},      {"title", title},
              {"content", "內容"},          {"notification_type", "info"},
              {"created_at", "2026-12-16"}, {"is_read", false}};
}

TEST_F(ReplyReading, InvalidUtf8InATextIsReadAsReplacementCharacters) {
  // Built with placeholders, then the bad bytes put in: the JSON writer would refuse them.
  Json list{{"notifications", Json::array({notification("n-1", "@1"), notification("n-2", "@2")})}};
  std::string body = list.dump();
  body.replace(body.find("@1"), 2, "caf\xE9 \xFF\xFE ok");  // Latin-1, then bytes never in UTF-8
  body.replace(body.find("@2"), 2, "\xE5\xB0");             // a character cut short
  serve("/api/notifications", body);
  auto read = runtime::block_on(client->get_notifications(true));
  ASSERT_TRUE(read) << read.error().to_string();
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ((*read)[0].title, "caf" + FFFD + " " + FFFD + FFFD + " ok");
  EXPECT_EQ((*read)[0].content, "內容");
  EXPECT_EQ((*read)[1].title, FFFD);

  const std::string contract_body =
      "{\"user_id\":\"u-1\",\"username\":\"d\xE9mo\",\"has_active_contract\":true,"
      "\"bindings\":[{\"binding_id\":1,\"address_id\":\"a\",\"company_name\":\"\xE7\x94\xB2\xFF\","
      "\"district_name\":\"\\ud800\",\"binding_status\":\"active\","
      "\"contract_status\":\"active\"}]}";
  serve("/api/customer/contract-status", contract_body);
  auto status = runtime::block_on(client->get_customer_contract_status());
  ASSERT_TRUE(status) << status.error().to_string();
  EXPECT_EQ(status->username, "d" + FFFD + "mo");
  ASSERT_EQ(status->bindings.size(), 1u);
  EXPECT_EQ(status->bindings[0].company_name, "甲" + FFFD);
  EXPECT_EQ(status->bindings[0].district_name, FFFD);  // an unpaired surrogate escape
}

TEST_F(ReplyReading, UnreadableRepliesAreParseErrorsInTheClientsWords) {
  struct Case {
    const char* what;
    std::string body;
    bool truncate = false;
    const char* message = nullptr;  // exact, when given
  };
  const std::vector<Case> cases{
      {"an HTML page", "<html>maintenance</html>", false,
       "the reply is not valid JSON (line 1, column 1)"},
      {"a bad byte outside any text", "{\"notifications\": [] \xFF}", false, nullptr},
      {"a control character inside a text", "{\"a\": \"x\x01y\"}", false, nullptr},
      {"an empty body", "", false, nullptr},
      {"a body that broke off", R"({"notifications": [], "user_id": "u", "bindings": []})", true,
       "the reply's body broke off"},
  };
  for (const auto& call : read_calls()) {
    for (const auto& c : cases) {
      serve(call.path, c.body, c.truncate);
      auto error = call.run();
      ASSERT_TRUE(error) << call.name << ", " << c.what;
      EXPECT_EQ(error->kind, ApiError::Kind::Parse) << call.name << ", " << c.what;
      EXPECT_EQ(error->to_string(), "解析錯誤: " + error->message) << call.name << ", " << c.what;
      EXPECT_EQ(error->message.find("json.exception"), std::string::npos) << error->message;
      EXPECT_EQ(error->message.find("last read"), std::string::npos) << error->message;
      if (c.message) {
        EXPECT_EQ(error->message, c.message) << call.name << ", " << c.what;
      }
    }
  }
}

}  // namespace
}  // namespace api
