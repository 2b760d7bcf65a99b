#pragma once
// The app runtime: one asio::io_context driven by one thread ("the user-interface event loop"),
// and the blocking pool where process runs, file I/O and transfers happen.
#include <chrono>
#include <exception>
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

// Runs `fn` on the blocking pool and resumes the awaiting coroutine on its own executor with the
// result (or the exception). The awaiting coroutine stays suspended for the whole run, so a
// cancellation of the caller takes effect at its next suspension point; work already on the pool
// is not stopped by it (give such work a stop flag).
//
// g++ 12 miscompiles a capturing lambda written inside a co_await expression (a use-after-free):
// name the lambda first and move it in:
//   auto work = [req = std::move(req)] { return perform(req); };
//   auto r = co_await runtime::run_blocking(std::move(work));
template <class F>
Task<std::invoke_result_t<F&>> run_blocking(F fn) {
  using R = std::invoke_result_t<F&>;
  auto initiate = [](auto handler, F f) {
    auto work = asio::make_work_guard(asio::get_associated_executor(handler));
    asio::post(blocking_pool(),
               [f = std::move(f), handler = std::move(handler), work = std::move(work)]() mutable {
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
                 // The guard travels with the completion and ends on the awaiting side, so nothing
                 // here touches that executor after the result has been handed over (its owner may
                 // be gone).
                 auto ex = work.get_executor();
                 asio::dispatch(ex, [handler = std::move(handler), error, out = std::move(out),
                                     work = std::move(work)]() mutable {
                   auto guard = std::move(work);
                   std::move(handler)(error, std::move(out));
                 });
               });
  };
  auto out = co_await asio::async_initiate<const asio::use_awaitable_t<>&,
                                           void(std::exception_ptr, detail::Outcome<R>)>(
      std::move(initiate), asio::use_awaitable, std::move(fn));
  if constexpr (!std::is_void_v<R>) co_return std::move(*out.value);
}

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
