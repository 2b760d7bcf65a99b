/*
 * Fixed Traditional Chinese strings for the update page, used both by its markup and by the code
 * that reports failures; those named as prefix or suffix are joined directly to a version, size or
 * error text, so they carry their own spacing.
 */
#pragma once
// Texts of the update page.
namespace views::update::texts {

inline constexpr const char* SUBTITLE = "檢查並安裝最新版本的客戶端工具";
inline constexpr const char* LOGO_ALT = "Korvane資訊 Logo";
inline constexpr const char* PRODUCT_TITLE = "Korvane資訊客戶端";
inline constexpr const char* CURRENT_VERSION_PREFIX = "目前版本 ";
inline constexpr const char* UP_TO_DATE_CHIP = "✓ 已是最新";
inline constexpr const char* WARNING = "⚠️";

inline constexpr const char* IDLE_ICON = "🔍";
inline constexpr const char* IDLE = "尚未檢查";
inline constexpr const char* CHECKING_STATUS = "正在檢查更新...";
inline constexpr const char* UP_TO_DATE_ICON = "✅";
inline constexpr const char* UP_TO_DATE = "您的軟體已是最新版本";
inline constexpr const char* NEW_ICON = "🆕";
inline constexpr const char* AVAILABLE = "發現新版本";
inline constexpr const char* DOWNLOADING_STATUS = "正在下載更新...";
inline constexpr const char* DOWNLOADED_STATUS = "下載完成，準備安裝";
inline constexpr const char* INSTALLING_STATUS = "正在安裝更新...";
inline constexpr const char* ERROR_ICON = "❌";
inline constexpr const char* ERROR_STATUS = "檢查更新失敗";

inline constexpr const char* OFFER_PREFIX = "發現新版本 ";
inline constexpr const char* FILE_SIZE_PREFIX = "檔案大小: ";
inline constexpr const char* MANDATORY_PILL = "強制更新";
// Shown through the page's message box, so it appears beside the WARNING sign although nothing has
// failed.
inline constexpr const char* MANDATORY_MESSAGE = "此版本為強制更新，請立即更新以繼續使用";

inline constexpr const char* PROGRESS_LABEL = "下載進度";
inline constexpr const char* DOWNLOADED_ICON = "✨";
// Shared by the downloaded notice and the notes heading. Both suffixes begin with a space, so
// version 1.2.0 gives "版本 1.2.0 更新內容".
inline constexpr const char* VERSION_PREFIX = "版本 ";
inline constexpr const char* DOWNLOADED_SUFFIX =
    " 已下載完成，點擊「安裝更新」將關閉程式並執行更新。";

inline constexpr const char* CHECK = "檢查更新";
inline constexpr const char* CHECKING = "檢查中...";
inline constexpr const char* CHECK_AGAIN = "重新檢查";
inline constexpr const char* DOWNLOAD = "下載更新";
inline constexpr const char* DOWNLOADING = "下載中...";
inline constexpr const char* INSTALL = "安裝更新";
inline constexpr const char* INSTALLING = "安裝中...";

inline constexpr const char* NOTES_ICON = "📝";
inline constexpr const char* NOTES_SUFFIX = " 更新內容";
inline constexpr const char* ABOUT_ICON = "ℹ️";
inline constexpr const char* ABOUT_TITLE = "關於目前版本";
inline constexpr const char* VERSION_TILE = "版本號碼";
inline constexpr const char* PLATFORM_TILE = "平台";

// Used when the progress listener ends, grace period included, before the download has given its
// result.
inline constexpr const char* PROGRESS_ENDED = "進度監聽意外結束";
// This longer text goes to the log and the Error state; the shorter one below is what the message
// box shows.
inline constexpr const char* UPDATER_GONE = "更新程式不存在，請重新下載完整安裝包";
inline constexpr const char* UPDATER_GONE_MESSAGE = "更新程式不存在";
// The full-width colon brings its own spacing, so no space follows it.
inline constexpr const char* SELF_UPDATE_FAILED_PREFIX = "自動更新失敗：";

}  // namespace views::update::texts
