#include "runtime/runtime.hpp"

#include <string>
#include <system_error>

#include "util/log.hpp"

namespace runtime {

Runtime::Runtime() : guard_(asio::make_work_guard(ctx_)) {
  thread_ = std::thread([this] {
    // A task that throws must not take the loop down with it.
    for (;;) {
      try {
        ctx_.run();
        break;
      } catch (...) {
        util::log::warn("app runtime task failed: " + util::log::current_exception_text());
      }
    }
  });
}

Runtime::~Runtime() {
  stop();
}

void Runtime::stop() {
  guard_.reset();
  ctx_.stop();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool start_own_thread(const char* why, std::function<void()> body) {
  try {
    std::thread([why, body = std::move(body)] {
      try {
        body();
      } catch (...) {
        util::log::warn(std::string(why) + ": " + util::log::current_exception_text());
      }
    }).detach();
    return true;
  } catch (const std::system_error& e) {
    util::log::warn(std::string(why) + ": no thread could be started: " + e.what());
    return false;
  }
}

Runtime& app_runtime() {
  static auto* rt = new Runtime();
  return *rt;
}

asio::thread_pool& blocking_pool() {
  // Inventory collection runs several tool processes at once; transfers and file I/O share it.
  static auto* pool = new asio::thread_pool(16);
  return *pool;
}

Task<void> sleep_for(std::chrono::steady_clock::duration d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace runtime
