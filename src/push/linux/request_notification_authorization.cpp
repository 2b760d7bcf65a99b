// Linux notification services ask no permission: every request is granted at once.
#include "push/notification_permission.hpp"

namespace push::platform {

void request_notification_authorization(unsigned, std::function<void(bool granted)> done) {
  if (done) done(true);
}

}  // namespace push::platform
