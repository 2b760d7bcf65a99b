#pragma once
// The texts the notification centre shows.
namespace views::notifications::texts {

inline constexpr const char* SUBTITLE = "查看系統通知和重要訊息";
inline constexpr const char* SHOW_UNREAD_ONLY = "只顯示未讀";
inline constexpr const char* SHOW_ALL = "顯示全部";
inline constexpr const char* MARK_ALL_READ = "全部標為已讀";
inline constexpr const char* UNREAD_PREFIX = "您有 ";
inline constexpr const char* UNREAD_SUFFIX = " 條未讀通知";
inline constexpr const char* LOAD_FAILED_PREFIX = "載入通知失敗: ";
inline constexpr const char* LOADING = "正在載入通知...";
inline constexpr const char* EMPTY_ICON = "📭";
inline constexpr const char* EMPTY_TITLE = "目前沒有通知";
inline constexpr const char* EMPTY_TEXT = "當有新的系統訊息或公告時，會顯示在這裡";
inline constexpr const char* NEW_BADGE = "New";
inline constexpr const char* MARK_READ = "標為已讀";
inline constexpr const char* DELETE = "刪除";
inline constexpr const char* ICON_ALERT = "⚠️";
inline constexpr const char* ICON_ANNOUNCEMENT = "📢";
inline constexpr const char* ICON_SYSTEM = "⚙️";
inline constexpr const char* ICON_OTHER = "ℹ️";
inline constexpr const char* TYPE_ALERT = "alert";
inline constexpr const char* TYPE_ANNOUNCEMENT = "announcement";
inline constexpr const char* TYPE_SYSTEM = "system";

}  // namespace views::notifications::texts
