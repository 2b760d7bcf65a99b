#pragma once
// Waits for work a test has handed to a single-threaded executor (a `runtime::Runtime`).
#include <future>

#include "runtime/runtime.hpp"

namespace test_support {

// Returns once everything posted to `executor` before this call has run, each up to its next
// wait: what a handler decides synchronously is then visible.
inline void run_queued(const runtime::asio::any_io_executor& executor) {
  std::promise<void> done;
  runtime::asio::post(executor, [&done] { done.set_value(); });
  done.get_future().wait();
}

}  // namespace test_support
