// Native notification delivery on Linux: libnotify through the desktop's notification service.
#include <libnotify/notify.h>

#include <mutex>

#include "push/notification_state.hpp"
#include "push/notification_text.hpp"

namespace push::platform {

void deliver_notification(const std::string& title, const std::string& body) {
  // libnotify keeps process-wide state; one delivery at a time.
  static std::mutex m;
  std::lock_guard lock(m);
  if (!notify_is_initted() && !notify_init(APPLICATION_ID)) return;
  // Notification servers read markup in both fields (the body by the standard, the summary on
  // some servers): service text is shown as text, never as links or images.
  const std::string summary = escape_notification_markup(title);
  const std::string text = escape_notification_markup(body);
  NotifyNotification* n = notify_notification_new(summary.c_str(), text.c_str(), nullptr);
  if (!n) return;
  GError* error = nullptr;
  // Without a notification service this fails; nothing to tell the user.
  if (!notify_notification_show(n, &error) && error) g_error_free(error);
  g_object_unref(G_OBJECT(n));
}

}  // namespace push::platform
