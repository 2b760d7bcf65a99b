#pragma once
// The one way to start background work. `spawn` starts a task that belongs to nobody (it lives
// until it ends); a `Scope` starts tasks that end together (scope.hpp). Either way a failure
// other than cancellation ends only that task and leaves one warning in the log naming the work;
// nothing is dropped without a trace.
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "runtime/runtime.hpp"

namespace runtime {

// Whether `e` is the cancellation of a task (a scope or a timer cancelled it), not a failure.
bool is_cancellation(std::exception_ptr e);

// Logs how `what` ended when it ended by a failure; cancellation and success say nothing.
void log_task_end(std::string_view what, std::exception_ptr e);

// Told how a spawned task ended: null after success, else the failure or the cancellation (a
// failure is already in the log by then). Runs on the task's executor.
using TaskEnded = std::function<void(std::exception_ptr)>;

// The completion of every spawned task: logs a failure under `what`, then tells `ended`.
inline auto end_handler(std::string what, TaskEnded ended) {
  return [what = std::move(what), ended = std::move(ended)](std::exception_ptr e) {
    log_task_end(what, e);
    if (ended) ended(e);
  };
}

// Starts `task` on `ex` and returns at once. `what` names the work in the log; `ended`, when
// given, hears how the task ended.
void spawn(asio::any_io_executor ex, Task<void> task, std::string what, TaskEnded ended = {});

// Starts the coroutine that `make_task()` returns, keeping the callable (and so a lambda's
// captures) alive until the task ends. Prefer this for lambdas.
template <class F>
requires std::is_invocable_r_v<Task<void>, F&> void spawn(asio::any_io_executor ex, F make_task,
                                                          std::string what, TaskEnded ended = {}) {
  asio::co_spawn(std::move(ex), std::move(make_task),
                 end_handler(std::move(what), std::move(ended)));
}

// From inside a coroutine: starts `task` on the current executor and returns at once.
Task<void> spawn_here(Task<void> task, std::string what);

}  // namespace runtime
