// The hardware collectors of Linux: each reads one of the system's own files, so the whole
// collection costs a few hundred small reads and, at most, one smartctl run per disk.
#include "inventory/linux/collect.hpp"

#include <netinet/in.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>

#include "inventory/concurrent.hpp"
#include "inventory/external_ip.hpp"
#include "inventory/hostname.hpp"
#include "inventory/lines.hpp"
#include "inventory/os_network.hpp"
#include "inventory/smart.hpp"
#include "inventory/system_type.hpp"
#include "inventory/texts.hpp"
#include "util/atomic_file.hpp"
#include "util/text.hpp"

namespace inventory::native_linux {
namespace {

namespace fs = std::filesystem;
using texts::UNKNOWN;
constexpr double GIB = 1024.0 * 1024.0 * 1024.0;

// A one-line sysfs value, trimmed; none when unreadable (missing, root-only) or empty.
std::optional<std::string> read_value(const fs::path& p) {
  auto text = util::read_file(p);
  if (!text) return std::nullopt;
  auto t = std::string(util::text::trim(*text));
  if (t.empty()) return std::nullopt;
  return lines::utf8_lossy(t);
}

// Firmware fields that vendors leave filled with a placeholder instead of a value.
bool is_placeholder(const std::string& v) {
  static const std::set<std::string> junk = {"To be filled by O.E.M.",
                                             "To Be Filled By O.E.M.",
                                             "Default string",
                                             "None",
                                             "Not Specified",
                                             "Not Applicable",
                                             "System Serial Number",
                                             "0",
                                             "Unknown",
                                             "N/A",
                                             "00000000-0000-0000-0000-000000000000",
                                             "03000200-0400-0500-0006-000700080009"};
  return junk.count(v) > 0;
}

std::optional<std::string> dmi(const Sources& s, const char* name) {
  auto v = read_value(s.path("/sys/class/dmi/id") / name);
  if (!v || is_placeholder(*v)) return std::nullopt;
  return v;
}

std::optional<std::string> machine_id(const Sources& s) {
  for (const char* p : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    if (auto v = read_value(s.path(p)); v && v->size() >= 16) return v;
  }
  return std::nullopt;
}

struct BlockDisk {
  std::string name;  // "sda", "nvme0n1"
  fs::path dir;      // its folder under /sys/block's real location
};

// The whole disk below a mounted device: partitions lead to their disk, device-mapper volumes
// (LVM, encryption) to the first device they sit on.
std::optional<BlockDisk> physical_disk(const Sources& s, const std::string& device_number) {
  std::error_code ec;
  fs::path dir = fs::canonical(s.path("/sys/dev/block") / device_number, ec);
  for (int depth = 0; !ec && depth < 8; ++depth) {
    if (fs::exists(dir / "partition", ec)) {
      dir = dir.parent_path();
      continue;
    }
    fs::path slaves = dir / "slaves";
    if (fs::is_directory(slaves, ec) && !fs::is_empty(slaves, ec)) {
      fs::directory_iterator it(slaves, ec);
      if (ec || it == fs::directory_iterator()) break;
      dir = fs::canonical(it->path(), ec);
      continue;
    }
    return BlockDisk{dir.filename().string(), dir};
  }
  return std::nullopt;
}

std::string drive_type(const BlockDisk& d) {
  if (d.dir.string().find("/usb") != std::string::npos) return "USB";
  auto rotational = read_value(d.dir / "queue" / "rotational");
  if (!rotational) return UNKNOWN;
  return *rotational == "0" ? "SSD" : "HDD";
}

std::string drive_model(const BlockDisk& d) {
  if (auto m = read_value(d.dir / "device" / "model")) return *m;
  return UNKNOWN;
}

SmartHealth drive_health(const BlockDisk& d) {
  // smartctl needs the device node and, mostly, root; without either the health stays unknown.
  auto node = "/dev/" + d.name;
  if (::access(node.c_str(), R_OK) != 0) return {smart::UNKNOWN, std::nullopt};
  auto r = run_tool("smartctl", {"-j", "-H", "-A", node});
  if (!r) return {smart::UNKNOWN, std::nullopt};
  return parse_smartctl_json(r->output, r->exit_status);
}

std::string gib_text(uint64_t bytes) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f GB", static_cast<double>(bytes) / GIB);
  return buf;
}

uint64_t total_memory_bytes(const Sources& s) {
  auto text = util::read_file(s.path("/proc/meminfo")).value_or("");
  for (auto line : lines::split(text)) {
    if (!util::text::starts_with(line, "MemTotal:")) continue;
    auto words = util::text::split_whitespace(line.substr(9));
    if (words.empty()) return 0;
    return std::strtoull(words[0].c_str(), nullptr, 10) * 1024;
  }
  return 0;
}

std::vector<std::string> processor_brands(const Sources& s) {
  return parse_cpuinfo(util::read_file(s.path("/proc/cpuinfo")).value_or(""));
}

// From the processor list already read, so that a collection reads /proc/cpuinfo once.
std::string cpu_model_of(const std::vector<std::string>& brands, const Sources& s) {
  if (brands.empty() || brands.front().empty()) {
    // ARM kernels often name no model; the device tree names the machine instead.
    if (auto m = read_value(s.path("/sys/firmware/devicetree/base/model"))) {
      auto t = *m;
      while (!t.empty() && t.back() == '\0') t.pop_back();
      if (!t.empty()) return t;
    }
    return UNKNOWN;
  }
  return brands.front();
}

}  // namespace

