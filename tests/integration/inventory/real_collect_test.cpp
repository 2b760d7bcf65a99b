// A real collection on this (Linux) machine with its native collectors, checked against what the
// system itself says (/proc/cpuinfo, /etc/os-release, dpkg-query), with a trap on PATH that
// records any macOS tool started, and the external address from a loopback service.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "integration/inventory/ip_servers.hpp"
#include "inventory/collector.hpp"
#include "inventory/platform_choice.hpp"
#include "inventory/software_info.hpp"
#include "runtime/runtime.hpp"
#include "support/fake_tools.hpp"
#include "util/text.hpp"

namespace inventory {
namespace {

using inventory_test::IpAnswer;
using inventory_test::IpServer;
using test_support::ScopedEnv;
using test_support::TempFolder;

// The output of a shell line (the test's own view of the truth, independent of the collectors).
std::string shell(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

std::string first_line(const std::string& s) {
  return s.substr(0, s.find('\n'));
}

// Every macOS tool the collectors could start, each logging its run into the trap's log.
class MacToolTrap {
 public:
  MacToolTrap() : path_("PATH", (dir_.path() / "bin").string() + ":/usr/sbin:/usr/bin:/sbin:/bin") {
    for (const char* tool : {"sysctl", "ioreg", "system_profiler", "diskutil", "networksetup",
                             "route", "ipconfig", "defaults", "launchctl", "sw_vers"}) {
      auto p = dir_.path() / "bin" / tool;
      inventory_test::write_text(
          p, "#!/bin/sh\necho \"$0 $*\" >>'" + (dir_.path() / "runs.log").string() + "'\nexit 1\n");
      std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    }
  }
  std::string runs() const { return inventory_test::read_text(dir_.path() / "runs.log"); }

 private:
  TempFolder dir_;
  ScopedEnv path_;
};

void expect_this_machine(const SystemInfo& info) {
  auto model = first_line(shell("grep -m1 '^model name' /proc/cpuinfo | sed 's/^[^:]*: *//'"));
  EXPECT_EQ(info.cpu_model, model.empty() ? info.cpu_model : model);
  EXPECT_EQ(info.cpu_cores, std::stoi(shell("grep -c '^processor' /proc/cpuinfo")));
  EXPECT_EQ(info.os, first_line(shell(". /etc/os-release && printf '%s\\n' \"$PRETTY_NAME\"")));
  auto machine = first_line(shell("uname -m"));
  if (machine == "x86_64") {
    EXPECT_EQ(info.system_type, "x64-based PC");
  }
  if (machine == "aarch64") {
    EXPECT_EQ(info.system_type, "ARM64-based PC");
  }
  EXPECT_EQ(info.hostname, first_line(shell("uname -n")));
  EXPECT_NE(info.motherboard_vendor, "Apple Inc.");
  EXPECT_FALSE(info.cpu_id.empty());
  EXPECT_NE(info.motherboard_serial, "");
  EXPECT_GT(info.memory_total_gb, 0.0);
  EXPECT_FALSE(info.internal_ip.empty());
  for (const auto& d : info.disks) {
    EXPECT_EQ(d.disk_name.rfind("/dev/", 0), 0u) << d.disk_name;
    EXPECT_NE(d.disk_name.rfind("/dev/loop", 0), 0u) << d.disk_name;
    EXPECT_GT(d.total_gb, 0.0);
  }
}

TEST(RealCollect, NativeLinuxValuesAndNoMacTool) {
  MacToolTrap trap;
  ScopedEnv platform("KORVANE_INVENTORY_PLATFORM", std::nullopt);
  IpServer service(IpAnswer::Good);
  ScopedEnv urls("KORVANE_EXTERNAL_IP_URLS", service.url());
  // What main builds: the collector of the inventory platform (this system's own when unset).
  auto collector = make_collector(inventory_platform());
  EXPECT_EQ(collector->platform(), "linux");
  auto first = collector->collect(true);
  expect_this_machine(first);
  EXPECT_EQ(first.external_ip, "203.0.113.7");

  // The device identity is the same on every collection (it keys the sign-in).
  auto work = [&collector] { return collector->collect(true); };
  auto second = runtime::block_on(runtime::run_blocking(std::move(work)));
  EXPECT_EQ(second.cpu_id, first.cpu_id);
  EXPECT_EQ(second.motherboard_serial, first.motherboard_serial);
  if (std::filesystem::exists("/etc/machine-id")) {
    EXPECT_NE(first.motherboard_serial, "Unknown");
  }

  auto ids = collector->identity();
  EXPECT_EQ(ids.cpu_id, first.cpu_id);
  EXPECT_EQ(ids.device_id, first.motherboard_serial);

  auto software = collect_software_list_blocking(*collector);
  ASSERT_TRUE(software) << software.error();
  EXPECT_EQ(software->os_type, "linux");
  EXPECT_EQ(trap.runs(), "");
}

TEST(RealCollect, SoftwareHoldsEveryInstalledDebianPackage) {
  auto listing =
      shell("dpkg-query -W -f='${db:Status-Status}\\t${Package}\\t${Version}\\n' 2>/dev/null");
  if (listing.empty()) GTEST_SKIP() << "no dpkg on this machine";
  auto list = collect_software_list_blocking(*make_native_collector());
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(list->total_count, list->software.size());
  std::multiset<std::pair<std::string, std::string>> ours;
  for (const auto& s : list->software) ours.insert({s.name, s.version});
  size_t installed = 0;
  for (auto line : util::text::split(listing, '\n')) {
    auto cols = util::text::split(line, '\t');
    if (cols.size() != 3 || cols[0] != "installed") continue;
    ++installed;
    auto it = ours.find({cols[1], cols[2]});
    EXPECT_TRUE(it != ours.end()) << cols[1] << " " << cols[2];
    if (it != ours.end()) ours.erase(it);
  }
  EXPECT_GT(installed, 0u);
}

TEST(RealCollect, CompletesWithoutAnyExternalService) {
  auto url = inventory_test::closed_url();
  ScopedEnv urls("KORVANE_EXTERNAL_IP_URLS", url + "," + url + "," + url);
  auto info = make_native_collector()->collect(true);
  expect_this_machine(info);
  EXPECT_EQ(info.external_ip, "");
}

}  // namespace
}  // namespace inventory
