// The Linux readers fed small recorded inputs, odd cases included.
#include <gtest/gtest.h>

#include "inventory/linux/parsers.hpp"
#include "support/fake_tools.hpp"

namespace inventory::native_linux {
namespace {

using inventory_test::read_text;

std::string fixture(const std::string& name) {
  return read_text(std::filesystem::path(KORVANE_FIXTURES_DIR) / "linux" / name);
}

const std::string UNKNOWN_ZH = "未知";
const std::string NORMAL = "正常";
const std::string NOT_SUPPORTED = "不支援";

TEST(OsRelease, DisplayName) {
  struct Case {
    const char* what;
    std::string text;
    std::optional<std::string> want;
  } cases[] = {
      {"pretty name wins",
       "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nPRETTY_NAME=\"Debian GNU/Linux 12 "
       "(bookworm)\"\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"name and version", "NAME=Fedora\nVERSION=\"39 (Workstation Edition)\"\n",
       "Fedora 39 (Workstation Edition)"},
      {"name and version id", "NAME='Arch Linux'\nVERSION_ID=20240101\n", "Arch Linux 20240101"},
      {"name only (rolling)", "NAME=\"Arch Linux\"\n# a comment\n\nID=arch\n", "Arch Linux"},
      {"escapes in double quotes", "PRETTY_NAME=\"Say \\\"hi\\\" \\$HOME\"\r\n",
       "Say \"hi\" $HOME"},
      {"empty pretty name falls back", "PRETTY_NAME=\"\"\nNAME=Alpine\nVERSION_ID=3.19\n",
       "Alpine 3.19"},
      {"nothing usable", "ID=unknown\n=broken\n", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(os_display_name(parse_os_release(c.text)), c.want) << c.what;
}

TEST(CpuInfo, BrandPerLogicalProcessor) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      {"x86, two processors",
       "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD EPYC 7B13 64-Core "
       "Processor\n\n"
       "processor\t: 1\nmodel name\t: AMD EPYC 7B13 64-Core Processor\n",
       {"AMD EPYC 7B13 64-Core Processor", "AMD EPYC 7B13 64-Core Processor"}},
      {"ARM without model names",
       "processor\t: 0\nBogoMIPS\t: 48.00\nCPU implementer\t: 0x41\n\nprocessor\t: 1\nBogoMIPS\t: "
       "48.00\n",
       {"", ""}},
      {"model name before any processor line is ignored", "model name : X\n", {}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_cpuinfo(c.text), c.want) << c.what;
}

TEST(MountInfo, LocalVolumesOnly) {
  auto mounts = parse_mountinfo(fixture("mountinfo"));
  ASSERT_EQ(mounts.size(), 15u);  // the broken line is skipped
  std::vector<std::string> kept;
  for (const auto& m : mounts)
    if (is_local_volume(m)) kept.push_back(m.mount_point + " " + m.source + " " + m.device_number);
  EXPECT_EQ(kept, (std::vector<std::string>{
                      "/ /dev/nvme0n1p2 259:2",
                      "/boot/efi /dev/nvme0n1p1 259:1",
                      "/media/usb stick /dev/sdb1 8:17",  // octal escape undone
                      "/home /dev/nvme0n1p2 259:2",       // the caller keeps one per device
                      "/data /dev/mapper/vg0-data 254:0",
                  }));
}

TEST(DpkgStatus, InstalledPackagesOnly) {
  auto pkgs = parse_dpkg_status(fixture("dpkg-status"));
  std::vector<std::string> got;
  for (const auto& p : pkgs)
    got.push_back(p.name + "|" + p.architecture + "|" + p.version + "|" + p.maintainer);
  EXPECT_EQ(got,
            (std::vector<std::string>{
                "base-files|amd64|12.4+deb12u5|Santiago Vila <sanvila@debian.org>",
                "perl-base|amd64|5.36.0-7+deb12u1|Niko Tyni <ntyni@debian.org>",
                "libc6|amd64|2.36-9+deb12u7|GNU Libc Maintainers <debian-glibc@lists.debian.org>",
                "libc6|i386|2.36-9+deb12u7|GNU Libc Maintainers <debian-glibc@lists.debian.org>",
                // the epoch stays part of the version, as dpkg-query prints it
                "vim|amd64|2:9.0.1378-2|Debian Vim Maintainers <team+vim@tracker.debian.org>",
                // held packages are installed; a missing maintainer stays empty
                "no-maintainer|all|3.0|",
            }));
}

TEST(OtherPackageSystems, Listings) {
  auto rpm = parse_rpm_query(
      "bash\t5.2.15-5.fc39\tFedora Project\t1700000000\n"
      "kernel-core\t1:6.6.8-200.fc39\t(none)\t\n"
      "\t\tno name\t\n");
  ASSERT_EQ(rpm.size(), 2u);
  EXPECT_EQ(rpm[0].name, "bash");
  EXPECT_EQ(rpm[0].publisher, "Fedora Project");
  EXPECT_EQ(rpm[0].install_date, local_date(1700000000));
  EXPECT_EQ(rpm[1].version, "1:6.6.8-200.fc39");
  EXPECT_EQ(rpm[1].publisher, std::nullopt);
  EXPECT_EQ(rpm[1].install_date, std::nullopt);

  // Install times no date can be made of: the package stays listed, without a date.
  for (const char* time : {"99999999999999999999", "9223372036854775807", "-5", "12x"}) {
    SCOPED_TRACE(time);
    std::vector<ListedPackage> odd;
    ASSERT_NO_THROW(odd = parse_rpm_query(std::string("zsh\t5.9\tFedora\t") + time + "\n"));
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0].name, "zsh");
    EXPECT_EQ(odd[0].install_date, std::nullopt);
  }

