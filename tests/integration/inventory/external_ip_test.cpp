// The external address lookup against what-is-my-IP services on loopback: each service in
// turn, only an IPv4 address in a successful reply, never the service's session cookie.
#include <memory>

#include <gtest/gtest.h>

#include "http/http.hpp"
#include "integration/inventory/ip_servers.hpp"
#include "inventory/external_ip.hpp"
#include "support/fake_tools.hpp"
#include "support/linux/devservice.hpp"

namespace inventory {
namespace {

using inventory_test::IpAnswer;
using inventory_test::IpServer;

TEST(ExternalIp, ServicesAskedInTurn) {
  struct Case {
    const char* what;
    std::vector<IpAnswer> services;
    std::string want;
    int asked;  // how many services saw a request
  } cases[] = {
      {"IPv6 and 500 are passed over",
       {IpAnswer::Ipv6, IpAnswer::Status500, IpAnswer::Good},
       "203.0.113.7",
       3},
      {"the first good answer ends the lookup",
       {IpAnswer::Good, IpAnswer::Good, IpAnswer::Good},
       "203.0.113.7",
       1},
      {"only IPv6 answers", {IpAnswer::Ipv6, IpAnswer::Ipv6, IpAnswer::Ipv6}, "", 3},
      {"a service past the time limit",
       {IpAnswer::Hang, IpAnswer::Good, IpAnswer::Ipv6},
       "203.0.113.7",
       2},
      {"a body that is not text",
       {IpAnswer::NotUtf8, IpAnswer::Padded, IpAnswer::Good},
       "203.0.113.8",
       2},
  };
  for (const auto& c : cases) {
    std::vector<std::unique_ptr<IpServer>> servers;
    std::vector<std::string> urls;
    for (auto a : c.services) {
      servers.push_back(std::make_unique<IpServer>(a));
      urls.push_back(servers.back()->url(urls.size() == 2 ? "/ip" : "/"));
    }
    EXPECT_EQ(lookup_external_ip(urls), c.want) << c.what;
    int asked = 0;
    for (const auto& s : servers) asked += s->requests() > 0 ? 1 : 0;
    EXPECT_EQ(asked, c.asked) << c.what;
  }
}

TEST(ExternalIp, NothingListeningGivesEmptyText) {
  auto url = inventory_test::closed_url();
  EXPECT_EQ(lookup_external_ip({url, url, url}), "");
}

TEST(ExternalIp, ServicesComeFromTheSetting) {
  IpServer ipv6(IpAnswer::Ipv6);
  IpServer good(IpAnswer::Good);
  test_support::ScopedEnv urls("KORVANE_EXTERNAL_IP_URLS", ipv6.url() + "," + good.url("/ip"));
  EXPECT_EQ(lookup_external_ip(), "203.0.113.7");
  EXPECT_EQ(ipv6.requests(), 1);
}

// Only a 2xx reply whose trimmed body is an IPv4 address counts; an error page or a captive
// portal's page is never taken for the address.
TEST(ExternalIp, OnlyAnAddressInASuccessfulReply) {
  test_support::DevService svc;
  struct Case {
    int status;
    const char* body;
    std::string want;
  };
  for (const auto& c : std::vector<Case>{
           {200, " 203.0.113.9\n", "203.0.113.9"},
           {200, "2001:db8::1\r\n", ""},
           {503, "203.0.113.9", ""},
           {404, "{\"detail\":\"Not Found\"}", ""},
           {200, "<html><body>Sign in to the hotel Wi-Fi</body></html>", ""},
           {200, "203.0.113.9 extra", ""},
           {200, "999.1.1.1", ""},
           {200, "", ""},
       }) {
    svc.set_reply("GET", "/ip", c.status, c.body, "text/plain");
    EXPECT_EQ(lookup_external_ip({svc.base_url() + "/ip"}), c.want) << c.status << " " << c.body;
  }
}

TEST(ExternalIp, NeverSendsTheStoredSessionCookie) {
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
  EXPECT_EQ(lookup_external_ip({svc.base_url() + "/ip"}), "203.0.113.9");
  sent = svc.requests("/ip");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(test_support::DevService::has_header(sent[1], "Cookie"));
  http::clear_cookies();
}

}  // namespace
}  // namespace inventory
