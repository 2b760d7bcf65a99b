#pragma once
// The texts the software list page shows.
namespace views::software_list::texts {

inline constexpr const char* OS_PREFIX = "作業系統: ";
inline constexpr const char* COLLECTED_AT_PREFIX = " · 收集時間: ";
inline constexpr const char* TOTAL_PREFIX = " · 共 ";
inline constexpr const char* SOFTWARE_SUFFIX = " 個軟體";
inline constexpr const char* SUBTITLE = "檢視本機安裝的軟體資訊";
inline constexpr const char* COLLECTING = "收集中...";
inline constexpr const char* RECOLLECT = "重新收集";
inline constexpr const char* SEARCH_PLACEHOLDER = "搜尋軟體名稱、版本或發行商...";
inline constexpr const char* LOADING = "正在載入軟體清單...";
inline constexpr const char* WARNING_ICON = "⚠️";
inline constexpr const char* LOAD_FAILED = "載入失敗";
inline constexpr const char* BOX_ICON = "📦";
inline constexpr const char* NOT_COLLECTED = "尚未收集軟體清單";
inline constexpr const char* NO_SOFTWARE_DATA = "尚無軟體資料";
inline constexpr const char* COLUMN_NAME = "軟體名稱";
inline constexpr const char* COLUMN_VERSION = "版本";
inline constexpr const char* COLUMN_PUBLISHER = "發行商";
inline constexpr const char* COLUMN_INSTALL_DATE = "安裝日期";
inline constexpr const char* MISSING = "-";
inline constexpr const char* SHOWING_PREFIX = "顯示 ";
inline constexpr const char* SHOWING_SEPARATOR = " / ";
inline constexpr const char* CACHE_ERROR_PREFIX = "尚未收集軟體清單，管理員可透過後台觸發收集。(";
inline constexpr const char* CACHE_ERROR_SUFFIX = ")";
inline constexpr const char* COLLECT_FAILED_PREFIX = "收集失敗: ";
inline constexpr const char* RUN_FAILED_PREFIX = "執行失敗: ";

}  // namespace views::software_list::texts
