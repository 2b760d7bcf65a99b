#pragma once
// A broadcast channel with a fixed capacity: every receiver sees every value sent after it
// subscribed, unless it falls more than `capacity` values behind, in which case its next receive
// reports how many it missed (`Lagged`) and it continues with the oldest value still kept.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include <tl/expected.hpp>

#include "runtime/wait_list.hpp"

namespace runtime {

struct RecvError {
  enum class Kind { Lagged, Closed, Empty };
  Kind kind;
  uint64_t skipped = 0;  // for Lagged
};

template <class T>
class Broadcast {
  struct State {
    std::mutex m;
    std::deque<T> ring;
    uint64_t next_seq = 0;  // sequence number of the next value sent
    size_t capacity;
    size_t receivers = 0;
    bool closed = false;
    WaitList waiters;
    uint64_t oldest() const { return next_seq - ring.size(); }
  };

 public:
  class Receiver {
   public:
    Receiver(Receiver&& o) noexcept : s_(std::move(o.s_)), seq_(o.seq_) {}
    Receiver& operator=(Receiver&& o) noexcept {
      release();
      s_ = std::move(o.s_);
      seq_ = o.seq_;
      return *this;
    }
    ~Receiver() { release(); }

    // Waits for the next value. Cancellable.
    Task<tl::expected<T, RecvError>> receive() {
      std::unique_lock lock(s_->m);
      while (seq_ == s_->next_seq && !s_->closed) co_await s_->waiters.wait(lock);
      co_return take_locked();
    }

    tl::expected<T, RecvError> try_receive() {
      std::lock_guard lock(s_->m);
      if (seq_ == s_->next_seq && !s_->closed)
        return tl::unexpected(RecvError{RecvError::Kind::Empty});
      return take_locked();
    }

   private:
    friend class Broadcast;
    Receiver(std::shared_ptr<State> s, uint64_t seq) : s_(std::move(s)), seq_(seq) {}
    void release() {
      if (!s_) return;
      std::lock_guard lock(s_->m);
      --s_->receivers;
    }
    tl::expected<T, RecvError> take_locked() {
      if (seq_ < s_->oldest()) {
        uint64_t skipped = s_->oldest() - seq_;
        seq_ = s_->oldest();
        return tl::unexpected(RecvError{RecvError::Kind::Lagged, skipped});
      }
      if (seq_ == s_->next_seq) return tl::unexpected(RecvError{RecvError::Kind::Closed});
      return s_->ring[seq_++ - s_->oldest()];
    }
    std::shared_ptr<State> s_;
    uint64_t seq_;
  };

  explicit Broadcast(size_t capacity) : s_(std::make_shared<State>()) {
    s_->capacity = capacity ? capacity : 1;
  }

  // Sends to every current receiver; returns how many there are (0: the value is still kept for
  // nobody and dropped at once). Any thread.
  size_t send(T value) {
    std::lock_guard lock(s_->m);
    if (s_->closed) return 0;
    if (s_->receivers == 0) {
      ++s_->next_seq;
      s_->ring.clear();
      return 0;
    }
    s_->ring.push_back(std::move(value));
    ++s_->next_seq;
    if (s_->ring.size() > s_->capacity) s_->ring.pop_front();
    s_->waiters.notify_all();
    return s_->receivers;
  }

  Receiver subscribe() {
    std::lock_guard lock(s_->m);
    ++s_->receivers;
    return Receiver(s_, s_->next_seq);
  }

  void close() {
    std::lock_guard lock(s_->m);
    s_->closed = true;
    s_->waiters.notify_all();
  }

  size_t receiver_count() const {
    std::lock_guard lock(s_->m);
    return s_->receivers;
  }

 private:
  std::shared_ptr<State> s_;
};

}  // namespace runtime