fs::path Sources::path(std::string_view absolute) const {
  return root / fs::path(absolute).relative_path();
}

std::string cpu_model(const Sources& s) {
  return cpu_model_of(processor_brands(s), s);
}

std::string os_name(const Sources& s) {
  for (const char* p : {"/etc/os-release", "/usr/lib/os-release"}) {
    auto text = util::read_file(s.path(p));
    if (!text) continue;
    if (auto name = os_display_name(parse_os_release(*text))) return lines::utf8_lossy(*name);
  }
  utsname u{};
  if (::uname(&u) == 0 && u.sysname[0] != '\0') return std::string(u.sysname) + " " + u.release;
  return UNKNOWN;
}

std::string cpu_id(const Sources& s) {
  if (auto uuid = dmi(s, "product_uuid")) return *uuid;
  return machine_id(s).value_or(UNKNOWN);
}

std::string device_serial(const Sources& s) {
  if (auto serial = dmi(s, "board_serial")) return *serial;
  if (auto serial = dmi(s, "product_serial")) return *serial;
  return machine_id(s).value_or(UNKNOWN);
}

std::string board_vendor(const Sources& s) {
  if (auto v = dmi(s, "board_vendor")) return *v;
  return dmi(s, "sys_vendor").value_or(UNKNOWN);
}

std::string board_model(const Sources& s) {
  if (auto v = dmi(s, "product_name")) return *v;
  return dmi(s, "board_name").value_or(UNKNOWN);
}

