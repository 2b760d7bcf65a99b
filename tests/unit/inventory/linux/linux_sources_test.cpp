// The Linux collectors against small recorded system trees (a temporary root holding the /sys,
// /proc and /etc files they read): a container without DMI, firmware placeholders, disks behind
// partitions and device-mapper volumes, a disk without a model, graphics from the PCI tree.
#include <gtest/gtest.h>

#include "inventory/collector.hpp"
#include "inventory/linux/collect.hpp"
#include "inventory/platform_choice.hpp"
#include "support/fake_tools.hpp"

namespace inventory::native_linux {
namespace {

namespace fs = std::filesystem;
using inventory_test::write_text;
using test_support::TempFolder;

const std::string MACHINE_ID = "3d1219c7c4c5404aaa1f6d2a48adfda4";

struct Tree {
  TempFolder dir;
  Sources sources{dir.path()};
  void file(const std::string& path, const std::string& text) {
    write_text(sources.path(path), text);
  }
  void link(const std::string& path, const std::string& target) {
    fs::create_directories(sources.path(path).parent_path());
    fs::create_symlink(target, sources.path(path));
  }
};

TEST(LinuxIdentity, ContainerWithoutDmiUsesTheMachineId) {
  Tree t;
  t.file("/etc/machine-id", MACHINE_ID + "\n");
  EXPECT_EQ(cpu_id(t.sources), MACHINE_ID);
  EXPECT_EQ(device_serial(t.sources), MACHINE_ID);
  EXPECT_EQ(board_vendor(t.sources), "Unknown");
  EXPECT_EQ(board_model(t.sources), "Unknown");
}

TEST(LinuxIdentity, FirmwareValuesWinOverTheMachineId) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> dmi;  // file, content
    std::string cpu_id, serial, vendor, model;
  } cases[] = {
      {"readable as root",
       {{"product_uuid", "4c4c4544-0042-3510-8052-b4c04f4e3732\n"},
        {"board_serial", "/5B2RN32/CNWS2001234/\n"},
        {"board_vendor", "Dell Inc.\n"},
        {"product_name", "Latitude 7420\n"}},
       "4c4c4544-0042-3510-8052-b4c04f4e3732",
       "/5B2RN32/CNWS2001234/",
       "Dell Inc.",
       "Latitude 7420"},
      {"as a user: serial and uuid unreadable (absent here), names readable",
       {{"sys_vendor", "LENOVO\n"}, {"board_name", "20XW0055US\n"}},
       MACHINE_ID,
       MACHINE_ID,
       "LENOVO",
       "20XW0055US"},
      {"placeholders are no values",
       {{"product_uuid", "03000200-0400-0500-0006-000700080009\n"},
        {"board_serial", "To be filled by O.E.M.\n"},
        {"product_serial", "Default string\n"},
        {"board_vendor", "Default string\n"},
        {"product_name", "System Product Name\n"}},
       MACHINE_ID,
       MACHINE_ID,
       "Unknown",
       "System Product Name"},
      {"an all-zero product uuid is no value",
       {{"product_uuid", "00000000-0000-0000-0000-000000000000\n"},
        {"board_serial", "/5B2RN32/CNWS2001234/\n"}},
       MACHINE_ID,
       "/5B2RN32/CNWS2001234/",
       "Unknown",
       "Unknown"},
  };
  for (const auto& c : cases) {
    Tree t;
    t.file("/etc/machine-id", MACHINE_ID + "\n");
    for (const auto& [name, text] : c.dmi) t.file("/sys/class/dmi/id/" + name, text);
    EXPECT_EQ(cpu_id(t.sources), c.cpu_id) << c.what;
    EXPECT_EQ(device_serial(t.sources), c.serial) << c.what;
    EXPECT_EQ(board_vendor(t.sources), c.vendor) << c.what;
    EXPECT_EQ(board_model(t.sources), c.model) << c.what;
  }
}

