#include "push/notification_state.hpp"

#include <utility>

#include "push/notification_queue.hpp"

namespace push {

constinit LazyEventChannel NOTIFICATION_SENDER;
constinit std::atomic<bool> MQTT_LISTENER_STARTED{false};

EventChannel& LazyEventChannel::get_or_init() {
  if (auto* c = channel_.load(std::memory_order_acquire)) return *c;
  std::lock_guard lock(m_);
  auto* c = channel_.load(std::memory_order_relaxed);
  if (!c) {
    c = new EventChannel(NOTIFICATION_CAPACITY);  // lives until exit on purpose
    channel_.store(c, std::memory_order_release);
  }
  return *c;
}

void send_event(NotificationEvent event) {
  if (auto* c = NOTIFICATION_SENDER.get()) c->send(std::move(event));
}

namespace {
NotificationQueue& native_queue() {
  // Never destroyed: its worker may still be delivering when the process ends.
  static auto* q = new NotificationQueue(
      NATIVE_NOTIFICATION_QUEUE,
      [](const std::string& t, const std::string& b) { platform::deliver_notification(t, b); });
  return *q;
}
}  // namespace

void show_native_notification(std::string title, std::string body) {
  // The operating system may take its time (or hang without a notification service): keep that
  // off the caller's thread, on one worker whatever the number of notifications.
  native_queue().push(std::move(title), std::move(body));
}

NotificationQueue::Stats native_notification_stats() {
  return native_queue().stats();
}

}  // namespace push
