#pragma once
// Text for notification servers that read the body as markup (the freedesktop notification
// service does): service text is escaped so that it shows as written and never becomes a link,
// an image or formatting.
#include <string>
#include <string_view>

namespace push {

// `&`, `<`, `>`, `"` and `'` as entities; everything else unchanged.
std::string escape_notification_markup(std::string_view text);

}  // namespace push
