// Whole collections of the tool collector against the recorded machines, its identity, and the
// once-per-process snapshot.
#include <algorithm>
#include <future>
#include <thread>

#include <boost/asio/post.hpp>

#include <gtest/gtest.h>

#include "inventory/collector.hpp"
#include "inventory/hostname.hpp"
#include "inventory/mac_tools/tool_collector.hpp"
#include "inventory/os_network.hpp"
#include "runtime/runtime.hpp"
#include "support/fake_tools.hpp"
#include "unit/inventory/disk_records.hpp"

namespace inventory::mac_tools {
namespace {

using inventory_test::by_mount;
using inventory_test::disk;
using inventory_test::FakeTools;
using inventory_test::GIB;
const std::string NORMAL = "正常";
const std::string UNKNOWN_ZH = "未知";

FixedProbe macbook_probe() {
  FixedProbe p;
  p.brands.assign(8, "Apple M2");
  p.memory = 16 * GIB;
  p.name = "Darwin";
  p.version = "14.2.1";
  p.mounted = {
      {"Macintosh HD", "/", "apfs", 494384795648, 301822738432},
      {"VM", "/System/Volumes/VM", "apfs", 494384795648, 301822738432},
      {"Data", "/System/Volumes/Data", "apfs", 494384795648, 301822738432},
      {"BACKUP", "/Volumes/BACKUP", "exfat", 1000068874240, 612452847616},
  };
  return p;
}

TEST(Collect, RecordedAppleSiliconMacBook) {
  FakeTools tools;
  auto info = collect_from(macbook_probe(), false);

  EXPECT_EQ(info.cpu_model, "Apple M2");
  EXPECT_EQ(info.cpu_cores, 8);
  EXPECT_EQ(info.cpu_id, "8C7E3F21-5B4D-4E8A-9C1F-2D6B7A0E4F93");
  EXPECT_EQ(info.system_type, "ARM64-based PC");
  EXPECT_EQ(info.hostname, host_name());
  EXPECT_EQ(info.network_interfaces, (std::vector<MacAddressInfo>{{"Ethernet", "3c:a6:f6:1b:92:4e"},
                                                                  {"Wi-Fi", "f0:2f:4b:0a:7c:19"}}));
  EXPECT_EQ(info.internal_ip, "192.168.1.42");
  EXPECT_EQ(info.external_ip, "");
  EXPECT_EQ(info.motherboard_vendor, "Apple Inc.");
  EXPECT_EQ(info.motherboard_model, "Mac14,2");
  EXPECT_EQ(info.motherboard_serial, "K7PX49Q2RF");
  EXPECT_EQ(info.os, "Darwin 14.2.1");
  EXPECT_EQ(info.graphics_card, "Apple M2");
  EXPECT_EQ(info.memory_total_gb, 16.0);
  EXPECT_FALSE(info.memory_total_slots);
  EXPECT_FALSE(info.memory_used_slots);
  EXPECT_EQ(by_mount(info.disks),
            by_mount({disk("Macintosh HD", "APPLE SSD AP0512Z", "/", "apfs", NORMAL, "SSD",
                           494384795648, 301822738432),
                      disk("Data", "APPLE SSD AP0512Z", "/System/Volumes/Data", "apfs", NORMAL,
                           "SSD", 494384795648, 301822738432),
                      // The USB disk's own report says "Not Supported".
                      disk("BACKUP", "Extreme SSD", "/Volumes/BACKUP", "exfat", "不支援", "USB",
                           1000068874240, 612452847616)}));

  // One collection starts each distinct tool run once (ioreg serves both the UUID and the
  // serial number; diskutil info disk0 and disk3 serve several volumes).
  auto runs = tools.runs();
  auto sorted = runs;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_EQ(std::count(runs.begin(), runs.end(), "ioreg -rd1 -c IOPlatformExpertDevice"), 1);
}

TEST(Collect, RecordedIntelMac) {
  FakeTools tools("intel");
  auto probe = macbook_probe();
  probe.brands.assign(8, "Intel(R) Core(TM) i7-8569U CPU @ 2.80GHz");
  auto info = collect_from(probe, false);
  EXPECT_EQ(info.cpu_id, "526058");
  EXPECT_EQ(info.motherboard_model, "MacBookPro15,2");
  EXPECT_EQ(info.motherboard_serial, "C02XX105JHD3");
  EXPECT_EQ(info.graphics_card, "Intel Iris Plus Graphics 655");
  EXPECT_EQ(info.system_type, "x64-based PC");

  // Slot-by-slot memory reports have no Memory value: the size is computed.
  EXPECT_EQ(memory_module(probe),
            (MemoryModuleInfo{"Unified", "16 GB", "LPDDR3", "", "0x80CE",
                              "Intel(R) Core(TM) i7-8569U CPU @ 2.80GHz", ""}));
}

TEST(Collect, EveryToolFailing) {
  FakeTools tools("broken");
  FixedProbe probe;
  probe.mounted = {{"Macintosh HD", "/", "apfs", 100 * GIB, 10 * GIB}};
  auto info = collect_from(probe, false);
  EXPECT_EQ(info.cpu_model, "Unknown");
  EXPECT_EQ(info.cpu_cores, 0);
  EXPECT_EQ(info.cpu_id, "Unknown");
  EXPECT_EQ(info.motherboard_model, "Unknown");
  EXPECT_EQ(info.motherboard_serial, "Unknown");
  EXPECT_EQ(info.graphics_card, "Unknown");
  EXPECT_EQ(info.os, "Unknown");
  EXPECT_EQ(info.memory_total_gb, 0.0);
  EXPECT_EQ(info.internal_ip, os_network::first_ipv4_address().value_or("Unknown"));
  std::vector<MacAddressInfo> fallback;
  if (auto mac = os_network::first_hardware_address()) fallback.push_back({"Default", *mac});
  EXPECT_EQ(info.network_interfaces, fallback);
  EXPECT_EQ(info.disks, (std::vector<DiskInfo>{disk("Macintosh HD", "Unknown", "/", "apfs",
                                                    UNKNOWN_ZH, "Unknown", 100 * GIB, 10 * GIB)}));
  EXPECT_EQ(memory_module(probe),
            (MemoryModuleInfo{"Unified", "0 GB", "Unified Memory", "", "", "Apple Silicon", ""}));
}

TEST(Collect, MoreCollectionsAtOnceThanPoolThreads) {
  // Every pool thread busy with a collection that waits for its own pieces: a piece no thread
  // has picked up is run by the collection itself, so all of them finish.
  FakeTools tools;
  auto probe = macbook_probe();
  auto want = collect_from(probe, false);
  constexpr int N = 24;
  std::vector<std::promise<SystemInfo>> done(N);
  for (auto& d : done)
    boost::asio::post(runtime::blocking_pool(),
                      [&d, &probe] { d.set_value(collect_from(probe, false)); });
  for (auto& d : done) {
    auto f = d.get_future();
    // A guard against a hang, not a speed goal.
    ASSERT_EQ(f.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    EXPECT_EQ(f.get(), want);
  }
}

// The identity the sign-in and every report use is the one the full collection writes, and it
// costs one ioreg run and one sysctl run, not a collection.
TEST(ToolCollector, IdentityEqualsTheCollections) {
  for (std::optional<std::string> variant : {std::optional<std::string>(), {"intel"}, {"broken"}}) {
    FakeTools tools(variant);
    ToolCollector collector(std::make_unique<FixedProbe>(macbook_probe()));
    auto ids = collector.identity();
    auto runs = tools.runs();
    std::sort(runs.begin(), runs.end());
    EXPECT_EQ(runs, (std::vector<std::string>{"ioreg -rd1 -c IOPlatformExpertDevice",
                                              "sysctl -n machdep.cpu.signature"}))
        << variant.value_or("arm");
    auto info = collector.collect(false);
    EXPECT_EQ(ids.cpu_id, info.cpu_id) << variant.value_or("arm");
    EXPECT_EQ(ids.device_id, info.motherboard_serial) << variant.value_or("arm");
  }
  FakeTools tools;
  ToolCollector collector(std::make_unique<FixedProbe>(macbook_probe()));
  EXPECT_EQ(collector.identity(),
            (DeviceIds{"K7PX49Q2RF", "8C7E3F21-5B4D-4E8A-9C1F-2D6B7A0E4F93"}));
  EXPECT_EQ(collector.platform(), "macos");
  EXPECT_EQ(collector.disks(), collector.collect(false).disks);
}

// Concurrent first callers share one fill, later calls return the same values, and the snapshot
// never holds an external address.
TEST(Snapshot, FilledOnceAndStable) {
  FakeTools tools;
  ToolCollector collector(std::make_unique<FixedProbe>(macbook_probe()));
  Snapshot snapshot(collector);
  std::vector<SystemInfo> got(8);
  std::vector<std::thread> threads;
  for (auto& g : got) threads.emplace_back([&g, &snapshot] { g = snapshot.info(); });
  for (auto& t : threads) t.join();
  for (const auto& g : got) EXPECT_EQ(g, got.front());
  EXPECT_EQ(got.front().external_ip, "");
  EXPECT_EQ(got.front().motherboard_model, "Mac14,2");
  EXPECT_EQ(&snapshot.info(), &snapshot.info());
  EXPECT_EQ(snapshot.info(), got.front());

  auto runs = tools.runs();
  EXPECT_EQ(std::count(runs.begin(), runs.end(), "sysctl -n hw.model"), 1);
  EXPECT_EQ(std::count(runs.begin(), runs.end(), "system_profiler SPDisplaysDataType"), 1);

  // The memory list is filled once too and holds the one unified entry.
  const auto& mem = snapshot.memory_modules();
  ASSERT_EQ(mem.size(), 1u);
  EXPECT_EQ(mem[0].slot, "Unified");
  EXPECT_EQ(mem[0].size, "16 GB");
  EXPECT_EQ(mem[0].part_number, "Apple M2");
  EXPECT_EQ(&snapshot.memory_modules(), &mem);
  runs = tools.runs();
  EXPECT_EQ(std::count(runs.begin(), runs.end(), "system_profiler SPMemoryDataType"), 1);
}

}  // namespace
}  // namespace inventory::mac_tools
