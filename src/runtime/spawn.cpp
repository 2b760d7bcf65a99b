#include "runtime/spawn.hpp"

#include <utility>

#include "util/log.hpp"

namespace runtime {

bool is_cancellation(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const boost::system::system_error& x) {
    return x.code() == asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}

void log_task_end(std::string_view what, std::exception_ptr e) {
  if (!e || is_cancellation(e)) return;
  util::log::warn(std::string(what) + " failed: " + util::log::exception_text(e));
}

void spawn(asio::any_io_executor ex, Task<void> task, std::string what, TaskEnded ended) {
  asio::co_spawn(std::move(ex), std::move(task), end_handler(std::move(what), std::move(ended)));
}

Task<void> spawn_here(Task<void> task, std::string what) {
  auto ex = co_await asio::this_coro::executor;
  spawn(std::move(ex), std::move(task), std::move(what));
}

}  // namespace runtime
