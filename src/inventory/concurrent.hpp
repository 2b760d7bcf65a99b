#pragma once
// One piece of a collection, started on the blocking pool. `get` waits for it; when no pool
// thread has picked it up yet the caller runs it itself, so a collection that runs on a pool
// thread never waits for a free thread that may not come (several collections at once).
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "runtime/runtime.hpp"

namespace inventory::detail {

template <class T>
class Concurrent {
 public:
  template <class F>
  explicit Concurrent(F fn) : state_(std::make_shared<State>()) {
    state_->fn = std::move(fn);
    boost::asio::post(runtime::blocking_pool(), [s = state_] { run(*s); });
  }
  Concurrent(const Concurrent&) = delete;
  Concurrent& operator=(const Concurrent&) = delete;
  // The work may refer to the caller's locals: it has always finished when this returns.
  ~Concurrent() { finish(); }

  T get() {
    finish();
    if (state_->error) std::rethrow_exception(state_->error);
    return std::move(*state_->value);
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable done_cv;
    bool claimed = false;
    bool done = false;
    std::function<T()> fn;
    std::optional<T> value;
    std::exception_ptr error;
  };

  static void run(State& s) {
    {
      std::lock_guard lock(s.mutex);
      if (s.claimed) return;
      s.claimed = true;
    }
    std::optional<T> value;
    std::exception_ptr error;
    try {
      value.emplace(s.fn());
    } catch (...) {
      error = std::current_exception();
    }
    {
      std::lock_guard lock(s.mutex);
      s.value = std::move(value);
      s.error = error;
      s.fn = nullptr;
      s.done = true;
    }
    s.done_cv.notify_all();
  }

  void finish() {
    run(*state_);
    std::unique_lock lock(state_->mutex);
    state_->done_cv.wait(lock, [&] { return state_->done; });
  }

  std::shared_ptr<State> state_;
};

}  // namespace inventory::detail
