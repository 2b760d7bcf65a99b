#pragma once
// The device information page's markup and display rules, as pure functions of data.
#include <string>
#include <vector>

#include "api/calls/contract.hpp"
#include "ui/node.hpp"
#include "views/device_info.hpp"

namespace views::device_info {

inline constexpr const char* CUSTOMER_CARD_ID = "customer-card";
inline constexpr const char* CONTACT_CARD_ID = "contact-card";
inline constexpr const char* HOURS_CARD_ID = "hours-card";
inline constexpr const char* QR_IMAGE_ID = "line-qr";

// City, district and street joined without separators (absent parts count as empty);
// "未提供" when nothing is left.
std::string address_text(const api::CustomerBindingInfo& binding);
// The engineer's name, or "尚未指派".
std::string engineer_text(const api::CustomerBindingInfo& binding);

// The provider's contact details: company, address, telephone, fax, web site, messenger account.
struct ContactRow {
  const char* icon;
  const char* label;
  std::string value;
};
std::vector<ContactRow> contact_rows();

ui::Node customer_card(const ContractView& view);
ui::Node contact_card();
ui::Node hours_card();
ui::Node device_info_content(const ContractView& view);

}  // namespace views::device_info
