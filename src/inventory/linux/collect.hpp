#pragma once
// The inventory of a Linux computer from the system's own sources: /proc, /sys, /etc/os-release,
// the dpkg database and, where installed, smartctl, rpm, flatpak and snap. It works as an ordinary
// user: sources only root may read (the board serial, the firmware tables, SMART) are used when
// readable and left at their placeholders otherwise. No macOS tool is ever started.
#include <filesystem>
#include <string>
#include <vector>

#include "inventory/collector.hpp"
#include "inventory/command_runner.hpp"
#include "inventory/linux/parsers.hpp"
#include "inventory/os_network.hpp"
#include "inventory/software_info.hpp"
#include "inventory/system_info.hpp"

namespace inventory::native_linux {

// Where the system's files are read from: "/" normally; tests point it at a recorded tree.
// Mount points found in mountinfo are measured where they are, not below the root.
struct Sources {
  std::filesystem::path root = "/";
  std::filesystem::path path(std::string_view absolute) const;
};

SystemInfo collect_system_info(bool with_external_ip, const Sources& sources = {});
// The memory modules of the firmware tables; when they cannot be read, one entry for the whole
// memory.
std::vector<MemoryModuleInfo> memory_modules(const Sources& sources = {});

std::string cpu_model(const Sources& sources);
std::string os_name(const Sources& sources);
// The firmware's product UUID when readable, else the machine id; "Unknown" without either.
std::string cpu_id(const Sources& sources);
// The board serial when readable and real, else the machine id; "Unknown" without either.
std::string device_serial(const Sources& sources);
std::string board_vendor(const Sources& sources);
std::string board_model(const Sources& sources);
// The display-class PCI devices, named from the PCI id database when installed.
std::string graphics_adapters(const Sources& sources);
// The mounted local volumes (mountinfo's local block devices, see `is_local_volume`), one per
// device, each a folder with a size. The one reading of the mount table.
struct MountedVolume {
  MountEntry mount;
  uint64_t total_bytes = 0;
  uint64_t available_bytes = 0;
};
std::vector<MountedVolume> mounted_volumes(const Sources& sources);
std::vector<DiskInfo> disks(const Sources& sources, CommandRunner& run = CommandRunner::direct());
// Both from the collection's one reading of the interface list.
std::vector<MacAddressInfo> network_adapters(const Sources& sources,
                                             const os_network::InterfaceList& interfaces);
std::string internal_ip(const Sources& sources, const os_network::InterfaceList& interfaces);
// The same with a reading of their own.
std::vector<MacAddressInfo> network_adapters(const Sources& sources);

// Debian packages from the dpkg database under `admin_dir` (normally /var/lib/dpkg), then RPM,
// Flatpak and Snap applications where those tools are installed.
std::vector<SoftwareInfo> installed_software(const Sources& sources = {},
                                             CommandRunner& run = CommandRunner::direct());
std::vector<SoftwareInfo> debian_packages(const std::filesystem::path& admin_dir);

// The collector of a Linux computer over the functions above. Its device id is `device_serial`,
// its cpu_id `cpu_id`, both read alone without a full collection.
class NativeCollector final : public Collector {
 public:
  explicit NativeCollector(Sources sources = {}, CommandRunner& run = CommandRunner::direct())
      : sources_(std::move(sources)), run_(run) {}

  std::string platform() const override { return "linux"; }
  SystemInfo collect(bool with_external_ip) const override;
  std::vector<MemoryModuleInfo> memory_modules() const override;
  DeviceIds identity() const override;
  std::vector<DiskInfo> disks() const override;
  std::vector<SoftwareInfo> installed_software() const override;

 private:
  Sources sources_;
  CommandRunner& run_;
};

}  // namespace inventory::native_linux