  auto flatpak = parse_flatpak_list(
      "Firefox\t121.0\tflathub\torg.mozilla.firefox\nGIMP\t\tflathub\torg.gimp.GIMP\n");
  ASSERT_EQ(flatpak.size(), 2u);
  EXPECT_EQ(flatpak[0].install_location, "/var/lib/flatpak/app/org.mozilla.firefox");
  EXPECT_EQ(flatpak[1].version, UNKNOWN_ZH);

  auto snap = parse_snap_list(
      "Name    Version        Rev    Tracking       Publisher   Notes\n"
      "core22  20231123       1122   latest/stable  canonical\xE2\x9C\x93  base\n"
      "hello   2.10           42     latest/stable  someone**   -\n"
      "local   0.1            x1     -              -           -\n");
  ASSERT_EQ(snap.size(), 3u);
  EXPECT_EQ(snap[0].publisher, "canonical");
  EXPECT_EQ(snap[1].publisher, "someone");
  EXPECT_EQ(snap[2].publisher, std::nullopt);
  EXPECT_EQ(snap[2].install_location, "/snap/local");
}

TEST(Smartctl, HealthTexts) {
  struct Case {
    const char* file;
    int status;
    std::string want;
    std::optional<uint16_t> temperature;
  } cases[] = {
      {"smartctl-passed.json", 0, NORMAL, 38},
      {"smartctl-failing.json", 8, "Failing", 51},
      {"smartctl-denied.json", 2, UNKNOWN_ZH, std::nullopt},
      {"smartctl-unsupported.json", 4, NOT_SUPPORTED, std::nullopt},
  };
  for (const auto& c : cases) {
    auto h = parse_smartctl_json(fixture(c.file), c.status);
    EXPECT_EQ(h.status, c.want) << c.file;
    EXPECT_EQ(h.temperature, c.temperature) << c.file;
  }
  EXPECT_EQ(parse_smartctl_json("not json", 0).status, UNKNOWN_ZH);
  EXPECT_EQ(parse_smartctl_json("{}", 0).status, UNKNOWN_ZH);
}

TEST(PciIds, Names) {
  auto ids = fixture("pci.ids");
  struct Case {
    const char* vendor;
    const char* device;
    std::optional<std::string> want;
  } cases[] = {
      {"8086", "9a49", "Intel Corporation TigerLake-LP GT2 [Iris Xe Graphics]"},
      {"1002", "73bf",
       "Advanced Micro Devices, Inc. [AMD/ATI] Navi 21 [Radeon RX 6800/6800 XT / 6900 XT]"},
      {"1234", "1111", "Technical Corp. QEMU Virtual Video Controller"},
      {"10de", "ffff", "NVIDIA Corporation Device ffff"},
      {"abcd", "0001", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pci_name(ids, c.vendor, c.device), c.want) << c.vendor;
}

TEST(ProcNetRoute, DefaultInterface) {
  const char* header =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  struct Case {
    const char* what;
    std::string rows;
    std::optional<std::string> want;
  } cases[] = {
      {"one default", "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", "eth0"},
      {"lowest metric wins",
       "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
       "enp3s0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
       "enp3s0"},
      {"no default route", "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
       std::nullopt},
      {"route down", "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(default_route_interface(header + c.rows), c.want) << c.what;
}

// One SMBIOS type-17 record: formatted area of `len` bytes, then its strings.
std::string memory_record(uint16_t size, uint8_t type, uint16_t speed,
                          const std::vector<std::string>& strings, uint32_t extended = 0) {
  std::string r(0x22, '\0');
  r[0] = 17;
  r[1] = 0x22;
  r[0x0C] = static_cast<char>(size & 0xFF);
  r[0x0D] = static_cast<char>(size >> 8);
  r[0x10] = 1;  // locator
  r[0x12] = static_cast<char>(type);
  r[0x15] = static_cast<char>(speed & 0xFF);
  r[0x16] = static_cast<char>(speed >> 8);
  r[0x17] = 2;  // manufacturer
  r[0x18] = 3;  // serial
  r[0x1A] = 4;  // part number
  for (int i = 0; i < 4; ++i) r[0x1C + i] = static_cast<char>((extended >> (8 * i)) & 0xFF);
  for (const auto& s : strings) r += s + '\0';
  r += '\0';
  if (strings.empty()) r += '\0';
  return r;
}

TEST(Smbios, MemoryDevices) {
  std::string other = std::string("\x04\x06\x00\x00\x00\x00", 6) + std::string("CPU\0\0", 5);
  std::string table =
      other +
      memory_record(16384, 0x1A, 3200, {"DIMM A1", "Samsung", "1234ABCD", "M378A2G43AB3-CWE"}) +
      memory_record(0, 0x02, 0, {"DIMM A2"}) +
      memory_record(0x7FFF, 0x22, 4800, {"DIMM B1", "Kingston", "99", "KF548C38"}, 65536) +
      std::string("\x7F\x04\x00\x00\0\0", 6);
  auto devices = parse_smbios_memory(table);
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].locator, "DIMM A1");
  EXPECT_EQ(devices[0].size_mib, 16384u);
  EXPECT_EQ(devices[0].memory_type, "DDR4");
  EXPECT_EQ(devices[0].speed_mts, 3200u);
  EXPECT_EQ(devices[0].manufacturer, "Samsung");
  EXPECT_EQ(devices[0].part_number, "M378A2G43AB3-CWE");
  EXPECT_EQ(devices[1].size_mib, 0u);  // empty slot
  EXPECT_EQ(devices[2].size_mib, 65536u);
  EXPECT_EQ(devices[2].memory_type, "DDR5");
  // A table cut short ends the reading without harm.
  EXPECT_LE(parse_smbios_memory(table.substr(0, table.size() / 2)).size(), 2u);
  EXPECT_TRUE(parse_smbios_memory("").empty());
}

}  // namespace
}  // namespace inventory::native_linux
