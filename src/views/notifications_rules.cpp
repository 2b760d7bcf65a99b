#include "views/notifications_rules.hpp"

#include <algorithm>

#include "views/notifications_texts.hpp"

namespace views::notifications {

const char* icon_for(std::string_view type) {
  if (type == texts::TYPE_ALERT) return texts::ICON_ALERT;
  if (type == texts::TYPE_ANNOUNCEMENT) return texts::ICON_ANNOUNCEMENT;
  if (type == texts::TYPE_SYSTEM) return texts::ICON_SYSTEM;
  return texts::ICON_OTHER;
}

namespace {

// Byte length of the first `count` UTF-8 characters of `s`, or npos when it has fewer.
std::size_t utf8_prefix(std::string_view s, std::size_t count) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < count; ++n) {
    if (pos >= s.size()) return std::string_view::npos;
    const auto lead = static_cast<unsigned char>(s[pos]);
    std::size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    pos = std::min(s.size(), pos + len);
  }
  return pos;
}

}  // namespace

std::string short_time(std::string_view created_at) {
  const auto t = created_at.find('T');
  if (t == std::string_view::npos) return std::string(created_at);
  std::string_view after = created_at.substr(t + 1);
  const std::size_t five = utf8_prefix(after, 5);
  std::string out(created_at.substr(0, t));
  out += ' ';
  if (five != std::string_view::npos) out += after.substr(0, five);
  return out;
}

std::size_t unread_count(const Items& items) {
  return static_cast<std::size_t>(
      std::count_if(items.begin(), items.end(), [](const auto& n) { return !n.is_read; }));
}

std::string unread_text(std::size_t unread) {
  return std::string(texts::UNREAD_PREFIX) + std::to_string(unread) + texts::UNREAD_SUFFIX;
}

void mark_read(Items& items, std::string_view id) {
  for (auto& n : items)
    if (n.notification_id == id) n.is_read = true;
}

void remove(Items& items, std::string_view id) {
  std::erase_if(items, [id](const auto& n) { return n.notification_id == id; });
}

void mark_all_read(Items& items) {
  for (auto& n : items) n.is_read = true;
}

std::string row_delay_style(std::size_t index) {
  return "animation-delay: " + std::to_string(index * 50) + "ms";
}

}  // namespace views::notifications
