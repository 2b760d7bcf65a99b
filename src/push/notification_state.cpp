#include "push/notification_state.hpp"

#include <utility>

#include "push/notification_queue.hpp"

namespace push {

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

void send_event(LazyEventChannel& channel, NotificationEvent event) {
  if (auto* c = channel.get()) c->send(std::move(event));
}

SystemNotifier::SystemNotifier()
    : queue_(std::make_unique<NotificationQueue>(
          NATIVE_NOTIFICATION_QUEUE,
          [](const std::string& t, const std::string& b) { platform::deliver_notification(t, b); })) {
}

SystemNotifier::~SystemNotifier() = default;

void SystemNotifier::show(std::string title, std::string body) {
  // The operating system may take its time (or hang without a notification service): keep that
  // off the caller's thread, on one worker whatever the number of notifications.
  queue_->push(std::move(title), std::move(body));
}

NotificationQueue::Stats SystemNotifier::stats() const {
  return queue_->stats();
}

}  // namespace push
