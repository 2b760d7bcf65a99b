#pragma once
// Records of the notification calls: one entry of the service's notification list and the
// reader of the list reply. All members of an entry are required; unknown members are ignored;
// the service's order is kept.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace api {

struct NotificationItem {
  std::string notification_id;
  std::string title;
  std::string content;
  std::string notification_type;
  std::string created_at;  // as the service writes it
  bool is_read = false;

  bool operator==(const NotificationItem&) const = default;
};

// How many entries the list asks for, and the most it keeps of a longer answer.
inline constexpr std::size_t NOTIFICATION_LIST_LIMIT = 100;

struct NotificationsResponse {
  std::vector<NotificationItem> notifications;
};

// Reads {"notifications": [...]}; the error text names what is missing or of the wrong type.
tl::expected<NotificationsResponse, std::string> read_notifications_response(std::string_view text);

// `id` made safe as one path segment: characters outside the unreserved and sub-delimiter sets
// (and ":" "@") are percent-encoded, so an id holding "/", "?", "#" or "%" cannot reach another
// endpoint or query. A plain id comes back unchanged.
std::string path_segment(std::string_view id);

}  // namespace api
