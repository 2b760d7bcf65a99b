#pragma once
// Process-wide state through which push notifications reach the pages and the operating system:
// the event broadcast the pages subscribe to, the flag that keeps the push listener single, and
// native notifications.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <variant>

#include "runtime/broadcast.hpp"

namespace push {

struct NewNotification {
  std::string title;
  std::string message;
  bool operator==(const NewNotification&) const = default;
};

struct ForcedLogout {
  std::string reason;
  bool operator==(const ForcedLogout&) const = default;
};

using NotificationEvent = std::variant<NewNotification, ForcedLogout>;
using EventChannel = runtime::Broadcast<NotificationEvent>;

inline constexpr size_t NOTIFICATION_CAPACITY = 100;

// The lazily created event broadcast. `get_or_init` creates it on first use (pages and the root
// component); `get` only looks, so a sender never creates a channel nobody listens to.
class LazyEventChannel {
 public:
  constexpr LazyEventChannel() = default;
  EventChannel& get_or_init();
  EventChannel* get() const { return channel_.load(std::memory_order_acquire); }

 private:
  std::mutex m_;
  std::atomic<EventChannel*> channel_{nullptr};
};

// Never destroyed: the channel it holds lives until the process ends.
extern constinit LazyEventChannel NOTIFICATION_SENDER;

// Set once the push listener has been started; never reset. Touched from the app runtime only.
extern constinit std::atomic<bool> MQTT_LISTENER_STARTED;

// Broadcasts `event` to every current subscriber. Dropped when the channel does not exist yet or
// nobody listens. Never blocks for long, never fails.
void send_event(NotificationEvent event);

// Shows a system notification through the one notification worker (bounded queue, the oldest
// waiting one dropped when full) and returns at once. Failures
// (no notification service, no permission) are ignored.
void show_native_notification(std::string title, std::string body);

// The identifier under which the client's notifications are registered.
inline constexpr const char* APPLICATION_ID = "com.korvane.customer-desktop-client";

namespace platform {
// Delivers one notification; blocking, called on a dedicated thread. Implemented per OS.
void deliver_notification(const std::string& title, const std::string& body);
}  // namespace platform

}  // namespace push
