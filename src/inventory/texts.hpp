#pragma once
// The inventory's own placeholder and health texts, as the dashboard and the service expect them.
#include <string>

namespace inventory::texts {

// A value the system did not give (what the service shows for it).
inline const std::string UNKNOWN = "Unknown";
inline constexpr const char* SMART_NORMAL = "正常";
inline constexpr const char* SMART_NOT_SUPPORTED = "不支援";
inline constexpr const char* UNKNOWN_ZH = "未知";

}  // namespace inventory::texts
