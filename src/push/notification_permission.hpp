#pragma once
// Asking the system for permission to show notifications. Implemented per operating system beside
// the notification delivery (push/linux, push/macos).
#include <functional>

namespace push::platform {

// The option bits of the request: alert 4, sound 2, badge 1.
inline constexpr unsigned NOTIFICATION_OPTIONS = 4 | 2 | 1;

// Hands the request to the system and returns; `done` receives the granted flag later, on
// whatever thread the system answers on. Where no answer can come, `done` is dropped uncalled.
void request_notification_authorization(unsigned options, std::function<void(bool granted)> done);

}  // namespace push::platform
