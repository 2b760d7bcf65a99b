// Service calls end: against a service that accepts the connection and never answers, a call
// fails with a network error at the client's limits instead of waiting for ever (the sign-in
// button would stay at "登入中..." and the call would hold a worker thread).
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "api/client.hpp"
#include "support/client_deps.hpp"
#include "support/posix/loopback_server.hpp"
#include "support/temp_folder.hpp"

namespace api {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(CallLimits, CallsToAServiceThatNeverAnswersEndWithANetworkError) {
  test_support::TempFolder folder;
  auto store = std::make_shared<SessionManager>(folder.path() / "session.json");
  ASSERT_TRUE(store->save_session("tal-session=stored", "demo", "dev-1", true));
  test_support::SilentListener silent;
  // The client's own limits are 10 s to connect and 30 s without progress; a test shortens them.
  http::Limits limits;
  limits.connect = 1s;
  limits.stall_time = 1s;
  limits.stall_bytes_per_second = 1000;
  ApiClient client({silent.url(""), store, test_support::offline_client_deps(), limits});

  struct Case {
    const char* name;
    std::function<std::optional<ApiError>()> call;
  };
  const Case cases[] = {
      {"sign-in",
       [&]() -> std::optional<ApiError> {
         auto r = runtime::block_on(client.login("demo", "demo", true));
         if (r) return std::nullopt;
         return r.error();
       }},
      {"notifications",
       [&]() -> std::optional<ApiError> {
         auto r = runtime::block_on(client.get_notifications(true));
         if (r) return std::nullopt;
         return r.error();
       }},
  };
  for (const auto& c : cases) {
    const auto started = Clock::now();
    auto error = test_support::within(20s, c.call, [&] { silent.close(); });
    ASSERT_TRUE(error) << c.name << ": still waiting after 20 s";
    ASSERT_TRUE(*error) << c.name;
    EXPECT_EQ((*error)->kind, ApiError::Kind::Network) << c.name;
    EXPECT_EQ((*error)->to_string().rfind("網路錯誤: ", 0), 0u) << (*error)->to_string();
    EXPECT_LT(Clock::now() - started, 10s) << c.name;
  }
  // The session check counts a silent service as unreachable: the session stays, and the check
  // ends too.
  auto kept = test_support::within(
      20s, [&] { return runtime::block_on(client.verify_session()); }, [&] { silent.close(); });
  ASSERT_TRUE(kept) << "session check still waiting after 20 s";
  EXPECT_TRUE(*kept);
}

}  // namespace
}  // namespace api