TEST(LinuxIdentity, NothingAtAllIsUnknownNeverEmpty) {
  Tree t;
  EXPECT_EQ(cpu_id(t.sources), "Unknown");
  EXPECT_EQ(device_serial(t.sources), "Unknown");
  // The older D-Bus location of the machine id counts too.
  t.file("/var/lib/dbus/machine-id", MACHINE_ID);
  EXPECT_EQ(device_serial(t.sources), MACHINE_ID);
}

// Sign-in and every report identify the computer without a full collection; what they send is
// what the full collection writes. The device id is the board serial when readable and real,
// else the machine id.
TEST(LinuxCollector, IdentityIsTheCollectionsOwn) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> dmi;  // file, content
    DeviceIds want;
  } cases[] = {
      {"readable as root",
       {{"product_uuid", "4c4c4544-0042-3510-8052-b4c04f4e3732\n"},
        {"board_serial", "/5B2RN32/CNWS2001234/\n"}},
       {"/5B2RN32/CNWS2001234/", "4c4c4544-0042-3510-8052-b4c04f4e3732"}},
      {"as a user: serial and uuid unreadable",
       {{"board_vendor", "Dell Inc.\n"}},
       {MACHINE_ID, MACHINE_ID}},
      {"placeholder serial",
       {{"product_uuid", "4c4c4544-0042-3510-8052-b4c04f4e3732\n"},
        {"board_serial", "To be filled by O.E.M.\n"}},
       {MACHINE_ID, "4c4c4544-0042-3510-8052-b4c04f4e3732"}},
  };
  for (const auto& c : cases) {
    Tree t;
    t.file("/etc/machine-id", MACHINE_ID + "\n");
    t.file("/proc/cpuinfo", "processor\t: 0\nmodel name\t: Intel(R) Core(TM) i7-1185G7\n");
    for (const auto& [name, text] : c.dmi) t.file("/sys/class/dmi/id/" + name, text);
    NativeCollector collector(t.sources);
    auto ids = collector.identity();
    EXPECT_EQ(ids, c.want) << c.what;
    auto info = collector.collect(false);
    EXPECT_EQ(ids.cpu_id, info.cpu_id) << c.what;
    EXPECT_EQ(ids.device_id, info.motherboard_serial) << c.what;
    EXPECT_EQ(info.cpu_model, "Intel(R) Core(TM) i7-1185G7") << c.what;  // read from the tree
  }
  EXPECT_EQ(NativeCollector().platform(), "linux");
}

