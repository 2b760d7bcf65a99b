// Whole collections and the tool collector.
#include "inventory/mac_tools/tool_collector.hpp"
#include "inventory/concurrent.hpp"
#include "inventory/external_ip.hpp"
#include "inventory/hostname.hpp"

namespace inventory::mac_tools {

SystemInfo collect_from(const Probe& probe, bool with_external_ip) {
  // A sign-in waits for this: the slow sources (system_profiler, diskutil, the web lookup) run
  // side by side, and a tool run asked for twice (ioreg, diskutil info disk0) starts once.
  // The longest go first (system_profiler, then the diskutil chain), so that they never wait
  // behind the quick ones for a thread or a process start.
  SharedRuns runs;
  detail::Concurrent<std::string> graphics([&] { return graphics_card(runs); });
  detail::Concurrent<std::vector<DiskInfo>> volumes([&] { return disks(probe.volumes(), runs); });
  detail::Concurrent<std::string> processor([&] { return cpu_id(runs); });
  detail::Concurrent<std::vector<MacAddressInfo>> macs([&] { return mac_addresses(runs); });
  detail::Concurrent<std::string> local_ip([&] { return internal_ip(runs); });
  detail::Concurrent<std::string> public_ip(
      [with_external_ip] { return with_external_ip ? lookup_external_ip() : std::string(); });
  detail::Concurrent<std::string> model([&] { return motherboard_model(runs); });
  detail::Concurrent<std::string> serial([&] { return motherboard_id(runs); });
  detail::Concurrent<std::string> architecture([&] { return system_type(runs); });

  SystemInfo info;
  auto brands = probe.cpu_brands();
  info.cpu_model = brands.empty() ? "Unknown" : brands.front();
  info.cpu_cores = static_cast<int32_t>(brands.size());
  info.system_type = architecture.get();
  info.hostname = host_name();
  info.motherboard_vendor = "Apple Inc.";
  info.os = os(probe);
  info.memory_total_gb = static_cast<double>(probe.total_memory_bytes()) / 1024.0 / 1024.0 / 1024.0;

  info.cpu_id = processor.get();
  info.network_interfaces = macs.get();
  info.internal_ip = local_ip.get();
  info.motherboard_model = model.get();
  info.motherboard_serial = serial.get();
  info.graphics_card = graphics.get();
  info.disks = volumes.get();
  info.external_ip = public_ip.get();
  return info;
}

SystemInfo ToolCollector::collect(bool with_external_ip) const {
  return collect_from(*probe_, with_external_ip);
}

std::vector<MemoryModuleInfo> ToolCollector::memory_modules() const {
  return {memory_module(*probe_)};
}

DeviceIds ToolCollector::identity() const {
  SharedRuns runs;
  return DeviceIds{motherboard_id(runs), cpu_id(runs)};
}

std::vector<DiskInfo> ToolCollector::disks() const {
  SharedRuns runs;
  return mac_tools::disks(probe_->volumes(), runs);
}

std::vector<SoftwareInfo> ToolCollector::installed_software() const {
  return installed_applications(applications_dir_);
}

std::unique_ptr<Collector> make_tool_collector(std::unique_ptr<Probe> probe) {
  return std::make_unique<ToolCollector>(std::move(probe));
}

}  // namespace inventory::mac_tools
