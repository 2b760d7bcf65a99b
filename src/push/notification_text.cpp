#include "push/notification_text.hpp"

#include "util/text.hpp"

namespace push {

std::string escape_notification_markup(std::string_view text) {
  return util::text::escape_xml(text);
}

}  // namespace push
