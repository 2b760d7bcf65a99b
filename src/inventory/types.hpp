#pragma once
// The inventory records: the computer's hardware and operating system, its disks, its network
// adapters and the unified-memory entry shown on the dashboard.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace inventory {

struct MacAddressInfo {
  std::string name;  // hardware port name, or "Default" for the fallback entry
  std::string mac;

  bool operator==(const MacAddressInfo&) const = default;
};

struct DiskInfo {
  std::string disk_name;
  std::string disk_model;
  std::string mount_point;
  std::string file_system;
  std::string smart_status;
  std::string disk_type;  // "USB", "SSD", "HDD" or "Unknown"
  double total_gb = 0;
  double available_gb = 0;
  std::optional<uint16_t> temperature;  // never known on macOS

  bool operator==(const DiskInfo&) const = default;
};

// Health texts that are not a disk problem; any other text (also empty and "Unknown") is.
bool is_disk_problem(const std::string& smart_status);

struct MemoryModuleInfo {
  std::string slot;
  std::string size;
  std::string memory_type;
  std::string speed;
  std::string manufacturer;
  std::string part_number;
  std::string serial_number;

  bool operator==(const MemoryModuleInfo&) const = default;
};

}  // namespace inventory
