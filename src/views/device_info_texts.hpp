/*
 * Holds the wording and icons that the page's markup functions and its fetch callback put on
 * screen. Several constants serve more than one place, so an edit here can change more than the
 * card it is listed under.
 */
#pragma once
// Texts of the device information page.
namespace views::device_info::texts {

inline constexpr const char* SUBTITLE = "設備綁定帳號與公司聯絡資訊";

inline constexpr const char* CUSTOMER_CARD_ICON = "🏢";
inline constexpr const char* CUSTOMER_CARD_TITLE = "綁定客戶資訊";
inline constexpr const char* LOADING = "載入中...";
// Ends in a space because the reason is appended directly: a reason "timeout" gives "獲取資料失敗:
// timeout".
inline constexpr const char* FETCH_FAILED_PREFIX = "獲取資料失敗: ";
// Shown when the view has neither an error nor a contract, whereas NO_BINDINGS is for a contract
// whose list of bindings is empty.
inline constexpr const char* NO_CONTRACT = "無資料";
inline constexpr const char* NO_BINDINGS = "目前沒有綁定的客戶資訊";
inline constexpr const char* CUSTOMER_COMPANY_ICON = "🏭";
// Labels the company in both the customer card and the contact card, as ADDRESS_LABEL does for the
// address.
inline constexpr const char* COMPANY_LABEL = "公司名稱";
inline constexpr const char* ADDRESS_ICON = "📍";
inline constexpr const char* ADDRESS_LABEL = "公司地址";
inline constexpr const char* NOT_PROVIDED = "未提供";
inline constexpr const char* ENGINEER_ICON = "👨💼";
inline constexpr const char* ENGINEER_LABEL = "負責工程師";
inline constexpr const char* NOT_ASSIGNED = "尚未指派";

inline constexpr const char* CONTACT_CARD_ICON = "📞";
inline constexpr const char* CONTACT_CARD_TITLE = "Korvane資訊聯絡方式";
inline constexpr const char* PROVIDER_COMPANY_ICON = "🏢";
inline constexpr const char* PROVIDER_COMPANY_NAME = "Korvane資訊有限公司";
inline constexpr const char* PHONE_ICON = "📞";
inline constexpr const char* PHONE_LABEL = "聯絡電話";
inline constexpr const char* FAX_ICON = "📠";
inline constexpr const char* FAX_LABEL = "傳真號碼";
inline constexpr const char* WEBSITE_ICON = "🌐";
inline constexpr const char* WEBSITE_LABEL = "官方網站";
inline constexpr const char* LINE_ICON = "💬";
// Used as a contact row's label and as the heading of the QR panel.
inline constexpr const char* LINE_LABEL = "Line 官方帳號";
inline constexpr const char* QR_PANEL_ICON = "📱";
inline constexpr const char* QR_PANEL_LINE = "掃描 QR Code 加入好友";
inline constexpr const char* QR_ALT = "Line 官方帳號 QR Code";

inline constexpr const char* HOURS_CARD_ICON = "⏰";
inline constexpr const char* HOURS_CARD_TITLE = "服務時間";
inline constexpr const char* BUSINESS_HOURS_ICON = "📅";
inline constexpr const char* BUSINESS_HOURS_LABEL = "營業時間";
inline constexpr const char* SUPPORT_HOURS_ICON = "🎧";
inline constexpr const char* SUPPORT_HOURS_LABEL = "客服時間";
// Stands for both the business hours and the support hours.
inline constexpr const char* WEEKDAYS_HOURS = "週一至週五 09:00 - 18:00";
inline constexpr const char* DAYS_OFF_ICON = "🏖️";
inline constexpr const char* DAYS_OFF_LABEL = "例假日";
inline constexpr const char* DAYS_OFF = "週六、週日及國定假日休息";

}  // namespace views::device_info::texts
