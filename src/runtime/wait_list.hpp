#pragma once
// Coroutines waiting for a condition guarded by someone else's mutex. `wait` is called with the
// lock held and releases it while suspended; `notify_all` may be called from any thread. A notify
// that races the start of a wait is not lost: it moves the waiter's timer into the past.
#include <chrono>
#include <list>
#include <memory>
#include <mutex>

#include "runtime/runtime.hpp"

namespace runtime {

class WaitList {
 public:
  // Suspends until notified (or spuriously); the caller re-checks its condition. Cancellable.
  Task<void> wait(std::unique_lock<std::mutex>& lock) {
    auto timer = std::make_shared<asio::steady_timer>(co_await asio::this_coro::executor,
                                                      asio::steady_timer::time_point::max());
    auto it = waiters_.insert(waiters_.end(), timer);
    lock.unlock();
    boost::system::error_code ec;
    co_await timer->async_wait(asio::redirect_error(asio::use_awaitable, ec));
    lock.lock();
    waiters_.erase(it);
    auto cs = co_await asio::this_coro::cancellation_state;
    if (cs.cancelled() != asio::cancellation_type::none)
      throw boost::system::system_error(asio::error::operation_aborted);
  }

  // Call with the same mutex held.
  void notify_all() {
    for (auto& t : waiters_) {
      asio::post(t->get_executor(), [t] { t->expires_at(asio::steady_timer::time_point::min()); });
    }
  }

 private:
  std::list<std::shared_ptr<asio::steady_timer>> waiters_;
};

}  // namespace runtime
