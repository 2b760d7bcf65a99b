// The push listener starts once per process: the services' flag keeps a second start (another
// root, a second render) from running a second listener.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "runtime/runtime.hpp"
#include "runtime/scope.hpp"
#include "tasks/push_listener.hpp"

namespace {

using namespace std::chrono_literals;

// Deps whose listener counts its polls in `polls` (no push client: it only ever waits).
tasks::TaskDeps counting(std::atomic<int>& polls) {
  tasks::TaskDeps deps;
  deps.sleep = [](std::chrono::steady_clock::duration d) { return runtime::sleep_for(d); };
  deps.listener_poll = 1ms;
  deps.mqtt = [&polls]() -> push::MqttClient* {
    ++polls;
    return nullptr;
  };
  return deps;
}

TEST(PushListenerStart, OncePerProcess) {
  runtime::asio::io_context ctx;
  std::atomic<bool> started{false};
  std::atomic<int> first{0}, second{0}, third{0};
  {
    // Two roots of one process (a window made again, a second render) share the flag.
    runtime::Scope a(ctx.get_executor());
    runtime::Scope b(ctx.get_executor());
    EXPECT_TRUE(tasks::start_push_listener_once(a, started, counting(first)));
    EXPECT_FALSE(tasks::start_push_listener_once(a, started, counting(second)));
    EXPECT_FALSE(tasks::start_push_listener_once(b, started, counting(third)));
    ctx.run_for(200ms);
    EXPECT_TRUE(started.load());
    EXPECT_GT(first.load(), 0);
    EXPECT_EQ(second.load(), 0);
    EXPECT_EQ(third.load(), 0);
    a.cancel();
    b.cancel();
    ctx.run_for(50ms);
  }
}

}  // namespace
