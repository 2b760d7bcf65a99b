#pragma once
// The dashboard's content, built from plain data: header, information cards, and the adapter,
// memory-module and disk tables.
#include <string>
#include <vector>

#include "inventory/system_info.hpp"
#include "ui/node.hpp"

namespace views::dashboard {

// Element ids, for tests and the page's own styling.
inline constexpr const char* MAC_TABLE_ID = "mac-table";
inline constexpr const char* MEMORY_SECTION_ID = "memory-section";
inline constexpr const char* DISK_TABLE_ID = "disk-table";

ui::Node dashboard_header(bool loading);
ui::Node info_cards(const inventory::SystemInfo& info, const std::string& external_ip);
ui::Node mac_section(const std::vector<inventory::MacAddressInfo>& adapters);
ui::Node memory_section(const std::vector<inventory::MemoryModuleInfo>& modules, bool loading);
ui::Node disk_section(const std::vector<inventory::DiskInfo>& disks);

// Everything inside the frame's main area: `loading` while the inventory is on its way,
// `ip_loading` while the external address is.
ui::Node dashboard_content(const inventory::SystemInfo& info,
                           const std::vector<inventory::MemoryModuleInfo>& modules,
                           const std::string& external_ip, bool loading, bool ip_loading);

}  // namespace views::dashboard
