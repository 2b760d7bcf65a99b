#pragma once
// The inventory of a Mac from its command-line tools (sysctl, ioreg, system_profiler, diskutil,
// networksetup, route, ipconfig, defaults). It only starts tools, so it builds and runs on every
// system; tests run it against recorded tool outputs. Each function answers a value or its
// documented placeholder, never an error.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/collector.hpp"
#include "inventory/command_runner.hpp"
#include "inventory/probe.hpp"

namespace inventory::mac_tools {

// The processor signature; on Apple silicon (no signature control) the platform UUID.
std::string cpu_id(CommandRunner& run = CommandRunner::direct());
// The machine's serial number (IOPlatformSerialNumber): the device identifier.
std::string motherboard_id(CommandRunner& run = CommandRunner::direct());
std::string motherboard_model(CommandRunner& run = CommandRunner::direct());
// "ARM64-based PC" or "x64-based PC" by the machine's architecture (display only).
std::string system_type(CommandRunner& run = CommandRunner::direct());
// The probe's "name version".
std::string os(const Probe& probe);
std::string graphics_card(CommandRunner& run = CommandRunner::direct());

// The volumes worth listing, each with its physical disk's health, type and model.
std::vector<DiskInfo> disks(const std::vector<Volume>& volumes, CommandRunner& run);
// The whole disk ("disk0") a path's volume lives on; none when diskutil cannot name it.
std::optional<std::string> physical_disk_id(const std::string& path,
                                            CommandRunner& run = CommandRunner::direct());

std::vector<MacAddressInfo> mac_addresses(CommandRunner& run = CommandRunner::direct());
std::string internal_ip(CommandRunner& run = CommandRunner::direct());

// The one unified-memory entry.
MemoryModuleInfo memory_module(const Probe& probe, CommandRunner& run = CommandRunner::direct());

// A whole collection with the probe given; independent sources run concurrently on the blocking
// pool and identical tool runs are shared within the collection.
SystemInfo collect_from(const Probe& probe, bool with_external_ip);

inline const std::filesystem::path DEFAULT_APPLICATIONS_DIR = "/Applications";
// The applications folder first (versions from each bundle's Info.plist), then the system report
// for what the folder does not hold.
std::vector<SoftwareInfo> installed_applications(const std::filesystem::path& applications_dir);
// CFBundleShortVersionString of a bundle's Info.plist, trimmed (possibly empty); none when the
// key cannot be read.
std::optional<std::string> extract_version_from_plist(const std::filesystem::path& plist);
// The applications of a `system_profiler SPApplicationsDataType -json` report; empty when the
// text is not such a report.
std::vector<SoftwareInfo> applications_from_system_report(std::string_view text);

class ToolCollector final : public Collector {
 public:
  explicit ToolCollector(std::unique_ptr<Probe> probe,
                         std::filesystem::path applications_dir = DEFAULT_APPLICATIONS_DIR)
      : probe_(std::move(probe)), applications_dir_(std::move(applications_dir)) {}

  std::string platform() const override { return "macos"; }
  SystemInfo collect(bool with_external_ip) const override;
  std::vector<MemoryModuleInfo> memory_modules() const override;
  // The serial number and the cpu_id, from one ioreg run.
  DeviceIds identity() const override;
  std::vector<DiskInfo> disks() const override;
  std::vector<SoftwareInfo> installed_software() const override;

 private:
  std::unique_ptr<Probe> probe_;
  std::filesystem::path applications_dir_;
};

std::unique_ptr<Collector> make_tool_collector(std::unique_ptr<Probe> probe);

}  // namespace inventory::mac_tools
