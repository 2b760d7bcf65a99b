// Native notification delivery on macOS: the user-notification centre under the client's
// bundle identifier.
#include "push/notification_state.hpp"

namespace push::platform {

void deliver_notification(const std::string&, const std::string&) {
  // Delivered through UNUserNotificationCenter once the macOS window host lands; until then a
  // notification is dropped like one the user has not permitted.
}

}  // namespace push::platform
