#pragma once
// A single value handed from one side to the other, once. The receiver awaits it; a sender
// dropped without sending (or `close`) gives none.
#include <memory>
#include <mutex>
#include <optional>

#include "runtime/wait_list.hpp"

namespace runtime {

template <class T>
class OneShot {
 public:
  OneShot() : s_(std::make_shared<State>()) {}

  // False when a value was already sent or the channel closed. Any thread.
  bool send(T value) {
    std::lock_guard lock(s_->m);
    if (s_->done) return false;
    s_->value.emplace(std::move(value));
    s_->done = true;
    s_->waiters.notify_all();
    return true;
  }

  void close() {
    std::lock_guard lock(s_->m);
    s_->done = true;
    s_->waiters.notify_all();
  }

  Task<std::optional<T>> receive() {
    std::unique_lock lock(s_->m);
    while (!s_->done) co_await s_->waiters.wait(lock);
    auto v = std::move(s_->value);
    s_->value.reset();
    co_return v;
  }

 private:
  struct State {
    std::mutex m;
    std::optional<T> value;
    bool done = false;
    WaitList waiters;
  };
  std::shared_ptr<State> s_;
};

}  // namespace runtime
