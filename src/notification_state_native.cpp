// Native notification delivery. Linux: libnotify through the desktop's notification service.
#include "notification_state.hpp"

#if defined(__linux__) && __has_include(<libnotify/notify.h>) && __has_include(<glib.h>)
#include <libnotify/notify.h>
#define KORVANE_HAVE_LIBNOTIFY 1
#endif

#include <mutex>

namespace notification_state::platform {

#ifdef KORVANE_HAVE_LIBNOTIFY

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

#else

void deliver_notification(const std::string&, const std::string&) {}

#endif

}  // namespace notification_state::platform
