// The development setting KORVANE_INVENTORY_PLATFORM=macos on another system: the whole macOS
// path (processor, memory, system, volumes, disks) runs against the recorded tools, and nothing
// comes from this system.
#include <gtest/gtest.h>

#include "inventory/collector.hpp"
#include "inventory/mac_tools/probe.hpp"
#include "inventory/platform_choice.hpp"
#include "support/fake_tools.hpp"
#include "support/scoped_env.hpp"
#include "unit/inventory/disk_records.hpp"
#include "util/settings.hpp"

namespace inventory {
namespace {

using inventory_test::by_mount;
using inventory_test::disk;
using inventory_test::FakeTools;
using inventory_test::GIB;
const std::string NORMAL = "正常";
const std::string NOT_SUPPORTED = "不支援";

TEST(MacSetting, TheRecordedMacFromEndToEnd) {
  if (util::settings::platform_key() == "macos") GTEST_SKIP() << "a Mac collects its own";
  FakeTools tools;
  test_support::ScopedEnv setting(INVENTORY_PLATFORM_SETTING, "macos");
  auto collector = make_collector(inventory_platform());
  ASSERT_EQ(collector->platform(), "macos");
  auto info = collector->collect(false);

  EXPECT_EQ(info.cpu_model, "Apple M2");
  EXPECT_EQ(info.cpu_cores, 8);
  EXPECT_EQ(info.memory_total_gb, 16.0);
  EXPECT_EQ(info.os, "Darwin 14.5");
  EXPECT_EQ(info.motherboard_model, "Mac14,2");
  // The volumes df lists, named and typed by diskutil; the system's own under /System/Volumes
  // are left out but for its Data volume.
  EXPECT_EQ(by_mount(info.disks),
            by_mount({disk("Macintosh HD", "APPLE SSD AP0512Z", "/", "apfs", NORMAL, "SSD",
                           494384795648, 301822738432),
                      disk("Data", "APPLE SSD AP0512Z", "/System/Volumes/Data", "apfs", NORMAL,
                           "SSD", 494384795648, 301822738432),
                      disk("BACKUP", "Extreme SSD", "/Volumes/BACKUP", "exfat", NOT_SUPPORTED,
                           "USB", 1000068874240, 612452847616)}));
}

TEST(MacSetting, VolumesFromDfAndDiskutil) {
  struct Case {
    const char* what;
    std::string df;
    std::vector<Volume> volumes;
  } cases[] = {
      {"blanks in the file system and the mount point",
       "Filesystem 1024-blocks Used Available Capacity iused ifree %iused  Mounted on\n"
       "/dev/disk5s1   15625216  2000 15623216  1% 1 0 100%   /Volumes/NO NAME\n"
       "map auto_home        0     0        0 100% 0 0    -   /System/Volumes/Data/home\n",
       {{"NO NAME", "/Volumes/NO NAME", "apfs", 15625216ull * 1024, 15623216ull * 1024}}},
      {"a line without the columns, a header only",
       "Filesystem 1024-blocks Used Available Capacity iused ifree %iused  Mounted on\n"
       "/dev/disk5s1 15625216 2000\n",
       {}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) {
    FakeTools tools;
    tools.answer("df", c.df);
    // diskutil knows every volume but the automounter's: its name is the mount point's last word.
    tools.script("diskutil",
                 "case \"$2\" in */home) exit 1 ;; esac\n"
                 "echo \"   Volume Name:               ${2##*/}\"\n"
                 "echo \"   Type (Bundle):             apfs\"\n");
    auto got = mac_tools::volumes_from_tools(CommandRunner::direct());
    ASSERT_EQ(got.size(), c.volumes.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, c.volumes[i].name) << c.what;
      EXPECT_EQ(got[i].mount_point, c.volumes[i].mount_point) << c.what;
      EXPECT_EQ(got[i].file_system, c.volumes[i].file_system) << c.what;
      EXPECT_EQ(got[i].total_bytes, c.volumes[i].total_bytes) << c.what;
      EXPECT_EQ(got[i].available_bytes, c.volumes[i].available_bytes) << c.what;
    }
  }
}

}  // namespace
}  // namespace inventory