TEST(LinuxSystem, ProcessorAndOperatingSystem) {
  Tree t;
  t.file("/proc/cpuinfo", "processor\t: 0\nmodel name\t: Intel(R) Core(TM) i7-1185G7 @ 3.00GHz\n");
  t.file("/etc/os-release", "NAME=\"Ubuntu\"\nVERSION=\"22.04.3 LTS (Jammy Jellyfish)\"\n");
  EXPECT_EQ(cpu_model(t.sources), "Intel(R) Core(TM) i7-1185G7 @ 3.00GHz");
  EXPECT_EQ(os_name(t.sources), "Ubuntu 22.04.3 LTS (Jammy Jellyfish)");

  Tree arm;
  arm.file("/proc/cpuinfo", "processor\t: 0\nBogoMIPS\t: 108.00\n");
  arm.file("/sys/firmware/devicetree/base/model",
           std::string("Raspberry Pi 5 Model B Rev 1.0\0", 31));
  arm.file("/usr/lib/os-release", "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
  EXPECT_EQ(cpu_model(arm.sources), "Raspberry Pi 5 Model B Rev 1.0");
  EXPECT_EQ(os_name(arm.sources), "Debian GNU/Linux 12 (bookworm)");
}

TEST(LinuxGraphics, DisplayClassDevicesNamed) {
  Tree t;
  auto device = [&](const std::string& slot, const char* cls, const char* vendor, const char* dev) {
    t.file("/sys/bus/pci/devices/" + slot + "/class", cls);
    t.file("/sys/bus/pci/devices/" + slot + "/vendor", vendor);
    t.file("/sys/bus/pci/devices/" + slot + "/device", dev);
  };
  device("0000:00:02.0", "0x030000\n", "0x8086\n", "0x9a49\n");
  device("0000:00:1f.3", "0x040380\n", "0x8086\n", "0xa0c8\n");  // audio, not display
  device("0000:01:00.0", "0x030200\n", "0x10de\n", "0x2684\n");
  EXPECT_EQ(graphics_adapters(t.sources), "PCI 8086:9a49, PCI 10de:2684");
  t.file("/usr/share/misc/pci.ids",
         inventory_test::read_text(fs::path(KORVANE_FIXTURES_DIR) / "linux" / "pci.ids"));
  EXPECT_EQ(graphics_adapters(t.sources),
            "Intel Corporation TigerLake-LP GT2 [Iris Xe Graphics], NVIDIA Corporation AD102 "
            "[GeForce RTX 4090]");
  Tree none;
  EXPECT_EQ(graphics_adapters(none.sources), "Unknown");
}

TEST(LinuxDisks, PhysicalDeviceTypeAndModel) {
  Tree t;
  // Real folders to measure stand in for the mount points.
  TempFolder a, b, c;
  t.file("/proc/self/mountinfo",
         "27 1 259:2 / " + a.path().string() + " rw - ext4 /dev/nvme0n1p2 rw\n" +
             "28 27 259:2 /home " + b.path().string() + "/.. rw - ext4 /dev/nvme0n1p2 rw\n" +
             "29 27 254:0 / " + b.path().string() + " rw - xfs /dev/mapper/vg0-data rw\n" +
             "30 27 8:16 / " + c.path().string() + " rw - exfat /dev/sdb rw\n" +
             "31 27 7:0 / /snap/x ro - squashfs /dev/loop0 ro\n" +
             "32 27 0:45 / /mnt/nas rw - nfs4 nas:/export rw\n");
  // nvme0n1p2 is a partition of nvme0n1 (an SSD with a model).
  auto nvme = std::string("/sys/devices/pci0000:00/0000:00:1d.0/nvme/nvme0/nvme0n1");
  t.file(nvme + "/queue/rotational", "0\n");
  t.file(nvme + "/device/model", "Samsung SSD 980 PRO 1TB                 \n");
  t.file(nvme + "/nvme0n1p2/partition", "2\n");
  t.link("/sys/dev/block/259:2",
         "../../devices/pci0000:00/0000:00:1d.0/nvme/nvme0/nvme0n1/nvme0n1p2");
  // dm-0 sits on sda, a spinning disk whose device names no model.
  t.file("/sys/devices/virtual/block/dm-0/dm/name", "vg0-data\n");
  auto sda =
      std::string("/sys/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda");
  t.file(sda + "/queue/rotational", "1\n");
  t.file(sda + "/sda1/partition", "1\n");
  t.link("/sys/devices/virtual/block/dm-0/slaves/sda1",
         "../../../../pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block/sda/sda1");
  t.link("/sys/dev/block/254:0", "../../devices/virtual/block/dm-0");
  // sdb is a USB stick.
  auto sdb = std::string(
      "/sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb");
  t.file(sdb + "/queue/rotational", "1\n");
  t.file(sdb + "/device/model", "Flash Drive\n");
  t.link(
      "/sys/dev/block/8:16",
      "../../devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb");

  auto got = disks(t.sources);
  ASSERT_EQ(got.size(), 3u);  // the second mount of 259:2, the loop and the network volume left out
  struct Want {
    std::string name, mount, fs, type, model;
  } want[] = {
      {"/dev/nvme0n1p2", a.path().string(), "ext4", "SSD", "Samsung SSD 980 PRO 1TB"},
      {"/dev/mapper/vg0-data", b.path().string(), "xfs", "HDD", "Unknown"},
      {"/dev/sdb", c.path().string(), "exfat", "USB", "Flash Drive"},
  };
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].disk_name, want[i].name);
    EXPECT_EQ(got[i].mount_point, want[i].mount);
    EXPECT_EQ(got[i].file_system, want[i].fs);
    EXPECT_EQ(got[i].disk_type, want[i].type) << want[i].name;
    EXPECT_EQ(got[i].disk_model, want[i].model) << want[i].name;
    // No such device node here: the health is unknown, never guessed.
    EXPECT_EQ(got[i].smart_status, "未知");
    EXPECT_GT(got[i].total_gb, 0.0);
  }
}

