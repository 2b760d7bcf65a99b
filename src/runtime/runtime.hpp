#pragma once
// The app runtime: one asio::io_context driven by one thread ("the user-interface event loop"),
// and the blocking pool where process runs, file I/O and transfers happen.
#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include <boost/asio.hpp>

namespace runtime {

namespace asio = boost::asio;
template <class T = void>
using Task = asio::awaitable<T>;

// An io_context with its own thread. Work posted to it runs on that thread only.
class Runtime {
 public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::any_io_executor executor() { return ctx_.get_executor(); }
  asio::io_context& context() { return ctx_; }
  bool running_in_this_thread() { return ctx_.get_executor().running_in_this_thread(); }
  // Stops the loop and joins the thread; safe to call more than once.
  void stop();

 private:
  asio::io_context ctx_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::thread thread_;
};

// The process-wide app runtime, started on first use and never destroyed.
Runtime& app_runtime();
// The process-wide blocking pool, created on first use and never destroyed.
asio::thread_pool& blocking_pool();

namespace detail {
template <class R>
struct Outcome {
  std::optional<R> value;
};
template <>
struct Outcome<void> {};
}  // namespace detail

namespace detail {
struct NoCancelHook {
  void operator()() const {}
};
}  // namespace detail

// Runs `fn` on the blocking pool and resumes the awaiting coroutine on its own executor with the
// result (or the exception). The one way the client runs blocking work.
//
// The awaiting coroutine stays suspended for the whole run, so nothing `fn` uses is freed under
// it. Work already on the pool is not stopped by a cancellation of the awaiter: when the caller
// can be cancelled mid-run (a page left, a download abandoned), pass `on_cancel`, which runs at
// once on the canceller's thread and should make `fn` return soon (set a stop flag; it must be
// thread-safe). A cancellation that comes after the work has returned no longer reaches it.
//
// g++ 12 miscompiles a capturing lambda written inside a co_await expression (a use-after-free):
// name the lambda first and move it in:
//   auto work = [req = std::move(req)] { return perform(req); };
//   auto r = co_await runtime::run_blocking(std::move(work));
template <class F, class C = detail::NoCancelHook>
Task<std::invoke_result_t<F&>> run_blocking(F fn, C on_cancel = {}) {
  using R = std::invoke_result_t<F&>;
  constexpr bool has_hook = !std::is_same_v<C, detail::NoCancelHook>;
  auto initiate = [](auto handler, F f, C c) {
    auto slot = asio::get_associated_cancellation_slot(handler);
    if constexpr (has_hook) {
      if (slot.is_connected())
        slot.assign([c = std::move(c)](asio::cancellation_type) mutable { c(); });
    }
    auto work = asio::make_work_guard(asio::get_associated_executor(handler));
    asio::post(blocking_pool(), [f = std::move(f), handler = std::move(handler),
                                 work = std::move(work), slot]() mutable {
      std::exception_ptr error;
      detail::Outcome<R> out;
      try {
        if constexpr (std::is_void_v<R>)
          f();
        else
          out.value.emplace(f());
      } catch (...) {
        error = std::current_exception();
      }
      // The guard travels with the completion and ends on the awaiting side, so nothing here
      // touches that executor after the result has been handed over (its owner may be gone).
      auto ex = work.get_executor();
      asio::dispatch(ex, [handler = std::move(handler), error, out = std::move(out),
                          work = std::move(work), slot]() mutable {
        auto guard = std::move(work);
        if constexpr (has_hook) {
          if (slot.is_connected()) slot.clear();
        }
        std::move(handler)(error, std::move(out));
      });
    });
  };
  auto out = co_await asio::async_initiate<const asio::use_awaitable_t<>&,
                                           void(std::exception_ptr, detail::Outcome<R>)>(
      std::move(initiate), asio::use_awaitable, std::move(fn), std::move(on_cancel));
  if constexpr (!std::is_void_v<R>) co_return std::move(*out.value);
}

// Starts `body` on a detached operating-system thread of its own. Only for work that must own a
// thread rather than borrow one from the pool: a loop that runs for a whole connection (the MQTT
// event loop), a call into the operating system that may hang (native notifications), a runtime
// of its own (the start-up check, the push start after sign-in). `why` names it in the log. An
// exception escaping `body` is logged and ends only that thread. False (logged) when no thread
// could be started.
bool start_own_thread(const char* why, std::function<void()> body);

// Waits for `d` on the current coroutine's executor. Cancellable.
Task<void> sleep_for(std::chrono::steady_clock::duration d);

// Runs a coroutine to completion on a fresh io_context in the calling thread. For the
// operating-system threads that own a runtime of their own (start-up verification, MQTT start).
template <class T>
T block_on(Task<T> task) {
  asio::io_context ctx;
  std::exception_ptr error;
  std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
  asio::co_spawn(ctx, std::move(task), [&](std::exception_ptr e, auto... v) {
    error = e;
    if constexpr (sizeof...(v) > 0) result.emplace(std::move(v)...);
  });
  ctx.run();
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) return std::move(*result);
}

}  // namespace runtime
