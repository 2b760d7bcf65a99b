#pragma once
// System notifications go out through one worker thread fed by a bounded queue. A flood of push
// notifications never starts a thread per message (a process limit would then kill whoever asked);
// when the queue is full the oldest waiting notification is dropped, so the newest are shown.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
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

// Capacity of the queue behind `SystemNotifier`.
inline constexpr std::size_t NATIVE_NOTIFICATION_QUEUE = 32;

// System notifications through the one notification worker (bounded queue, the oldest waiting one
// dropped when full). One per process, built with the services.
class SystemNotifier {
 public:
  SystemNotifier();
  ~SystemNotifier();
  // Returns at once. Failures (no notification service, no permission) are ignored.
  void show(std::string title, std::string body);
  NotificationQueue::Stats stats() const;

 private:
  std::unique_ptr<NotificationQueue> queue_;
};

}  // namespace push
