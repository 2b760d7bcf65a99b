// One entry of the applications folder that the system fails to read costs nothing but that read:
// every application is still listed.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "inventory/mac_tools/tool_collector.hpp"
#include "inventory/probe.hpp"
#include "support/fake_tools.hpp"
#include "support/linux/failing_readdir.hpp"

namespace inventory {
namespace {

using inventory_test::write_text;

TEST(ApplicationsFolder, AFailedReadOfOneEntryLeavesTheRestListed) {
  inventory_test::FakeTools tools;
  tools.fail("system_profiler");  // the folder alone
  test_support::TempFolder apps;
  const std::vector<std::string> names{"Alpha.app", "Beta.app", "Gamma.app", "notes.txt"};
  for (const auto& n : names) write_text(apps.path() / n / "Contents" / "Info.plist", "<plist/>");
  for (const auto& failing : names) {
    test_support::fail_readdir_before(failing);
    mac_tools::ToolCollector collector(std::make_unique<FixedProbe>(), apps.path());
    auto software = collector.installed_software();
    EXPECT_TRUE(test_support::readdir_failure_fired()) << failing;
    std::vector<std::string> listed;
    for (const auto& s : software) listed.push_back(s.name);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Alpha", "Beta", "Gamma"})) << failing;
  }
}

}  // namespace
}  // namespace inventory
