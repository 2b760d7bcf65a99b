#include "push/notification_queue.hpp"

#include <system_error>

#include "util/log.hpp"

namespace push {

NotificationQueue::NotificationQueue(std::size_t capacity, Deliver deliver)
    : capacity_(capacity == 0 ? 1 : capacity), deliver_(std::move(deliver)) {}

NotificationQueue::~NotificationQueue() {
  {
    std::lock_guard lock(m_);
    stopping_ = true;
    cv_.notify_all();
  }
  if (worker_.joinable()) worker_.join();
}

void NotificationQueue::push(std::string title, std::string body) {
  std::lock_guard lock(m_);
  if (stopping_) return;
  if (waiting_.size() >= capacity_) {
    waiting_.pop_front();
    ++stats_.dropped;
  }
  waiting_.emplace_back(std::move(title), std::move(body));
  if (!worker_.joinable()) {
    try {
      worker_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
      // No thread to be had now: the notification waits for the next try.
      util::log::warn(std::string("cannot start the notification worker: ") + e.what());
      return;
    }
  }
  cv_.notify_one();
}

NotificationQueue::Stats NotificationQueue::stats() const {
  std::lock_guard lock(m_);
  return stats_;
}

void NotificationQueue::run() {
  std::unique_lock lock(m_);
  for (;;) {
    cv_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
    if (stopping_) return;
    auto next = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    try {
      deliver_(next.first, next.second);
    } catch (const std::exception& e) {
      util::log::warn(std::string("notification delivery failed: ") + e.what());
    } catch (...) {
      util::log::warn("notification delivery failed");
    }
    lock.lock();
    ++stats_.delivered;
  }
}

}  // namespace push
