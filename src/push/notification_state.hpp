#pragma once
// How push notifications reach the pages and the operating system: the event broadcast the pages
// subscribe to and the system notifications. The objects are owned by whoever builds the services
// (`main`, or a test) and handed down; none of them is a process-wide global.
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

// Broadcasts `event` to every current subscriber of `channel`. Dropped when the channel does not
// exist yet or nobody listens. Never blocks for long, never fails.
void send_event(LazyEventChannel& channel, NotificationEvent event);

// The identifier under which the client's notifications are registered.
inline constexpr const char* APPLICATION_ID = "com.korvane.customer-desktop-client";

namespace platform {
// Delivers one notification; blocking, called on a dedicated thread. Implemented per OS.
void deliver_notification(const std::string& title, const std::string& body);
}  // namespace platform

}  // namespace push
