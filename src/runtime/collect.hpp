#pragma once
// Collectors start tool processes and may block for seconds: they run on the blocking pool, never
// on the caller's loop. This is the one way to call one from a coroutine.
#include <exception>
#include <string>
#include <type_traits>
#include <utility>

#include <tl/expected.hpp>

#include "runtime/runtime.hpp"

namespace runtime {

// Runs `collect` on the blocking pool. Its value, or what it threw (the caller words the failure).
template <class F, class R = std::invoke_result_t<F&>>
Task<tl::expected<R, std::exception_ptr>> collect_on_pool(F collect) {
  // A named callable, not a temporary inside the co_await: GCC 12 destroys such a temporary
  // twice.
  auto work = [collect = std::move(collect)]() mutable { return collect(); };
  try {
    co_return co_await run_blocking(std::move(work));
  } catch (...) {
    co_return tl::unexpected(std::current_exception());
  }
}

// The text of what a collector threw.
std::string collect_failure_text(std::exception_ptr e);

}  // namespace runtime
