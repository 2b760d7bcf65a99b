#pragma once
// Texts the self-update shows, exactly as the users know them.

namespace updater::texts {

// Display prefixes and fixed texts of the update errors.
inline constexpr const char* NETWORK_PREFIX = "網路錯誤: ";
inline constexpr const char* VERSION_PARSE_PREFIX = "版本解析錯誤: ";
inline constexpr const char* DOWNLOAD_PREFIX = "下載錯誤: ";
inline constexpr const char* CHECKSUM_MISMATCH = "檔案校驗失敗，可能已損壞";
inline constexpr const char* IO_PREFIX = "IO 錯誤: ";
inline constexpr const char* UNSUPPORTED_PLATFORM = "不支援的作業系統平台";
inline constexpr const char* LAUNCH_FAILED_PREFIX = "啟動更新程式失敗: ";

// Installation.
inline constexpr const char* NO_EXE_PATH_PREFIX = "無法取得程式路徑: ";
inline constexpr const char* NO_EXE_DIR = "無法取得程式目錄";
inline constexpr const char* UPDATER_NOT_FOUND = "找不到 updater 執行檔，請確認已正確安裝";
inline constexpr const char* UPDATER_MISSING_PREFIX = "Updater 不存在: ";
inline constexpr const char* CLEAN_EXTRACT_FAILED_PREFIX = "清理暫存目錄失敗: ";
inline constexpr const char* CREATE_EXTRACT_FAILED_PREFIX = "建立暫存目錄失敗: ";
inline constexpr const char* TAR_RUN_FAILED_PREFIX = "tar 執行失敗: ";
inline constexpr const char* TAR_FAILED = "tar 解壓縮失敗";
inline constexpr const char* NO_APP_BUNDLE = "解壓縮後找不到 .app bundle";
inline constexpr const char* SCRIPT_WRITE_FAILED_PREFIX = "寫入更新腳本失敗: ";
inline constexpr const char* CHMOD_FAILED_PREFIX = "chmod 失敗: ";
inline constexpr const char* SCRIPT_START_FAILED_PREFIX = "啟動更新腳本失敗: ";

// The notification shown before an automatic installation.
inline constexpr const char* AUTO_UPDATE_TITLE = "軟體更新";
inline constexpr const char* AUTO_UPDATE_BODY_PREFIX = "版本 ";
inline constexpr const char* AUTO_UPDATE_BODY_SUFFIX = " 已下載完成，即將重新啟動...";

// A record that names no checksum for the package: nothing unverified gets installed.
inline constexpr const char* MISSING_CHECKSUM = "更新檔缺少校驗碼，已拒絕安裝";

// An archive member that would land outside the unpack folder; followed by the member's name.
inline constexpr const char* UNSAFE_ARCHIVE_MEMBER_PREFIX = "更新檔含有不安全的路徑: ";

// The swap script only ever replaces a .app bundle that holds the running client; followed by the
// install target it refused.
inline constexpr const char* INSTALL_TARGET_NOT_BUNDLE_PREFIX =
    "安裝位置不是 .app 應用程式，無法自動更新: ";

// The installed bundle cannot be replaced by this user (a translocated copy, or a folder that is
// not writable); followed by the bundle's path.
inline constexpr const char* NOT_REPLACEABLE_PREFIX = "無法取代目前的應用程式，無法自動更新: ";
}  // namespace updater::texts
