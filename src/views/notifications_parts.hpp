#pragma once
// Markup of the notification centre as pure functions of its state; the page passes handlers in.
#include <functional>
#include <optional>
#include <string>

#include "ui/node.hpp"
#include "views/notifications_rules.hpp"

namespace views::notifications {

inline constexpr const char* FILTER_BUTTON_ID = "notifications-filter";
inline constexpr const char* MARK_ALL_BUTTON_ID = "notifications-mark-all";
inline constexpr const char* UNREAD_BOX_ID = "notifications-unread";
inline constexpr const char* ERROR_BOX_ID = "notifications-error";
inline constexpr const char* LOADING_ID = "notifications-loading";
inline constexpr const char* EMPTY_ID = "notifications-empty";
inline constexpr const char* LIST_ID = "notifications-list";

struct ContentProps {
  const Items* items = nullptr;
  bool loading = true;
  const std::optional<std::string>* error = nullptr;
  bool show_all = true;
  std::function<void()> on_filter;
  std::function<void()> on_mark_all;
  std::function<void(const std::string& id)> on_mark_read;
  std::function<void(const std::string& id)> on_delete;
};

ui::Node notifications_content(const ContentProps& props);
// One row: entry `item` at position `index` of the list.
ui::Node notification_row(const api::NotificationItem& item, std::size_t index,
                          const ContentProps& props);

}  // namespace views::notifications
