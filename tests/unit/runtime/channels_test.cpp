/*
 * Tests how values and endings pass between coroutines and plain threads: the bounded channel, the
 * broadcast ring, the one-time channel, the scope that cancels its tasks, and run_blocking.
 * Coroutines are driven to their end by block_on, by an io_context run for a limited time, or by
 * the application's runtime. Short sleeps give the other side time to reach its waiting point
 * before the state is checked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "runtime/broadcast.hpp"
#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/runtime.hpp"
#include "runtime/scope.hpp"

using namespace std::chrono_literals;
using runtime::asio::awaitable;
using runtime::asio::use_awaitable;
namespace asio = runtime::asio;

namespace {

// Runs a coroutine on its own io_context until it finishes.
template <class T>
T run(asio::awaitable<T> task) {
  return runtime::block_on(std::move(task));
}

}  // namespace

TEST(Channel, ForeignThreadSenderBlocksWhileFullAndEverythingArrivesInOrder) {
  runtime::Channel<int> ch(4);
  std::atomic<int> sent{0};
  std::thread producer([&] {
    for (int i = 0; i < 100; ++i) {
      ASSERT_TRUE(ch.blocking_send(i));
      sent = i + 1;
    }
  });
  // Nothing has been received yet, so four sends fill the channel and the fifth waits inside
  // blocking_send. The counter is raised after a send returns and therefore stands at 4.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(sent.load(), 4) << "the producer must stop at the capacity";
  auto received = run([&]() -> awaitable<std::vector<int>> {
    std::vector<int> got;
    while (got.size() < 100) {
      auto v = co_await ch.receive();
      got.push_back(*v);
      // The pause lets the producer fill the channel again, so it has to block many times during
      // the run and not just at the start.
      if (got.size() % 10 == 0) co_await runtime::sleep_for(1ms);  // a slow consumer
    }
    co_return got;
  }());
  producer.join();
  for (int i = 0; i < 100; ++i) EXPECT_EQ(received[i], i);
}

TEST(Channel, AwaitingSenderWaitsForSpaceAndCloseDrainsThenEnds) {
  runtime::Channel<int> ch(1);
  auto result = run([&]() -> awaitable<std::vector<int>> {
    auto ex = co_await asio::this_coro::executor;
    // Sender and receiver share one executor. With room for one value, the second send has to
    // suspend until the receiver has taken 0; a send that blocked the thread would stop both. The
    // lambda holds a copy of the channel, which refers to the same queue.
    asio::co_spawn(
        ex,
        [ch]() mutable -> awaitable<void> {
          for (int i = 0; i < 3; ++i) co_await ch.send(i);
          ch.close();
        },
        asio::detached);
    // Closing does not discard what is still queued: the loop gets 2 as well and ends at the empty
    // result that follows.
    std::vector<int> got;
    while (auto v = co_await ch.receive()) got.push_back(*v);
    co_return got;
  }());
  EXPECT_EQ(result, (std::vector<int>{0, 1, 2}));
  EXPECT_FALSE(ch.try_send(9));
  EXPECT_FALSE(ch.blocking_send(9)) << "a closed channel refuses senders instead of blocking";
}

TEST(Channel, CloseWakesBlockedForeignSender) {
  runtime::Channel<int> ch(1);
  ASSERT_TRUE(ch.try_send(1));
  // Starts as true so that the false checked below must come from blocking_send. The channel is
  // full already, so the send cannot succeed whether the close comes before or after the thread
  // begins to wait.
  std::atomic<bool> result{true};
  std::thread t([&] { result = ch.blocking_send(2); });
  std::this_thread::sleep_for(20ms);
  ch.close();
  t.join();
  EXPECT_FALSE(result.load());
}

TEST(Broadcast, EveryReceiverSeesEveryValueAndASlowOneIsToldHowManyItMissed) {
  runtime::Broadcast<int> b(3);
  auto fast = b.subscribe();
  auto slow = b.subscribe();
  EXPECT_EQ(b.send(1), 2u);
  EXPECT_EQ(*fast.try_receive(), 1);
  for (int i = 2; i <= 5; ++i) b.send(i);
  // Values 1..5 were sent; the ring holds 3..5, so the slow receiver missed 1 and 2.
  auto lag = slow.try_receive();
  ASSERT_FALSE(lag.has_value());
  EXPECT_EQ(lag.error().kind, runtime::RecvError::Kind::Lagged);
  EXPECT_EQ(lag.error().skipped, 2u);
  EXPECT_EQ(*slow.try_receive(), 3);
  // The fast receiver had read 1 before the ring moved on, so it missed just the 2. Each receiver
  // keeps its own position, and a lag is reported once before reading goes on at 3.
  EXPECT_EQ(fast.try_receive().error().skipped, 1u);
  EXPECT_EQ(*fast.try_receive(), 3);
  EXPECT_EQ(slow.try_receive().value(), 4);
  EXPECT_EQ(slow.try_receive().value(), 5);
  EXPECT_EQ(slow.try_receive().error().kind, runtime::RecvError::Kind::Empty);
}

TEST(Broadcast, SendWithoutReceiversIsDroppedAndCloseEndsWaiters) {
  runtime::Broadcast<int> b(100);
  EXPECT_EQ(b.send(1), 0u);
  auto r = b.subscribe();
  auto got = run([&]() -> awaitable<std::vector<int>> {
    auto ex = co_await asio::this_coro::executor;
    asio::co_spawn(
        ex,
        [&b]() -> awaitable<void> {
          // The delay lets the receiver begin to wait, so the value has to wake it. The close
          // follows at once, and the 7 must still arrive before the receiver is told of the end.
          co_await runtime::sleep_for(5ms);
          b.send(7);
          b.close();
        },
        asio::detached);
    std::vector<int> values;
    for (;;) {
      auto v = co_await r.receive();
      if (!v) {
        EXPECT_EQ(v.error().kind, runtime::RecvError::Kind::Closed);
        break;
      }
      values.push_back(*v);
    }
    co_return values;
  }());
  EXPECT_EQ(got, (std::vector<int>{7}));
  {
    // The block ends the life of the second receiver; the count must drop with its destruction,
    // without a call to unsubscribe.
    auto extra = b.subscribe();
    EXPECT_EQ(b.receiver_count(), 2u);
  }
  EXPECT_EQ(b.receiver_count(), 1u);
}

TEST(OneShot, DeliversOnceAndCloseGivesNone) {
  runtime::OneShot<std::string> a;
  // The thread works on a copy, and the value still reaches the original: copies share one slot.
  // That slot is used up after the delivery, so the later send is refused.
  std::thread t([a]() mutable { a.send("done"); });
  EXPECT_EQ(run(a.receive()), std::optional<std::string>("done"));
  t.join();
  EXPECT_FALSE(a.send("again"));
  runtime::OneShot<int> b;
  // A close without a value must end the wait with an empty result; otherwise the receive below
  // would hang.
  b.close();
  EXPECT_EQ(run(b.receive()), std::nullopt);
}

TEST(Scope, CancelEndsWaitingTasksAndRefusesNewOnes) {
  asio::io_context ctx;
  runtime::Channel<int> ch(1);
  std::atomic<int> finished{0}, aborted{0};
  // Held by pointer so that the test can destroy the scope while its tasks are waiting: three on a
  // channel that stays empty, one on a timer of an hour.
  auto scope = std::make_unique<runtime::Scope>(ctx.get_executor());
  for (int i = 0; i < 3; ++i) {
    scope->spawn([&]() -> awaitable<void> {
      try {
        co_await ch.receive();  // never satisfied
        ++finished;
      } catch (const boost::system::system_error&) {
        ++aborted;
        // The exception is counted and passed on, so the coroutine ends as a cancelled one would
        // without the handler.
        throw;
      }
    });
  }
  scope->spawn([&]() -> awaitable<void> {
    try {
      co_await runtime::sleep_for(1h);
    } catch (const boost::system::system_error&) {
      ++aborted;
      throw;
    }
  });
  ctx.run_for(20ms);
  EXPECT_EQ(scope->running(), 4u);
  // Destroying the scope asks the tasks to stop, but they run their handlers on the io_context, so
  // the counts are checked after it has run again.
  scope.reset();  // leaving the page
  ctx.restart();
  ctx.run_for(50ms);
  EXPECT_EQ(aborted.load(), 4);
  EXPECT_EQ(finished.load(), 0);
  runtime::Scope closed(ctx.get_executor());
  closed.cancel();
  closed.spawn([&]() -> awaitable<void> {
    ++finished;
    co_return;
  });
  // An io_context that has run out of work stays stopped until restart. Without this call the next
  // run could return at once, and the unchanged count would prove nothing.
  ctx.restart();
  ctx.run_for(10ms);
  EXPECT_EQ(finished.load(), 0) << "a cancelled scope starts nothing";
}

TEST(RunBlocking, RunsOffTheLoopAndCarriesValuesAndExceptionsBack) {
  auto& rt = runtime::app_runtime();
  // The test thread waits on the future, which keeps the promise and the other locals alive while
  // the coroutine uses them by reference.
  std::promise<std::pair<bool, int>> p;
  asio::co_spawn(
      rt.executor(),
      [&]() -> awaitable<void> {
        auto loop_thread = std::this_thread::get_id();
        auto on_other = co_await runtime::run_blocking(
            [&] { return std::this_thread::get_id() != loop_thread; });
        int caught = 0;
        try {
          co_await runtime::run_blocking([]() -> int { throw std::runtime_error("x"); });
        } catch (const std::runtime_error&) {
          // Three outcomes are told apart: 1 for an exception caught back on the loop thread, -1
          // for one caught on another thread, and 0 for none at all.
          caught = std::this_thread::get_id() == loop_thread ? 1 : -1;
        }
        p.set_value({on_other, caught});
      },
      asio::detached);
  auto [on_other, caught] = p.get_future().get();
  EXPECT_TRUE(on_other);
  EXPECT_EQ(caught, 1) << "the exception must reach the caller back on its own thread";
}
