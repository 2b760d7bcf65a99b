// The push listener starts once per process: the services' flag keeps a second start (another
// root, a second render) from running a second listener.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "runtime/runtime.hpp"
#include "runtime/scope.hpp"
#include "services/services.hpp"
#include "tasks/push_listener.hpp"

namespace {

using namespace std::chrono_literals;

// A record whose listener counts its polls in `polls` (no push client is ever made: it only
// waits).
services::Services counting(std::atomic<int>& polls, push::LazyMqttClient& none) {
  services::Services s;
  s.mqtt = &none;
  s.sleep = [&polls](std::chrono::steady_clock::duration d) {
    ++polls;
    return runtime::sleep_for(d);
  };
  return s;
}

TEST(PushListenerStart, OncePerProcess) {
  runtime::asio::io_context ctx;
  std::atomic<bool> started{false};
  std::atomic<int> first{0}, second{0}, third{0};
  push::LazyMqttClient none;
  auto first_record = counting(first, none);
  auto second_record = counting(second, none);
  auto third_record = counting(third, none);
  {
    // Two roots of one process (a window made again, a second render) share the flag.
    runtime::Scope a(ctx.get_executor());
    runtime::Scope b(ctx.get_executor());
    EXPECT_TRUE(tasks::start_push_listener_once(a, started, first_record, {.poll = 1ms}));
    EXPECT_FALSE(tasks::start_push_listener_once(a, started, second_record, {.poll = 1ms}));
    EXPECT_FALSE(tasks::start_push_listener_once(b, started, third_record, {.poll = 1ms}));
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
