// The notification calls: the list, mark one or all as read, delete one. Every request carries
// the stored session and no body; a status outside 200-299 is a network error.
#include "api/calls/notifications.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "api/client.hpp"
#include "util/log.hpp"

namespace api {

runtime::Task<ApiResult<std::vector<NotificationItem>>> ApiClient::get_notifications(
    bool include_read) {
  std::string path = std::string("/api/notifications?include_read=") +
                     (include_read ? "true" : "false") +
                     "&limit=" + std::to_string(NOTIFICATION_LIST_LIMIT);
  auto reply = co_await get(std::move(path));
  if (!reply) co_return tl::unexpected(reply.error());
  auto parsed = read_reply(*reply, read_notifications_response);
  if (!parsed) co_return tl::unexpected(parsed.error());
  auto& list = parsed->notifications;
  // A service that ignores the limit never makes the page hold more than it asked for.
  if (list.size() > NOTIFICATION_LIST_LIMIT) {
    util::log::warn("notification list: the service sent " + std::to_string(list.size()) +
                    " entries for a limit of " + std::to_string(NOTIFICATION_LIST_LIMIT) +
                    "; the first " + std::to_string(NOTIFICATION_LIST_LIMIT) + " are kept");
    list.resize(NOTIFICATION_LIST_LIMIT);
  }
  co_return std::move(list);
}

namespace {

runtime::Task<ApiResult<void>> send_checked(ApiClient& client, std::string method,
                                            std::string path) {
  auto reply = co_await client.send_empty(std::move(method), std::move(path));
  if (!reply) co_return tl::unexpected(reply.error());
  co_return ApiClient::check_status(*reply);
}

// An id that names no notification of its own: "." and ".." are collapsed by the HTTP library
// and by servers (also when percent-encoded), and an empty one addresses the list, so each would
// reach another endpoint. Refused here, never sent.
std::optional<ApiError> refused_id(std::string_view id) {
  if (!id.empty() && id != "." && id != "..") return std::nullopt;
  util::log::warn("notification id refused: \"" + std::string(id) +
                  "\" does not name one notification");
  return ApiError::network("notification id refused");
}

}  // namespace

runtime::Task<ApiResult<void>> ApiClient::mark_notification_as_read(std::string notification_id) {
  if (auto refused = refused_id(notification_id)) co_return tl::unexpected(*refused);
  co_return co_await send_checked(*this, "PATCH",
                                  "/api/notifications/" + path_segment(notification_id) + "/read");
}

runtime::Task<ApiResult<void>> ApiClient::mark_all_notifications_as_read() {
  co_return co_await send_checked(*this, "PATCH", "/api/notifications/read-all");
}

runtime::Task<ApiResult<void>> ApiClient::delete_notification(std::string notification_id) {
  if (auto refused = refused_id(notification_id)) co_return tl::unexpected(*refused);
  co_return co_await send_checked(*this, "DELETE",
                                  "/api/notifications/" + path_segment(notification_id));
}

}  // namespace api
