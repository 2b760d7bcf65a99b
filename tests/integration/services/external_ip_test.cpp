// The dashboard's external address lookup against a loopback service: the reply body as it
// stands, failures as none, and never the service's session cookie.
#include <gtest/gtest.h>

#include "http/http.hpp"
#include "runtime/runtime.hpp"
#include "services/services.hpp"
#include "support/devservice.hpp"

namespace {

std::optional<std::string> lookup(const std::string& url) {
  return runtime::block_on(services::lookup_external_ip(url));
}

// Only a 2xx reply whose trimmed body is an address counts; an error page or a captive portal's
// page never reaches the dashboard.
TEST(DashboardExternalIp, OnlyAnAddressInASuccessfulReply) {
  test_support::DevService svc;
  struct Case {
    int status;
    const char* body;
    std::optional<std::string> shown;
  };
  for (const auto& c : std::vector<Case>{
           {200, " 203.0.113.9\n", "203.0.113.9"},
           {200, "2001:db8::1\r\n", "2001:db8::1"},
           {503, "203.0.113.9", std::nullopt},
           {404, "{\"detail\":\"Not Found\"}", std::nullopt},
           {200, "<html><body>Sign in to the hotel Wi-Fi</body></html>", std::nullopt},
           {200, "203.0.113.9 extra", std::nullopt},
           {200, "999.1.1.1", std::nullopt},
           {200, "", std::nullopt},
       }) {
    svc.set_reply("GET", "/ip", c.status, c.body, "text/plain");
    EXPECT_EQ(lookup(svc.base_url() + "/ip"), c.shown) << c.status << " " << c.body;
  }
  EXPECT_EQ(lookup(test_support::closed_loopback_url() + "/ip"), std::nullopt);
}

TEST(DashboardExternalIp, NeverSendsTheStoredSessionCookie) {
  test_support::DevService svc;
  // The shared cookie store learns a session cookie for this host...
  svc.set_reply("GET", "/cookie", 200, "{}", "application/json",
                {{"Set-Cookie", "tal-session=secret-session; Path=/"}});
  http::Request prime;
  prime.url = svc.base_url() + "/cookie";
  ASSERT_TRUE(http::perform(prime));
  svc.set_reply("GET", "/ip", 200, "203.0.113.9", "text/plain");
  // ...which an ordinary request to the same host would carry along,
  http::Request plain;
  plain.url = svc.base_url() + "/ip";
  ASSERT_TRUE(http::perform(plain));
  auto sent = svc.requests("/ip");
  ASSERT_EQ(sent.size(), 1u);
  ASSERT_NE(test_support::DevService::header(sent[0], "Cookie").find("secret-session"),
            std::string::npos);
  // but the address lookup does not.
  EXPECT_EQ(lookup(svc.base_url() + "/ip"), "203.0.113.9");
  sent = svc.requests("/ip");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(test_support::DevService::has_header(sent[1], "Cookie"));
  http::clear_cookies();
}

}  // namespace
