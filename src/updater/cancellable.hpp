#pragma once
// Blocking work that its awaiting coroutine can abandon: when the awaiter is cancelled,
// `on_cancel` runs at once on the canceller's thread (it must be thread-safe and should make the
// work return soon, e.g. by setting a stop flag); the awaiter still resumes only when the work has
// returned, so nothing it uses is freed under it.
#include <exception>
#include <type_traits>
#include <utility>

#include "runtime/runtime.hpp"

namespace updater {

template <class F, class C>
runtime::Task<std::invoke_result_t<F&>> run_blocking_cancellable(F fn, C on_cancel) {
  namespace asio = runtime::asio;
  using R = std::invoke_result_t<F&>;
  auto initiate = [](auto handler, F f, C c) {
    auto slot = asio::get_associated_cancellation_slot(handler);
    if (slot.is_connected()) {
      slot.assign([c = std::move(c)](asio::cancellation_type) mutable { c(); });
    }
    auto work = asio::make_work_guard(asio::get_associated_executor(handler));
    asio::post(runtime::blocking_pool(), [f = std::move(f), handler = std::move(handler),
                                          work = std::move(work), slot]() mutable {
      std::exception_ptr error;
      runtime::detail::Outcome<R> out;
      try {
        if constexpr (std::is_void_v<R>)
          f();
        else
          out.value.emplace(f());
      } catch (...) {
        error = std::current_exception();
      }
      auto ex = work.get_executor();
      asio::dispatch(ex,
                     [handler = std::move(handler), error, out = std::move(out), slot]() mutable {
                       // The work is over; a later cancellation must not reach its stop hook.
                       if (slot.is_connected()) slot.clear();
                       std::move(handler)(error, std::move(out));
                     });
    });
  };
  auto out = co_await asio::async_initiate<const asio::use_awaitable_t<>&,
                                           void(std::exception_ptr, runtime::detail::Outcome<R>)>(
      std::move(initiate), asio::use_awaitable, std::move(fn), std::move(on_cancel));
  if constexpr (!std::is_void_v<R>) co_return std::move(*out.value);
}

}  // namespace updater
