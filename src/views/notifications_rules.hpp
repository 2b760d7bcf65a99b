#pragma once
// Display rules and list changes of the notification centre, as pure functions (tested as tables).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "api/calls/notifications.hpp"

namespace views::notifications {

using Items = std::vector<api::NotificationItem>;

// The icon of a notification type: exact, case-sensitive labels; anything else is "ℹ️".
const char* icon_for(std::string_view notification_type);
// The time shown for `created_at`: unchanged without a "T"; otherwise the text before the first
// "T", a space, and the five characters after it (none when fewer than five follow).
std::string short_time(std::string_view created_at);
std::size_t unread_count(const Items& items);
// "您有 N 條未讀通知".
std::string unread_text(std::size_t unread);
// Changes that name an id touch every entry with that id.
void mark_read(Items& items, std::string_view id);
void remove(Items& items, std::string_view id);
void mark_all_read(Items& items);
// "animation-delay: <i*50>ms".
std::string row_delay_style(std::size_t index);

}  // namespace views::notifications
