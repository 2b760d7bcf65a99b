#include "push/notification_state.hpp"
#include "runtime/runtime.hpp"

#include <thread>
#include <utility>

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

void show_native_notification(std::string title, std::string body) {
  // The operating system may take its time (or hang without a notification service): keep that
  // off the caller's thread.
  runtime::start_own_thread("system notification",
                            [title = std::move(title), body = std::move(body)] {
                              platform::deliver_notification(title, body);
                            });
}

}  // namespace push
