// The external address lookup against what-is-my-IP services on loopback.
#include <memory>

#include <gtest/gtest.h>

#include "integration/inventory/ip_servers.hpp"
#include "inventory/system_info.hpp"
#include "unit/inventory/fake_tools.hpp"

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
    EXPECT_EQ(SystemInfo::get_external_ip(urls), c.want) << c.what;
    int asked = 0;
    for (const auto& s : servers) asked += s->requests() > 0 ? 1 : 0;
    EXPECT_EQ(asked, c.asked) << c.what;
  }
}

TEST(ExternalIp, NothingListeningGivesEmptyText) {
  auto url = inventory_test::closed_url();
  EXPECT_EQ(SystemInfo::get_external_ip({url, url, url}), "");
}

TEST(ExternalIp, ServicesComeFromTheSetting) {
  IpServer ipv6(IpAnswer::Ipv6);
  IpServer good(IpAnswer::Good);
  inventory_test::ScopedEnv urls("KORVANE_EXTERNAL_IP_URLS", ipv6.url() + "," + good.url("/ip"));
  EXPECT_EQ(SystemInfo::get_external_ip(), "203.0.113.7");
  EXPECT_EQ(ipv6.requests(), 1);
}

}  // namespace
}  // namespace inventory
