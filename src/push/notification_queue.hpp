#pragma once
// System notifications go out through one worker thread fed by a bounded queue. A flood of push
// notifications never starts a thread per message (a process limit would then kill whoever asked);
// when the queue is full the oldest waiting notification is dropped, so the newest are shown.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace push {

class NotificationQueue {
 public:
  using Deliver = std::function<void(const std::string& title, const std::string& body)>;
  struct Stats {
    std::uint64_t delivered = 0;
    std::uint64_t dropped = 0;
  };

  // `deliver` runs on the worker, one notification at a time. The worker starts with the first
  // notification.
  NotificationQueue(std::size_t capacity, Deliver deliver);
  // Ends the worker after the notification it is delivering; waiting ones are dropped.
  ~NotificationQueue();
  NotificationQueue(const NotificationQueue&) = delete;
  NotificationQueue& operator=(const NotificationQueue&) = delete;

  // Queues one notification and returns at once; never fails.
  void push(std::string title, std::string body);
  Stats stats() const;

 private:
  void run();

  const std::size_t capacity_;
  Deliver deliver_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::deque<std::pair<std::string, std::string>> waiting_;
  Stats stats_;
  bool stopping_ = false;
  std::thread worker_;
};

// Capacity of the process-wide queue behind `show_native_notification`.
inline constexpr std::size_t NATIVE_NOTIFICATION_QUEUE = 32;

// Counts of the process-wide queue (for measurements).
NotificationQueue::Stats native_notification_stats();

}  // namespace push
