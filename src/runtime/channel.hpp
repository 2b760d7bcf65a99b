#pragma once
// A bounded multi-producer queue with back-pressure. Producers on the runtime await `send`;
// producers on other threads (the MQTT loop) call `blocking_send`, which blocks while the queue is
// full. Closing wakes everyone: senders fail, the receiver drains what is left and then gets none.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "runtime/wait_list.hpp"

namespace runtime {

template <class T>
class Channel {
 public:
  explicit Channel(size_t capacity) : s_(std::make_shared<State>()) {
    s_->capacity = capacity ? capacity : 1;
  }

  // Waits while full. False when the channel is closed.
  Task<bool> send(T value) {
    std::unique_lock lock(s_->m);
    while (!s_->closed && s_->queue.size() >= s_->capacity) co_await s_->senders.wait(lock);
    if (s_->closed) co_return false;
    push(std::move(value));
    co_return true;
  }

  // For threads that are not coroutines. Blocks while full. False when closed.
  bool blocking_send(T value) {
    std::unique_lock lock(s_->m);
    s_->space.wait(lock, [&] { return s_->closed || s_->queue.size() < s_->capacity; });
    if (s_->closed) return false;
    push(std::move(value));
    return true;
  }

  // Never waits. False when full or closed.
  bool try_send(T value) {
    std::lock_guard lock(s_->m);
    if (s_->closed || s_->queue.size() >= s_->capacity) return false;
    push(std::move(value));
    return true;
  }

  // The next value; none once the channel is closed and drained. Cancellable.
  Task<std::optional<T>> receive() {
    std::unique_lock lock(s_->m);
    while (s_->queue.empty() && !s_->closed) co_await s_->receivers.wait(lock);
    if (s_->queue.empty()) co_return std::nullopt;
    std::optional<T> v(std::move(s_->queue.front()));
    s_->queue.pop_front();
    s_->space.notify_one();
    s_->senders.notify_all();
    co_return v;
  }

  std::optional<T> try_receive() {
    std::lock_guard lock(s_->m);
    if (s_->queue.empty()) return std::nullopt;
    std::optional<T> v(std::move(s_->queue.front()));
    s_->queue.pop_front();
    s_->space.notify_one();
    s_->senders.notify_all();
    return v;
  }

  void close() {
    std::lock_guard lock(s_->m);
    s_->closed = true;
    s_->space.notify_all();
    s_->senders.notify_all();
    s_->receivers.notify_all();
  }

  bool is_closed() const {
    std::lock_guard lock(s_->m);
    return s_->closed;
  }
  size_t size() const {
    std::lock_guard lock(s_->m);
    return s_->queue.size();
  }
  size_t capacity() const { return s_->capacity; }

 private:
  struct State {
    mutable std::mutex m;
    std::deque<T> queue;
    size_t capacity = 1;
    bool closed = false;
    std::condition_variable space;
    WaitList senders;
    WaitList receivers;
  };

  void push(T value) {
    s_->queue.push_back(std::move(value));
    s_->receivers.notify_all();
  }

  // Copies of a Channel share one queue, so a sender and a receiver can each hold one.
  std::shared_ptr<State> s_;
};

}  // namespace runtime
