#pragma once
// The hardware and operating-system inventory of the local computer. Collection is blocking (it
// runs tools and, for `collect`, web requests): call it on the blocking pool, never on the
// app runtime's thread. Nothing here fails; a missing value becomes its documented placeholder.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "inventory/command_runner.hpp"
#include "inventory/probe.hpp"
#include "inventory/types.hpp"

namespace inventory {

struct SystemInfo {
  std::string cpu_model;
  int32_t cpu_cores = 0;
  std::string cpu_id;
  std::string system_type;
  std::string hostname;
  std::vector<MacAddressInfo> network_interfaces;
  std::string internal_ip;
  std::string external_ip;
  std::string motherboard_vendor;
  std::string motherboard_model;
  std::string motherboard_serial;
  std::string os;
  std::string graphics_card;
  std::vector<DiskInfo> disks;
  std::optional<int32_t> memory_total_slots;
  std::optional<int32_t> memory_used_slots;
  double memory_total_gb = 0;

  bool operator==(const SystemInfo&) const = default;

  // A fresh, complete collection including the external IP lookup.
  static SystemInfo collect();
  // A copy of DISPLAY_INFO_CACHE, filled on the first call (without the external IP lookup).
  static SystemInfo collect_fast_cached();
  // The collection steps with the probe given; independent sources run concurrently on the
  // blocking pool and identical tool runs are shared within the collection.
  static SystemInfo collect_from(const Probe& probe, bool with_external_ip);

  // Starts `program` directly (no shell, PATH searched) and returns its standard output; none
  // when it cannot start, exits non-zero, is killed by a signal, prints invalid UTF-8, or passes
  // its deadline or output cap (`run_limits_for`; then it is killed with its process group).
  static CommandOutput run_command(const std::string& program,
                                   const std::vector<std::string>& args);
  static CommandOutput run_command(const std::string& program, const std::vector<std::string>& args,
                                   const RunLimits& limits);

  static std::string get_cpu_id(CommandRunner& run = CommandRunner::direct());
  static std::string get_hostname();
  static std::string get_motherboard_model(CommandRunner& run = CommandRunner::direct());
  static std::string get_motherboard_id(CommandRunner& run = CommandRunner::direct());
  // "ARM64-based PC" or "x64-based PC" by the machine's architecture (display only).
  static std::string get_system_type(CommandRunner& run = CommandRunner::direct());
  static std::string get_os();
  static std::string get_os(const Probe& probe);
  static std::string get_graphics_card(CommandRunner& run = CommandRunner::direct());

  static std::vector<DiskInfo> get_disks();
  static std::vector<DiskInfo> get_disks(const std::vector<Volume>& volumes, CommandRunner& run);
  static std::optional<std::string> get_physical_disk_id(
      const std::string& path, CommandRunner& run = CommandRunner::direct());

  static std::vector<MacAddressInfo> get_all_mac_addresses(
      CommandRunner& run = CommandRunner::direct());
  static std::string get_internal_ip(CommandRunner& run = CommandRunner::direct());
  // Asks each service in turn (3 s each, IPv4); the first plain-text answer holding a full stop
  // wins. Empty when none gives one.
  static std::string get_external_ip();
  static std::string get_external_ip(const std::vector<std::string>& urls);

  // The one unified-memory entry of DISPLAY_MEM_CACHE.
  static MemoryModuleInfo collect_memory_module(const Probe& probe,
                                                CommandRunner& run = CommandRunner::direct());
};

// Process-wide snapshots, each filled once on first use (concurrent first callers wait for the
// one fill) and never refreshed.
class DisplayInfoCache {
 public:
  constexpr DisplayInfoCache() = default;
  const SystemInfo& get();

 private:
  std::once_flag once_;
  std::atomic<const SystemInfo*> value_{nullptr};
};

class DisplayMemCache {
 public:
  constexpr DisplayMemCache() = default;
  const std::vector<MemoryModuleInfo>& get();

 private:
  std::once_flag once_;
  std::atomic<const std::vector<MemoryModuleInfo>*> value_{nullptr};
};

extern DisplayInfoCache DISPLAY_INFO_CACHE;
extern DisplayMemCache DISPLAY_MEM_CACHE;

}  // namespace inventory
