#pragma once
// One platform's inventory collector: the hardware and operating system of this computer, its
// memory modules, its identity, its disks and its installed software. Every member blocks (tools,
// files, for a full collection web requests): callers run it on the blocking pool, never on the
// app runtime's thread. Members may be called from several threads at once. Nothing fails: a
// value the system does not give becomes its placeholder ("Unknown", empty text).
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inventory/software_info.hpp"
#include "inventory/system_info.hpp"
#include "inventory/types.hpp"

namespace inventory {

// What identifies this computer to the service, without a full collection.
struct DeviceIds {
  // The board or device identifier sign-in sends ("Unknown" when there is none).
  std::string device_id;
  // The processor identifier every report carries; always the `cpu_id` of `collect`.
  std::string cpu_id;

  bool operator==(const DeviceIds&) const = default;
};

class Collector {
 public:
  virtual ~Collector() = default;

  // The platform collected for: "macos" or "linux" (the software list's `os_type`).
  virtual std::string platform() const = 0;
  // A fresh, complete collection; the external IP lookup only when asked for (otherwise empty).
  virtual SystemInfo collect(bool with_external_ip) const = 0;
  // The memory modules shown on the dashboard.
  virtual std::vector<MemoryModuleInfo> memory_modules() const = 0;
  virtual DeviceIds identity() const = 0;
  // The mounted volumes with their health (the `disks` of `collect`).
  virtual std::vector<DiskInfo> disks() const = 0;
  // The installed applications or packages, in the platform's order.
  virtual std::vector<SoftwareInfo> installed_software() const = 0;
};

// The collector for `platform` (inventory/platform_choice.hpp): the tool-based macOS collector
// for "macos" on any system, this system's own collector otherwise.
std::unique_ptr<Collector> make_collector(std::string_view platform);
// This system's own collector (one definition per system, in linux/ and macos/).
std::unique_ptr<Collector> make_native_collector();

// The once-per-process inventory the pages show: the first call of each member collects (the
// record without the external IP lookup), concurrent first callers wait for that one fill, and
// later calls return the same values. Owned by whoever builds the services.
class Snapshot {
 public:
  // `collector` must outlive the snapshot.
  explicit Snapshot(const Collector& collector) : collector_(collector) {}
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

  const SystemInfo& info();
  const std::vector<MemoryModuleInfo>& memory_modules();

 private:
  const Collector& collector_;
  std::once_flag info_once_;
  std::once_flag modules_once_;
  std::optional<SystemInfo> info_;
  std::optional<std::vector<MemoryModuleInfo>> modules_;
};

}  // namespace inventory
