// Network adapters and the local address against recorded and one-off tool outputs.
#include <arpa/inet.h>

#include <regex>

#include <gtest/gtest.h>

#include "inventory/mac_tools/tool_collector.hpp"
#include "inventory/os_network.hpp"
#include "support/fake_tools.hpp"

namespace inventory::mac_tools {
namespace {

using inventory_test::FakeTools;

TEST(MacAddresses, RecordedMacBookKeepsOnlyPhysicalPorts) {
  FakeTools tools;
  std::vector<MacAddressInfo> want = {{"Ethernet", "3c:a6:f6:1b:92:4e"},
                                      {"Wi-Fi", "f0:2f:4b:0a:7c:19"}};
  EXPECT_EQ(mac_addresses(), want);
}

TEST(MacAddresses, PortRules) {
  struct Case {
    const char* what;
    std::string report;
    std::vector<MacAddressInfo> want;
  } cases[] = {
      {"address before any port line has an empty name",
       "Ethernet Address: aa:bb:cc:dd:ee:01\nHardware Port: Wi-Fi\n"
       "Ethernet Address: aa:bb:cc:dd:ee:02\n",
       {{"", "aa:bb:cc:dd:ee:01"}, {"Wi-Fi", "aa:bb:cc:dd:ee:02"}}},
      {"N/A, (null) and empty addresses are not listed",
       "Hardware Port: Wi-Fi\nEthernet Address: N/A\nEthernet Address: (null)\n"
       "Ethernet Address:   \r\nEthernet Address: aa:bb:cc:dd:ee:03\r\n",
       {{"Wi-Fi", "aa:bb:cc:dd:ee:03"}}},
      {"excluded names, any case, as substrings",
       "Hardware Port: Thunderbolt Bridge\nEthernet Address: aa:bb:cc:dd:ee:04\n"
       "Hardware Port: VPN (Work)\nEthernet Address: aa:bb:cc:dd:ee:05\n"
       "Hardware Port: Docker Desktop\nEthernet Address: aa:bb:cc:dd:ee:06\n"
       "Hardware Port: Ethernet Adapter (en4)\nEthernet Address: aa:bb:cc:dd:ee:07\n"
       "Hardware Port: Internal Tunnel\nEthernet Address: aa:bb:cc:dd:ee:08\n"
       "Hardware Port: Ethernet\nEthernet Address: aa:bb:cc:dd:ee:09\n",
       {{"Ethernet", "aa:bb:cc:dd:ee:09"}}},
      {"indented lines are not port lines",
       "Hardware Port: Wi-Fi\n  Ethernet Address: aa:bb:cc:dd:ee:0a\n"
       "Ethernet Address: aa:bb:cc:dd:ee:0b\n",
       {{"Wi-Fi", "aa:bb:cc:dd:ee:0b"}}},
      {"duplicates are kept in output order",
       "Hardware Port: USB LAN\nEthernet Address: aa:bb:cc:dd:ee:0c\n"
       "Hardware Port: USB LAN\nEthernet Address: aa:bb:cc:dd:ee:0c\n",
       {{"USB LAN", "aa:bb:cc:dd:ee:0c"}, {"USB LAN", "aa:bb:cc:dd:ee:0c"}}},
  };
  for (const auto& c : cases) {
    FakeTools tools;
    tools.answer("networksetup", c.report);
    EXPECT_EQ(mac_addresses(), c.want) << c.what;
  }
}

TEST(MacAddresses, NoPhysicalPortGivesTheDefaultEntry) {
  // What the operating system names as the first hardware address on this machine.
  auto expected = os_network::first_hardware_address();
  if (expected) {
    EXPECT_TRUE(std::regex_match(*expected, std::regex("([0-9A-F]{2}:){5}[0-9A-F]{2}")));
  }
  std::vector<MacAddressInfo> want;
  if (expected) want.push_back({"Default", *expected});

  FakeTools offline("offline");  // only a Thunderbolt Bridge and a virtual adapter
  EXPECT_EQ(mac_addresses(), want);
  offline.fail("networksetup");
  EXPECT_EQ(mac_addresses(), want);
}

TEST(InternalIp, DefaultRouteInterfaceOrFirstAddress) {
  auto fallback = os_network::first_ipv4_address().value_or("Unknown");
  if (fallback != "Unknown") {
    in_addr a{};
    ASSERT_EQ(::inet_pton(AF_INET, fallback.c_str(), &a), 1) << fallback;
    EXPECT_NE(fallback.rfind("127.", 0), 0u);
  }
  struct Case {
    const char* what;
    std::optional<std::string> route;
    std::optional<std::string> ipconfig;
    std::string want;
  } cases[] = {
      {"recorded route and address", "  interface: en0\n", " 10.1.2.3 \n", "10.1.2.3"},
      {"no default route", std::nullopt, "10.1.2.3\n", fallback},
      {"no interface line", "gateway: 10.0.0.1\n", "10.1.2.3\n", fallback},
      {"interface line without colon", "interface en0\n", "10.1.2.3\n", fallback},
      {"interface without address", "interface: en0\n", std::nullopt, fallback},
      {"empty address", "interface: en0\n", "\n", fallback},
  };
  for (const auto& c : cases) {
    FakeTools tools;
    if (c.route)
      tools.answer("route", *c.route);
    else
      tools.fail("route");
    if (c.ipconfig)
      tools.answer("ipconfig", *c.ipconfig);
    else
      tools.fail("ipconfig");
    EXPECT_EQ(internal_ip(), c.want) << c.what;
  }
}

TEST(InternalIp, AsksIpconfigAboutTheRoutesInterface) {
  FakeTools tools;
  EXPECT_EQ(internal_ip(), "192.168.1.42");
  auto runs = tools.runs();
  EXPECT_EQ(runs, (std::vector<std::string>{"route -n get default", "ipconfig getifaddr en0"}));
}

}  // namespace
}  // namespace inventory::mac_tools
