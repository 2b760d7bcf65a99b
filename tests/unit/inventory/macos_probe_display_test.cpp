// From the recorded `sysctl` answers of a 16 GB Mac to what the dashboard shows.
#include <gtest/gtest.h>

#include "inventory/mac_tools/probe.hpp"
#include "inventory/mac_tools/tool_collector.hpp"
#include "support/fake_tools.hpp"
#include "views/dashboard_rules.hpp"

namespace {

TEST(MacProbeOnTheDashboard, MemoryAndSystemVersion) {
  inventory_test::FakeTools tools;
  inventory::mac_tools::MacProbe probe;
  auto info = inventory::mac_tools::collect_from(probe, false);
  EXPECT_EQ(views::dashboard::gigabytes_text(info.memory_total_gb), "16.0 GB");
  EXPECT_EQ(info.os, "Darwin 14.5");
}

}  // namespace
