#pragma once
// A set of tasks that end together: a page owns a Scope, and leaving the page cancels every task
// spawned into it. Use a Scope from its executor's thread only, its destruction included (it
// cancels): debug builds check every spawn, cancel and end on that thread (sequence_checker.hpp).
// A task that fails (rather than being cancelled) leaves a warning in the log (runtime/spawn.hpp).
#include <list>
#include <memory>
#include <type_traits>

#include "runtime/runtime.hpp"
#include "runtime/sequence_checker.hpp"
#include "runtime/spawn.hpp"

namespace runtime {

class Scope {
 public:
  explicit Scope(asio::any_io_executor ex)
      : ex_(std::move(ex)), shared_(std::make_shared<Shared>()) {}
  ~Scope() { cancel(); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  // Starts `task` on the scope's executor. A failure ends the task and is logged, nothing more:
  // background work reports nothing to the user.
  void spawn(Task<void> task) { start(std::move(task)); }

  // Starts the coroutine that `make_task()` returns, keeping the callable (and so a lambda's
  // captures) alive until the task ends. Prefer this for lambdas.
  template <class F>
  requires std::is_invocable_r_v<Task<void>, F&> void spawn(F make_task) {
    start(std::move(make_task));
  }

  // Cancels every running task; later spawns are ignored.
  void cancel() {
    KORVANE_DCHECK_ON_SEQUENCE(shared_->sequence);
    shared_->cancelled = true;
    for (auto it = shared_->signals.begin(); it != shared_->signals.end();) {
      auto next = std::next(it);
      it->emit(asio::cancellation_type::terminal);
      it = next;
    }
  }

  bool cancelled() const {
    KORVANE_DCHECK_ON_SEQUENCE(shared_->sequence);
    return shared_->cancelled;
  }
  size_t running() const {
    KORVANE_DCHECK_ON_SEQUENCE(shared_->sequence);
    return shared_->signals.size();
  }
  const asio::any_io_executor& executor() const { return ex_; }

 private:
  template <class T>
  void start(T&& task_or_callable) {
    KORVANE_DCHECK_ON_SEQUENCE(shared_->sequence);
    if (shared_->cancelled) return;
    auto it = shared_->signals.emplace(shared_->signals.end());
    asio::co_spawn(
        ex_, std::forward<T>(task_or_callable),
        asio::bind_cancellation_slot(it->slot(), [shared = shared_, it](std::exception_ptr e) {
          // Ends run on the executor's thread: a scope used from any other thread fails here.
          KORVANE_DCHECK_ON_SEQUENCE(shared->sequence);
          shared->signals.erase(it);
          log_task_end("background task", e);
        }));
  }

  // Shared with the tasks' ends, which may come after the scope is gone.
  struct Shared {
    std::list<asio::cancellation_signal> signals;
    bool cancelled = false;
    [[no_unique_address]] SequenceChecker sequence;
  };
  asio::any_io_executor ex_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace runtime
