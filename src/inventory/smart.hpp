#pragma once
// The SMART health vocabulary: every status text a disk record carries, from the collectors that
// write it to the dashboard that colours it and the check that reports a failing disk.
namespace inventory::smart {

// Written by the collectors.
inline constexpr const char* NORMAL = "正常";
inline constexpr const char* NOT_SUPPORTED = "不支援";
inline constexpr const char* UNKNOWN = "未知";
// smartctl's overall self-assessment did not pass.
inline constexpr const char* FAILING = "Failing";

// The tools' own words for a healthy or unassessable disk, kept when they come through as they are.
inline constexpr const char* TOOL_OK = "OK";
inline constexpr const char* TOOL_VERIFIED = "Verified";
inline constexpr const char* TOOL_NOT_SUPPORTED = "Not Supported";

// Further statuses the dashboard colours: amber, or red and pulsing.
inline constexpr const char* CAUTION = "注意";
inline constexpr const char* FAILED = "故障";
inline constexpr const char* ABNORMAL = "異常";
inline constexpr const char* PREDICTED_FAILURE = "預測故障";

}  // namespace inventory::smart
