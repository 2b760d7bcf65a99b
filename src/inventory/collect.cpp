// Whole collections and the process-wide snapshots.
#include "inventory/concurrent.hpp"
#include "inventory/linux/collect_linux.hpp"
#include "inventory/platform_choice.hpp"
#include "inventory/system_info.hpp"

namespace inventory {

DisplayInfoCache DISPLAY_INFO_CACHE;
DisplayMemCache DISPLAY_MEM_CACHE;

SystemInfo SystemInfo::collect() {
  if (inventory_platform() == "linux") return native_linux::collect_system_info(true);
  return collect_from(*make_native_probe(), true);
}

SystemInfo SystemInfo::collect_fast_cached() {
  return DISPLAY_INFO_CACHE.get();
}

SystemInfo SystemInfo::collect_from(const Probe& probe, bool with_external_ip) {
  // A sign-in waits for this: the slow sources (system_profiler, diskutil, the web lookup) run
  // side by side, and a tool run asked for twice (ioreg, diskutil info disk0) starts once.
  SharedRuns runs;
  detail::Concurrent<std::string> cpu_id([&] { return get_cpu_id(runs); });
  detail::Concurrent<std::string> graphics([&] { return get_graphics_card(runs); });
  detail::Concurrent<std::vector<DiskInfo>> disks([&] { return get_disks(probe.volumes(), runs); });
  detail::Concurrent<std::vector<MacAddressInfo>> macs([&] { return get_all_mac_addresses(runs); });
  detail::Concurrent<std::string> internal_ip([&] { return get_internal_ip(runs); });
  detail::Concurrent<std::string> external_ip(
      [with_external_ip] { return with_external_ip ? get_external_ip() : std::string(); });
  detail::Concurrent<std::string> model([&] { return get_motherboard_model(runs); });
  detail::Concurrent<std::string> serial([&] { return get_motherboard_id(runs); });
  detail::Concurrent<std::string> system_type([&] { return get_system_type(runs); });

  SystemInfo info;
  auto brands = probe.cpu_brands();
  info.cpu_model = brands.empty() ? "Unknown" : brands.front();
  info.cpu_cores = static_cast<int32_t>(brands.size());
  info.system_type = system_type.get();
  info.hostname = get_hostname();
  info.motherboard_vendor = "Apple Inc.";
  info.os = get_os(probe);
  info.memory_total_gb = static_cast<double>(probe.total_memory_bytes()) / 1024.0 / 1024.0 / 1024.0;

  info.cpu_id = cpu_id.get();
  info.network_interfaces = macs.get();
  info.internal_ip = internal_ip.get();
  info.motherboard_model = model.get();
  info.motherboard_serial = serial.get();
  info.graphics_card = graphics.get();
  info.disks = disks.get();
  info.external_ip = external_ip.get();
  return info;
}

const SystemInfo& DisplayInfoCache::get() {
  std::call_once(once_, [this] {
    value_.store(new SystemInfo(inventory_platform() == "linux"
                                    ? native_linux::collect_system_info(false)
                                    : SystemInfo::collect_from(*make_native_probe(), false)),
                 std::memory_order_release);
  });
  return *value_.load(std::memory_order_acquire);
}

const std::vector<MemoryModuleInfo>& DisplayMemCache::get() {
  std::call_once(once_, [this] {
    value_.store(inventory_platform() == "linux"
                     ? new std::vector<MemoryModuleInfo>(native_linux::memory_modules())
                     : new std::vector<MemoryModuleInfo>{SystemInfo::collect_memory_module(
                           *make_native_probe())},
                 std::memory_order_release);
  });
  return *value_.load(std::memory_order_acquire);
}

}  // namespace inventory
