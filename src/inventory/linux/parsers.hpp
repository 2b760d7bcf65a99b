#pragma once
// Pure readers of the texts a Linux system keeps about itself: os-release, /proc/cpuinfo,
// mountinfo, the dpkg status database, rpm/flatpak/snap listings, `smartctl -j` output, the PCI
// id database, the kernel's routing table and the firmware's memory-device records. Each takes
// the text (or bytes) and answers plain values, so tests feed them recorded inputs.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace inventory::native_linux {

// KEY=value lines; values may be quoted ("..." or '...') with backslash escapes in double quotes.
std::map<std::string, std::string> parse_os_release(std::string_view text);
// PRETTY_NAME, else NAME and VERSION (or VERSION_ID) joined by a blank; none when NAME is missing
// too.
std::optional<std::string> os_display_name(const std::map<std::string, std::string>& fields);

// The brand of each logical processor in order ("model name"; empty where the kernel gives none,
// as on many ARM systems).
std::vector<std::string> parse_cpuinfo(std::string_view text);

struct MountEntry {
  std::string device_number;  // "major:minor"
  std::string mount_point;
  std::string file_system;
  std::string source;
};
std::vector<MountEntry> parse_mountinfo(std::string_view text);
// A volume of a local block device: not a kernel view, memory, network or loop-file mount.
bool is_local_volume(const MountEntry& m);

struct DebPackage {
  std::string name;
  std::string architecture;
  std::string version;
  std::string maintainer;
};
// The installed packages of a dpkg status file (state "installed"; removed packages whose
// configuration files remain are left out).
std::vector<DebPackage> parse_dpkg_status(std::string_view text);

struct ListedPackage {
  std::string name;
  std::string version;
  std::optional<std::string> publisher;
  std::optional<std::string> install_date;  // YYYY-MM-DD
  std::optional<std::string> install_location;
};
// Lines of `rpm -qa --queryformat '%{NAME}\t%|EPOCH?{%{EPOCH}:}:{}|%{VERSION}-%{RELEASE}\t
// %{VENDOR}\t%{INSTALLTIME}\n'`.
std::vector<ListedPackage> parse_rpm_query(std::string_view text);
// Lines of `flatpak list --app --columns=name,version,origin,application` (tab-separated).
std::vector<ListedPackage> parse_flatpak_list(std::string_view text);
// The table of `snap list` (a header line, then blank-separated columns).
std::vector<ListedPackage> parse_snap_list(std::string_view text);

// The local date (YYYY-MM-DD) of seconds since the epoch.
std::string local_date(int64_t seconds);

struct SmartHealth {
  std::string status;                   // the health text the dashboard and the service expect
  std::optional<uint16_t> temperature;  // degrees Celsius
};
// `smartctl -j -H -A <device>` output and its exit status; "未知" when it says nothing sure.
SmartHealth parse_smartctl_json(std::string_view json, int exit_status);

// "Vendor Device" for the ids (four lower-case hex digits each) from a pci.ids text; none when
// the vendor is not listed. A listed vendor with an unlisted device gives the vendor's name with
// the device id.
std::optional<std::string> pci_name(std::string_view pci_ids, std::string_view vendor,
                                    std::string_view device);

// The interface of the default route (destination 0.0.0.0, lowest metric) in /proc/net/route.
std::optional<std::string> default_route_interface(std::string_view proc_net_route);

struct MemoryDevice {
  std::string locator;
  uint64_t size_mib = 0;  // 0: empty slot
  std::string memory_type;
  uint32_t speed_mts = 0;
  std::string manufacturer;
  std::string part_number;
  std::string serial_number;
};
// The memory-device records (SMBIOS type 17) of a raw firmware table
// (/sys/firmware/dmi/tables/DMI).
std::vector<MemoryDevice> parse_smbios_memory(std::string_view table);

}  // namespace inventory::native_linux
