/*
 * Turns the text of a notification list into records and makes ids fit for use in a request path.
 * The reader is strict: the first bad entry fails the whole list, with its index in the error
 * text.
 */
#include "api/calls/notifications.hpp"

#include "api/client_records.hpp"
#include "util/json.hpp"

namespace api {
namespace {

namespace j = util::json;

tl::expected<NotificationItem, std::string> read_item(const j::Json& v, size_t index) {
  // Prefix for this entry's errors; the third entry, index 2, reports as "notifications[2]: ...".
  const std::string where = "notifications[" + std::to_string(index) + "]";
  if (!v.is_object()) return tl::unexpected(where + " is not an object");
  NotificationItem item;
  auto text = [&](const char* key, std::string& into) -> tl::expected<void, std::string> {
    auto r = j::req_string(v, key);
    if (!r) return tl::unexpected(where + ": " + r.error());
    into = std::move(*r);
    return {};
  };
  // Pairs each key with the member it fills. They are read in this order, so with several bad
  // members the first one listed is reported.
  for (auto [key, into] : {std::pair{"notification_id", &item.notification_id},
                           std::pair{"title", &item.title}, std::pair{"content", &item.content},
                           std::pair{"notification_type", &item.notification_type},
                           std::pair{"created_at", &item.created_at}}) {
    if (auto r = text(key, *into); !r) return tl::unexpected(r.error());
  }
  auto read = j::req_bool(v, "is_read");
  if (!read) return tl::unexpected(where + ": " + read.error());
  item.is_read = *read;
  return item;
}

}  // namespace

tl::expected<NotificationsResponse, std::string> read_notifications_response(
    std::string_view text) {
  auto doc = parse_object_reply(text);
  if (!doc) return tl::unexpected(doc.error());
  auto list = j::req_array(*doc, "notifications");
  if (!list) return tl::unexpected(list.error());
  NotificationsResponse out;
  out.notifications.reserve((*list)->size());
  size_t index = 0;
  // `list` holds a pointer into `doc`, hence the double dereference; `doc` must live as long as
  // the loop.
  for (const auto& v : **list) {
    auto item = read_item(v, index++);
    if (!item) return tl::unexpected(item.error());
    out.notifications.push_back(std::move(*item));
  }
  return out;
}

// Works byte by byte: "a/b" becomes "a%2Fb", as '/' is 0x2F. A '%' is encoded too, so an id that
// is already encoded is encoded again: "%2F" becomes "%252F". "", "." and ".." come back
// unchanged, so callers have to refuse those themselves.
std::string path_segment(std::string_view id) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(id.size());
  // The unsigned type matters: a byte from 0x80 up would be negative as a signed char, and `c >>
  // 4` would then index outside HEX.
  for (unsigned char c : id) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      std::string_view("-._~!$&'()*+,;=:@").find(char(c)) != std::string_view::npos;
    if (keep) {
      out.push_back(char(c));
    } else {
      out.push_back('%');
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 0xF]);
    }
  }
  return out;
}

}  // namespace api