std::string graphics_adapters(const Sources& s) {
  std::optional<std::string> ids;
  for (const char* p : {"/usr/share/misc/pci.ids", "/usr/share/hwdata/pci.ids"}) {
    if (auto text = util::read_file(s.path(p))) {
      ids = std::move(*text);
      break;
    }
  }
  std::vector<std::string> names;
  std::error_code ec;
  std::vector<fs::path> devices;
  for (fs::directory_iterator it(s.path("/sys/bus/pci/devices"), ec), end; !ec && it != end;
       it.increment(ec))
    devices.push_back(it->path());
  std::sort(devices.begin(), devices.end());
  for (const auto& dev : devices) {
    auto cls = read_value(dev / "class");
    if (!cls || !util::text::starts_with(*cls, "0x03")) continue;  // display controllers
    auto vendor = util::text::to_lower_ascii(read_value(dev / "vendor").value_or(""));
    auto device = util::text::to_lower_ascii(read_value(dev / "device").value_or(""));
    if (util::text::starts_with(vendor, "0x")) vendor = vendor.substr(2);
    if (util::text::starts_with(device, "0x")) device = device.substr(2);
    std::optional<std::string> name;
    if (ids) name = pci_name(*ids, vendor, device);
    names.push_back(name ? lines::utf8_lossy(*name) : "PCI " + vendor + ":" + device);
  }
  if (names.empty()) return UNKNOWN;
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

std::vector<MountedVolume> mounted_volumes(const Sources& s) {
  std::vector<MountedVolume> out;
  std::set<std::string> seen;  // one volume per device (bind mounts, btrfs subvolumes)
  for (auto& m : parse_mountinfo(util::read_file(s.path("/proc/self/mountinfo")).value_or(""))) {
    if (!is_local_volume(m) || seen.count(m.device_number) > 0) continue;
    // Single files mounted into containers (hosts, resolv.conf) are not volumes.
    struct stat info {};
    if (::stat(m.mount_point.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) continue;
    struct statvfs st {};
    if (::statvfs(m.mount_point.c_str(), &st) != 0) continue;
    uint64_t total = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
    if (total == 0) continue;
    seen.insert(m.device_number);
    out.push_back({std::move(m), total, static_cast<uint64_t>(st.f_bavail) * st.f_frsize});
  }
  return out;
}

std::vector<DiskInfo> disks(const Sources& s, CommandRunner&) {
  auto kept = mounted_volumes(s);
  // SMART runs may take a moment each: the disks are asked side by side, each physical disk once.
  std::map<std::string, std::unique_ptr<detail::Concurrent<SmartHealth>>> health;
  std::vector<std::optional<BlockDisk>> physical;
  for (const auto& k : kept) {
    auto d = physical_disk(s, k.mount.device_number);
    if (d && !health.count(d->name)) {
      auto disk = *d;
      health.emplace(d->name, std::make_unique<detail::Concurrent<SmartHealth>>(
                                  [disk] { return drive_health(disk); }));
    }
    physical.push_back(std::move(d));
  }
  std::vector<DiskInfo> out;
  for (size_t i = 0; i < kept.size(); ++i) {
    const auto& k = kept[i];
    DiskInfo d;
    d.disk_name = lines::utf8_lossy(k.mount.source);
    d.mount_point = lines::utf8_lossy(k.mount.mount_point);
    d.file_system = lines::utf8_lossy(k.mount.file_system);
    d.total_gb = static_cast<double>(k.total_bytes) / GIB;
    d.available_gb = static_cast<double>(k.available_bytes) / GIB;
    if (physical[i]) {
      d.disk_type = drive_type(*physical[i]);
      d.disk_model = drive_model(*physical[i]);
      auto h = health.at(physical[i]->name)->get();
      d.smart_status = h.status;
      d.temperature = h.temperature;
    } else {
      d.disk_type = UNKNOWN;
      d.disk_model = UNKNOWN;
      d.smart_status = smart::UNKNOWN;
    }
    out.push_back(std::move(d));
  }
  return out;
}

std::vector<MacAddressInfo> network_adapters(const Sources& s,
                                             const os_network::InterfaceList& interfaces) {
  static const std::vector<std::string_view> EXCLUDED = {
      "hyper-v", "vethernet", "vmware", "vmnet",     "virtualbox", "vboxnet", "docker",  "br-",
      "veth",    "wsl",       "vpn",    "tunnel",    "tun",        "tap",     "virtual", "loopback",
      "lo0",     "bridge",    "virbr",  "parallels", "qemu",       "kvm"};
  std::vector<MacAddressInfo> out;
  std::error_code ec;
  std::vector<fs::path> ifaces;
  for (fs::directory_iterator it(s.path("/sys/class/net"), ec), end; !ec && it != end;
       it.increment(ec))
    ifaces.push_back(it->path());
  std::sort(ifaces.begin(), ifaces.end());
  for (const auto& dir : ifaces) {
    // Only adapters backed by a device: virtual links (bridges, veth, tunnels) have none.
    if (!fs::exists(dir / "device", ec)) continue;
    auto name = dir.filename().string();
    auto lower = util::text::to_lower_ascii(name);
    bool excluded = false;
    for (auto x : EXCLUDED) excluded = excluded || lower.find(x) != std::string::npos;
    if (excluded) continue;
    auto mac = read_value(dir / "address");
    if (!mac || *mac == "00:00:00:00:00:00") continue;
    out.push_back({lines::utf8_lossy(name), util::text::to_lower_ascii(*mac)});
  }
  // Same rule as elsewhere: with no physical adapter, the first hardware address stands in.
  if (out.empty()) {
    if (auto mac = interfaces.first_hardware_address()) out.push_back({"Default", *mac});
  }
  return out;
}

std::vector<MacAddressInfo> network_adapters(const Sources& s) {
  const os_network::InterfaceList interfaces;
  return network_adapters(s, interfaces);
}

std::string internal_ip(const Sources& s, const os_network::InterfaceList& interfaces) {
  if (auto iface =
          default_route_interface(util::read_file(s.path("/proc/net/route")).value_or(""))) {
    if (auto ip = interfaces.ipv4_of(*iface)) return *ip;
  }
  return interfaces.first_ipv4_address().value_or(UNKNOWN);
}

SystemInfo collect_system_info(bool with_external_ip, const Sources& s) {
  detail::Concurrent<std::vector<DiskInfo>> disk_list([&s] { return disks(s); });
  detail::Concurrent<std::string> external_ip(
      [with_external_ip] { return with_external_ip ? lookup_external_ip() : std::string(); });

  SystemInfo info;
  auto brands = processor_brands(s);
  info.cpu_model = cpu_model_of(brands, s);
  info.cpu_cores = static_cast<int32_t>(brands.size());
  if (info.cpu_cores == 0)
    info.cpu_cores = static_cast<int32_t>(std::max(0L, ::sysconf(_SC_NPROCESSORS_ONLN)));
  info.cpu_id = cpu_id(s);
  info.system_type = system_type_for_machine(running_machine());
  info.hostname = host_name();
  const os_network::InterfaceList interfaces;
  info.network_interfaces = network_adapters(s, interfaces);
  info.internal_ip = internal_ip(s, interfaces);
  info.motherboard_vendor = board_vendor(s);
  info.motherboard_model = board_model(s);
  info.motherboard_serial = device_serial(s);
  info.os = os_name(s);
  info.graphics_card = graphics_adapters(s);
  info.memory_total_gb = static_cast<double>(total_memory_bytes(s)) / GIB;
  auto table = util::read_file(s.path("/sys/firmware/dmi/tables/DMI"));
  if (table) {
    auto devices = parse_smbios_memory(*table);
    if (!devices.empty()) {
      info.memory_total_slots = static_cast<int32_t>(devices.size());
      info.memory_used_slots = static_cast<int32_t>(
          std::count_if(devices.begin(), devices.end(), [](auto& d) { return d.size_mib > 0; }));
    }
  }
  info.disks = disk_list.get();
  info.external_ip = external_ip.get();
  return info;
}

std::vector<MemoryModuleInfo> memory_modules(const Sources& s) {
  std::vector<MemoryModuleInfo> out;
  if (auto table = util::read_file(s.path("/sys/firmware/dmi/tables/DMI"))) {
    for (const auto& d : parse_smbios_memory(*table)) {
      if (d.size_mib == 0) continue;
      MemoryModuleInfo m;
      m.slot = d.locator;
      m.size = d.size_mib % 1024 == 0 ? std::to_string(d.size_mib / 1024) + " GB"
                                      : std::to_string(d.size_mib) + " MB";
      m.memory_type = d.memory_type;
      m.speed = d.speed_mts > 0 ? std::to_string(d.speed_mts) + " MT/s" : "";
      m.manufacturer = d.manufacturer;
      m.part_number = d.part_number;
      m.serial_number = d.serial_number;
      out.push_back(std::move(m));
    }
  }
  if (out.empty()) {
    // The firmware tables are root-only: the whole memory as one entry, its kind unknown.
    MemoryModuleInfo m;
    m.slot = "System";
    m.size = gib_text(total_memory_bytes(s));
    m.memory_type = UNKNOWN;
    out.push_back(std::move(m));
  }
  return out;
}

SystemInfo NativeCollector::collect(bool with_external_ip) const {
  return collect_system_info(with_external_ip, sources_);
}

std::vector<MemoryModuleInfo> NativeCollector::memory_modules() const {
  return native_linux::memory_modules(sources_);
}

DeviceIds NativeCollector::identity() const {
  return DeviceIds{device_serial(sources_), cpu_id(sources_)};
}

std::vector<DiskInfo> NativeCollector::disks() const {
  return native_linux::disks(sources_, run_);
}

std::vector<SoftwareInfo> NativeCollector::installed_software() const {
  return native_linux::installed_software(sources_, run_);
}

}  // namespace inventory::native_linux

namespace inventory {

std::unique_ptr<Collector> make_native_collector() {
  return std::make_unique<native_linux::NativeCollector>();
}

}  // namespace inventory
