// Native notification delivery on Linux: libnotify through the desktop's notification service.
#include <libnotify/notify.h>

#include <mutex>

#include "push/notification_state.hpp"

namespace push::platform {

void deliver_notification(const std::string& title, const std::string& body) {
  // libnotify keeps process-wide state; one delivery at a time.
  static std::mutex m;
  std::lock_guard lock(m);
  if (!notify_is_initted() && !notify_init(APPLICATION_ID)) return;
  NotifyNotification* n = notify_notification_new(title.c_str(), body.c_str(), nullptr);
  if (!n) return;
  GError* error = nullptr;
  // Without a notification service this fails; nothing to tell the user.
  if (!notify_notification_show(n, &error) && error) g_error_free(error);
  g_object_unref(G_OBJECT(n));
}

}  // namespace push::platform
