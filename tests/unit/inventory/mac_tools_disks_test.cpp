// Disk inventory against the recorded diskutil of an Apple-silicon MacBook with a USB disk, and
// against one-off diskutil answers for the health and type rules.
#include <algorithm>

#include <gtest/gtest.h>

#include <map>

#include "inventory/mac_tools/tool_collector.hpp"
#include "support/fake_tools.hpp"
#include "unit/inventory/disk_records.hpp"

namespace inventory::mac_tools {
namespace {

using inventory_test::by_mount;
using inventory_test::disk;
using inventory_test::FakeTools;
using inventory_test::GIB;

std::vector<DiskInfo> scan(const std::vector<Volume>& volumes) {
  SharedRuns runs;
  return disks(volumes, runs);
}

TEST(Disks, RecordedMacBookWithUsbDisk) {
  FakeTools tools;
  std::vector<Volume> volumes = {
      {"Macintosh HD", "/", "apfs", 494384795648, 301822738432},
      {"Preboot", "/System/Volumes/Preboot", "apfs", 494384795648, 301822738432},
      {"Data", "/System/Volumes/Data", "apfs", 494384795648, 301822738432},
      {"VM", "/System/Volumes/VM", "apfs", 494384795648, 301822738432},
      {"Update", "/System/Volumes/Update/mnt1", "apfs", 494384795648, 301822738432},
      {"BACKUP", "/Volumes/BACKUP 1", "exfat", GIB, GIB / 2},
      {"BACKUP", "/Volumes/BACKUP", "exfat", 1000068874240, 612452847616},
      {"BACKUP", "/Volumes/BACKUP 2", "exfat", 1000068874240, 1},
      {"", "/Volumes/NONAME", "msdos", 4 * GIB, GIB},
      {"Caf\xE9", "/Volumes/Caf\xE9", "hfs", 2 * GIB, GIB},
  };
  const std::string normal = "正常";  // the "normal" health text
  const std::string not_supported = "不支援";
  const std::string unknown = "未知";
  std::vector<DiskInfo> want = {
      disk("Macintosh HD", "APPLE SSD AP0512Z", "/", "apfs", normal, "SSD", 494384795648,
           301822738432),
      disk("Data", "APPLE SSD AP0512Z", "/System/Volumes/Data", "apfs", normal, "SSD", 494384795648,
           301822738432),
      // The larger of the same-name volumes; the equal-sized later one does not replace it.
      // Health and type from its own drive (a USB disk without SMART).
      disk("BACKUP", "Extreme SSD", "/Volumes/BACKUP", "exfat", not_supported, "USB", 1000068874240,
           612452847616),
      // Unknown to diskutil: no health to read (never another disk's), the type falls back to
      // disk0, the model is unknown.
      disk("/Volumes/NONAME", "Unknown", "/Volumes/NONAME", "msdos", unknown, "SSD", 4 * GIB, GIB),
      disk("Caf\xEF\xBF\xBD", "Unknown", "/Volumes/Caf\xEF\xBF\xBD", "hfs", unknown, "SSD", 2 * GIB,
           GIB),
  };
  auto got = scan(volumes);
  EXPECT_EQ(by_mount(got), by_mount(want));
  for (const auto& d : got) EXPECT_FALSE(d.temperature);

  // No identical diskutil run happens twice within the scan; disk0 is asked for the type of the
  // volumes diskutil does not know.
  auto runs = tools.runs();
  auto sorted = runs;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_NE(std::find(runs.begin(), runs.end(), "diskutil info disk0"), runs.end());
}

TEST(Disks, NoVolumesNoDisks) {
  FakeTools tools;
  EXPECT_TRUE(scan({}).empty());
  EXPECT_TRUE(tools.runs().empty());
}

TEST(Disks, HealthTypeAndModelFromOneDriveReport) {
  struct Case {
    const char* what;
    std::optional<std::string> report;  // every diskutil info answers this; none: it fails
    std::string smart;
    std::string type;
    std::string model;
  } cases[] = {
      {"verified internal SSD",
       "   Part of Whole:             disk2\n   Device / Media Name:       APPLE SSD\n"
       "   Protocol:                  Apple Fabric\n"
       "   SMART Status:              Verified\n   Solid State:               Yes\n",
       "正常", "SSD", "APPLE SSD"},
      {"not supported",
       "   SMART Status:              Not Supported\n   Solid State:               No\n", "不支援",
       "HDD", "Unknown"},
      {"failing state kept as it stands",
       "   SMART Status:              Failing\n   Solid State:               Yes\n", "Failing",
       "SSD", "Unknown"},
      {"empty state", "   SMART Status:\n", "", "HDD", "Unknown"},
      {"state line without colon", "   SMART Status Verified\n", "Unknown", "HDD", "Unknown"},
      {"no state line", "   Part of Whole: disk2\n   Device / Media Name:       WDC WD10\n", "未知",
       "HDD", "WDC WD10"},
      {"USB wins over solid state",
       "   Protocol:                  USB\n   Solid State:               Yes\n"
       "   SMART Status:              Verified\n",
       "正常", "USB", "Unknown"},
      {"model line without colon", "   Part of Whole: disk2\n   Device / Media Name APPLE\n",
       "未知", "HDD", "Unknown"},
      {"diskutil fails", std::nullopt, "未知", "Unknown", "Unknown"},
  };
  for (const auto& c : cases) {
    FakeTools tools;
    if (c.report)
      tools.answer("diskutil", *c.report);
    else
      tools.fail("diskutil");
    auto got = scan({{"Vol", "/Volumes/Vol", "apfs", GIB, GIB}});
    ASSERT_EQ(got.size(), 1u) << c.what;
    EXPECT_EQ(got[0].smart_status, c.smart) << c.what;
    EXPECT_EQ(got[0].disk_type, c.type) << c.what;
    EXPECT_EQ(got[0].disk_model, c.model) << c.what;
  }
}

// Every volume shows its own disk's health: a failing external disk alerts, and the internal
// disk's state never stands in for another disk.
TEST(Disks, HealthIsReadFromEachVolumesOwnDisk) {
  FakeTools tools;
  tools.script("diskutil",
               "case \"$2\" in\n"
               "  disk0) echo '   SMART Status:              Verified' ;;\n"
               "  disk7) echo '   SMART Status:              Failing' ;;\n"
               "  disk8) echo '   SMART Status:              Not Supported' ;;\n"
               "  /Volumes/Ext) printf '   Device Identifier:         disk7s3\\n"
               "   Part of Whole:             disk7\\n' ;;\n"
               "  /Volumes/Dvd) echo '   Part of Whole:             disk8' ;;\n"
               "  *) printf '   Device Identifier:         disk0s2\\n"
               "   Part of Whole:             disk0\\n' ;;\n"
               "esac\n");
  auto got = scan({{"Ext", "/Volumes/Ext", "apfs", GIB, GIB},
                   {"Dvd", "/Volumes/Dvd", "udf", GIB, GIB},
                   {"Macintosh HD", "/", "apfs", GIB, GIB}});
  ASSERT_EQ(got.size(), 3u);
  std::map<std::string, std::string> health;
  for (const auto& d : got) health[d.mount_point] = d.smart_status;
  EXPECT_EQ(health["/Volumes/Ext"], "Failing");
  EXPECT_EQ(health["/Volumes/Dvd"], "不支援");
  EXPECT_EQ(health["/"], "正常");
  EXPECT_TRUE(is_disk_problem(health["/Volumes/Ext"]));
  EXPECT_FALSE(is_disk_problem(health["/"]));
}

TEST(PhysicalDiskId, PartOfWholeOrDeviceIdentifier) {
  struct Case {
    const char* what;
    std::optional<std::string> report;
    std::optional<std::string> want;
  } cases[] = {
      {"part of whole", "   Device Identifier:         disk3s1s1\n   Part of Whole: disk3\n",
       "disk3"},
      {"empty part of whole falls back to the identifier",
       "   Part of Whole:\n   Device Identifier:         disk3s1s1\n", "disk3s1s1"},
      {"identifier kept whole: its first s follows a letter", "Device Identifier: disk3s1\n",
       "disk3s1"},
      {"identifier cut at an s that follows a digit", "Device Identifier: 12s4\n", "12"},
      {"identifier line without colon", "Device Identifier disk2\n", std::nullopt},
      {"no identifier", "   Whole:    Yes\n", std::nullopt},
      {"diskutil fails", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    FakeTools tools;
    if (c.report)
      tools.answer("diskutil", *c.report);
    else
      tools.fail("diskutil");
    EXPECT_EQ(physical_disk_id("/Volumes/X"), c.want) << c.what;
  }
}

TEST(DiskProblem, OnlyTheGoodTextsAreFine) {
  for (const char* good : {"OK", "正常", "未知", "Verified", "不支援", "Not Supported"})
    EXPECT_FALSE(is_disk_problem(good)) << good;
  for (const char* bad : {"", "Unknown", "Failing", "verified", "ok"})
    EXPECT_TRUE(is_disk_problem(bad)) << bad;
}

}  // namespace
}  // namespace inventory::mac_tools
