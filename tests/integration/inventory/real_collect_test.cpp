// A real collection on this (Linux) machine: the native probe's values, the documented fallbacks
// for the macOS tools that are not here, and the external address from a loopback service.
#include <gtest/gtest.h>

#include "integration/inventory/ip_servers.hpp"
#include "inventory/system_info.hpp"
#include "inventory/system_type.hpp"
#include "runtime/runtime.hpp"
#include "unit/inventory/fake_tools.hpp"

namespace inventory {
namespace {

using inventory_test::IpAnswer;
using inventory_test::IpServer;
using inventory_test::ScopedEnv;

void expect_native_values(const SystemInfo& info) {
  auto probe = make_native_probe();
  EXPECT_GT(info.cpu_cores, 0);
  EXPECT_EQ(info.cpu_cores, static_cast<int32_t>(probe->cpu_brands().size()));
  EXPECT_EQ(info.cpu_model, probe->cpu_brands().front());
  EXPECT_GT(info.memory_total_gb, 0.0);
  EXPECT_EQ(info.os.rfind("Linux ", 0), 0u) << info.os;
  EXPECT_EQ(info.hostname, SystemInfo::get_hostname());
  // This machine's own architecture, not a constant.
  EXPECT_EQ(info.system_type, inventory::system_type_for_machine(inventory::running_machine()));
  EXPECT_NE(info.system_type, "Unknown");
  EXPECT_EQ(info.motherboard_vendor, "Apple Inc.");
  // No macOS tools here: their values fall back.
  EXPECT_EQ(info.cpu_id, "Unknown");
  EXPECT_EQ(info.motherboard_model, "Unknown");
  EXPECT_EQ(info.motherboard_serial, "Unknown");
  EXPECT_EQ(info.graphics_card, "Unknown");
  EXPECT_FALSE(info.internal_ip.empty());
  for (const auto& n : info.network_interfaces) EXPECT_EQ(n.name, "Default");
  for (const auto& d : info.disks) {
    EXPECT_FALSE(d.disk_name.empty());
    EXPECT_EQ(d.disk_model, "Unknown");
    EXPECT_EQ(d.disk_type, "Unknown");
    EXPECT_EQ(d.smart_status, "\xE6\x9C\xAA\xE7\x9F\xA5");
    EXPECT_GT(d.total_gb, 0.0);
  }
}

TEST(RealCollect, CompletesOnThisMachine) {
  IpServer service(IpAnswer::Good);
  ScopedEnv urls("KORVANE_EXTERNAL_IP_URLS", service.url());
  auto info = SystemInfo::collect();
  expect_native_values(info);
  EXPECT_EQ(info.external_ip, "203.0.113.7");
}

TEST(RealCollect, CompletesWithoutAnyExternalService) {
  auto url = inventory_test::closed_url();
  ScopedEnv urls("KORVANE_EXTERNAL_IP_URLS", url + "," + url + "," + url);
  auto info = SystemInfo::collect();
  expect_native_values(info);
  EXPECT_EQ(info.external_ip, "");
}

TEST(RealCollect, OnTheBlockingPool) {
  IpServer service(IpAnswer::Good);
  ScopedEnv urls("KORVANE_EXTERNAL_IP_URLS", service.url());
  auto work = [] { return SystemInfo::collect(); };
  auto info = runtime::block_on(runtime::run_blocking(std::move(work)));
  expect_native_values(info);
}

}  // namespace
}  // namespace inventory
