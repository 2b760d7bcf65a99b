#pragma once
// Expected disk records of the inventory tests, compared in mount-point order (the collector
// gives no order).
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "inventory/system_info.hpp"

namespace inventory_test {

inline constexpr std::uint64_t GIB = 1024ull * 1024 * 1024;

inline inventory::DiskInfo disk(std::string name, std::string model, std::string mount,
                                std::string fs, std::string smart, std::string type,
                                std::uint64_t total, std::uint64_t avail) {
  inventory::DiskInfo d;
  d.disk_name = std::move(name);
  d.disk_model = std::move(model);
  d.mount_point = std::move(mount);
  d.file_system = std::move(fs);
  d.smart_status = std::move(smart);
  d.disk_type = std::move(type);
  d.total_gb = static_cast<double>(total) / GIB;
  d.available_gb = static_cast<double>(avail) / GIB;
  return d;
}

inline std::vector<inventory::DiskInfo> by_mount(std::vector<inventory::DiskInfo> v) {
  std::sort(v.begin(), v.end(),
            [](const auto& a, const auto& b) { return a.mount_point < b.mount_point; });
  return v;
}

}  // namespace inventory_test
