/*
 * Fixed Traditional Chinese display strings as compile-time constants, with no logic; being
 * inline, they can be included from several sources without duplicate definitions.
 */
#pragma once
// Texts of the toolbox page and its catalogue.
namespace views::toolbox::texts {

inline constexpr const char* SUBTITLE = "提供常用的系統修復與設定工具，協助解決常見問題";

inline constexpr const char* WINDOWS_SECTION_TITLE = "Windows 工具";
inline constexpr const char* WINDOWS_SECTION_ICON = "🪟";
inline constexpr const char* WINDOWS_SECTION_DESCRIPTION = "Windows 系統專用修復工具";
inline constexpr const char* FIX_SMB_NAME = "修復 WIN10/WIN11 網路芳鄰";
inline constexpr const char* FIX_SMB_DESCRIPTION = "修復 Windows 24H2 SMB 與列印安全性設定問題";
inline constexpr const char* FIX_SMB_ICON = "🌐";

inline constexpr const char* UNSUPPORTED_BADGE = "不支援當前系統";
inline constexpr const char* UNSUPPORTED_RESULT = "此工具不支援當前作業系統";
inline constexpr const char* RUNNING = "執行中...";
// Ends with a colon and a space, so an error text can be appended to it as it is.
inline constexpr const char* FAILED_PREFIX = "執行失敗: ";
inline constexpr const char* SUCCESS_MARK = "成功";
inline constexpr const char* SUCCESS_EMOJI = "✅";

// The tool runner's failures.
inline constexpr const char* UNSUPPORTED_PLATFORM = "不支援的平台";
inline constexpr const char* UNKNOWN_TOOL = "未知的工具";

}  // namespace views::toolbox::texts