TEST(LinuxNetwork, PhysicalAdaptersOnly) {
  Tree t;
  auto iface = [&](const std::string& name, const char* mac, bool device) {
    t.file("/sys/class/net/" + name + "/address", mac);
    if (device) t.file("/sys/class/net/" + name + "/device/uevent", "");
  };
  iface("enp3s0", "a4:83:e7:12:34:56\n", true);
  iface("wlp2s0", "3C:22:FB:AA:BB:CC\n", true);
  iface("lo", "00:00:00:00:00:00\n", false);
  iface("docker0", "02:42:ac:11:00:01\n", false);
  iface("veth1a2b", "06:11:22:33:44:55\n", false);
  iface("vboxnet0", "0a:00:27:00:00:00\n", true);  // a device, but a virtual one by name
  auto got = network_adapters(t.sources);
  EXPECT_EQ(got, (std::vector<MacAddressInfo>{{"enp3s0", "a4:83:e7:12:34:56"},
                                              {"wlp2s0", "3c:22:fb:aa:bb:cc"}}));
}

TEST(LinuxSoftware, DebianDatabase) {
  Tree t;
  t.file("/var/lib/dpkg/status",
         inventory_test::read_text(fs::path(KORVANE_FIXTURES_DIR) / "linux" / "dpkg-status"));
  t.file("/var/lib/dpkg/info/vim.list", "/usr/bin/vim.basic\n");
  t.file("/var/lib/dpkg/info/libc6:i386.list", "/lib/i386-linux-gnu/libc.so.6\n");
  auto got = debian_packages(t.sources.path("/var/lib/dpkg"));
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[4].name, "vim");
  EXPECT_EQ(got[4].version, "2:9.0.1378-2");
  EXPECT_EQ(got[4].publisher, "Debian Vim Maintainers <team+vim@tracker.debian.org>");
  ASSERT_TRUE(got[4].install_date.has_value());
  EXPECT_EQ(got[4].install_date->size(), 10u);    // YYYY-MM-DD
  EXPECT_TRUE(got[3].install_date.has_value());   // libc6:i386 by its multi-arch list
  EXPECT_FALSE(got[2].install_date.has_value());  // libc6:amd64 has no list here
  EXPECT_EQ(got[5].publisher, std::nullopt);
  for (const auto& s : got) EXPECT_NE(s.name, "old-editor");
  EXPECT_TRUE(debian_packages(t.sources.path("/nonexistent")).empty());
}

TEST(InventoryPlatform, SettingChoosesOnlyKnownCollectors) {
  struct Case {
    const char* setting;
    const char* build;
    const char* want;
  } cases[] = {
      {nullptr, "linux", "linux"}, {"", "linux", "linux"},        {"macos", "linux", "macos"},
      {"linux", "macos", "linux"}, {"windows", "linux", "linux"}, {"MacOS", "linux", "linux"},
      {nullptr, "macos", "macos"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(choose_inventory_platform(c.setting, c.build), c.want)
        << (c.setting ? c.setting : "(unset)") << " on " << c.build;
}

}  // namespace
}  // namespace inventory::native_linux
