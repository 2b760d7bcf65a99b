#pragma once
// The one way to start background work. `spawn` starts a task that belongs to nobody (it lives
// until it ends); a `Scope` starts tasks that end together (scope.hpp). Either way a failure
// other than cancellation ends only that task and leaves one warning in the log naming the work;
// nothing is dropped without a trace.
#include <exception>
#include <string>
#include <string_view>

#include "runtime/runtime.hpp"

namespace runtime {

// Whether `e` is the cancellation of a task (a scope or a timer cancelled it), not a failure.
bool is_cancellation(std::exception_ptr e);

// Logs how `what` ended when it ended by a failure; cancellation and success say nothing.
void log_task_end(std::string_view what, std::exception_ptr e);

// Starts `task` on `ex` and returns at once. `what` names the work in the log.
void spawn(asio::any_io_executor ex, Task<void> task, std::string what);

// From inside a coroutine: starts `task` on the current executor and returns at once.
Task<void> spawn_here(Task<void> task, std::string what);

}  // namespace runtime
