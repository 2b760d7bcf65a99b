#pragma once
// The inventory's own placeholder and health texts, as the dashboard and the service expect them.
namespace inventory::texts {

inline constexpr const char* SMART_NORMAL = "正常";
inline constexpr const char* SMART_NOT_SUPPORTED = "不支援";
inline constexpr const char* UNKNOWN_ZH = "未知";

}  // namespace inventory::texts
