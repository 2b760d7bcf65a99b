#pragma once
// The hardware and operating-system inventory of the local computer, as one platform's collector
// gathers it (inventory/collector.hpp). A value the system does not give holds its placeholder.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
};

}  // namespace inventory
