// The check after a network change or a wake: when it reconnects, and how a burst of events
// becomes one reconnect. Time is a fake clock: the quiet time passes when the test says so.
#include <gtest/gtest.h>

#include <vector>

#include "push/client.hpp"
#include "services/services.hpp"
#include "tasks/event_reconnect.hpp"

namespace {

using namespace std::chrono_literals;
using PushHealth = push::Health;
using tasks::SystemEvent;

TEST(NeedsReconnect, DownOrStaleConnectionsOnly) {
  struct Case {
    const char* name;
    PushHealth health;
    bool woke;
    bool expected;
  };
  const Case cases[] = {
      {"down", {false, false, std::nullopt}, false, true},
      {"down after a wake", {false, false, 3s}, true, true},
      {"attempt under way", {false, true, std::nullopt}, false, false},
      {"attempt under way after a wake", {false, true, std::nullopt}, true, false},
      {"up and heard lately", {true, false, 5s}, false, false},
      {"up, heard just within the keep-alive", {true, false, 35s}, false, false},
      {"up, keep-alive answer overdue", {true, false, 36s}, false, true},
      {"up, nothing ever heard", {true, false, std::nullopt}, false, true},
      {"up, heard lately, but from before a sleep", {true, false, 1s}, true, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tasks::needs_reconnect(c.health, c.woke), c.expected) << c.name;
}

// Drives an EventReconnect on a private io_context over a services record that holds only what it
// reads: the push connection's health, the push reconnect and a sleep that waits for `advance`.
class EventReconnectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    services.push_health = [this]() -> std::optional<PushHealth> { return health; };
    services.reconnect_push = [this]() -> runtime::Task<void> {
      ++reconnects;
      if (reconnect_succeeds) health = PushHealth{true, false, 0s, ++connection};
      co_return;
    };
    services.sleep = [this](std::chrono::steady_clock::duration d) -> runtime::Task<void> {
      sleeps.push_back(d);
      auto timer = std::make_shared<runtime::asio::steady_timer>(ctx.get_executor());
      timer->expires_at(runtime::asio::steady_timer::time_point::max());
      timers.push_back(timer);
      boost::system::error_code ec;
      co_await timer->async_wait(runtime::asio::redirect_error(runtime::asio::use_awaitable, ec));
    };
    trigger = tasks::EventReconnect::create(ctx.get_executor(), services, 300ms);
  }

  void settle() {
    ctx.restart();
    ctx.poll();
  }
  // Ends the quiet time of the check that waits.
  void advance() {
    for (auto& t : timers) t->cancel();
    timers.clear();
    settle();
  }

  // Declared before the context: it outlives every check the context still holds.
  services::Services services;
  runtime::asio::io_context ctx;
  std::optional<PushHealth> health = PushHealth{false, false, std::nullopt};
  bool reconnect_succeeds = true;
  int reconnects = 0;
  uint64_t connection = 0;
  std::vector<std::chrono::steady_clock::duration> sleeps;
  std::vector<std::shared_ptr<runtime::asio::steady_timer>> timers;
  std::shared_ptr<tasks::EventReconnect> trigger;
};

TEST_F(EventReconnectTest, ABurstOfEventsMakesOneReconnectAfterTheQuietTime) {
  for (int i = 0; i < 10; ++i) trigger->notify(SystemEvent::NetworkChanged);
  trigger->notify(SystemEvent::WokeFromSleep);
  settle();
  EXPECT_EQ(reconnects, 0) << "nothing before the quiet time has passed";
  ASSERT_EQ(sleeps.size(), 1u);
  EXPECT_EQ(sleeps[0], std::chrono::steady_clock::duration(300ms));
  advance();
  EXPECT_EQ(reconnects, 1);
  EXPECT_EQ(trigger->reconnects(), 1);
  EXPECT_TRUE(timers.empty()) << "no further check without a further event";
}

TEST_F(EventReconnectTest, AnEventAfterASuccessfulReconnectFindsTheConnectionFresh) {
  trigger->notify(SystemEvent::NetworkChanged);
  settle();
  advance();
  ASSERT_EQ(reconnects, 1);
  trigger->notify(SystemEvent::NetworkChanged);
  settle();
  advance();
  EXPECT_EQ(reconnects, 1);
}

TEST_F(EventReconnectTest, AHealthyConnectionIsLeftAloneAfterANetworkChange) {
  health = PushHealth{true, false, 2s};
  trigger->notify(SystemEvent::NetworkChanged);
  settle();
  advance();
  EXPECT_EQ(reconnects, 0);
}

TEST_F(EventReconnectTest, NoPushClientMeansNothingToBringBack) {
  health.reset();
  trigger->notify(SystemEvent::WokeFromSleep);
  settle();
  advance();
  EXPECT_EQ(reconnects, 0);
}

TEST_F(EventReconnectTest, AWakeKeepsCountingUntilAReconnectHasSucceeded) {
  // Woken, but the network is not back yet: the attempt fails and the old connection still
  // looks up. The network's return a moment later must still replace it.
  health = PushHealth{true, false, 1s};
  reconnect_succeeds = false;
  trigger->notify(SystemEvent::WokeFromSleep);
  settle();
  advance();
  ASSERT_EQ(reconnects, 1);
  reconnect_succeeds = true;
  trigger->notify(SystemEvent::NetworkChanged);
  settle();
  advance();
  EXPECT_EQ(reconnects, 2);
  // Now the connection is new: a further change leaves it.
  trigger->notify(SystemEvent::NetworkChanged);
  settle();
  advance();
  EXPECT_EQ(reconnects, 2);
}

TEST_F(EventReconnectTest, AnotherCallersAttemptIsWatchedUntilItEnds) {
  // The start-up check (or the watchdog) is connecting when the network changes. Its attempt is
  // left alone while it runs; when it fails, the event still brings the connection back.
  health = PushHealth{false, true, std::nullopt};
  trigger->notify(SystemEvent::NetworkChanged);
  settle();
  advance();
  advance();
  EXPECT_EQ(reconnects, 0);
  ASSERT_EQ(timers.size(), 1u) << "checked again while the attempt runs";
  health = PushHealth{false, false, std::nullopt};  // it failed
  advance();
  EXPECT_EQ(reconnects, 1);
  EXPECT_TRUE(timers.empty());

  // One that succeeds ends the watch without a reconnect of ours.
  health = PushHealth{false, true, std::nullopt};
  trigger->notify(SystemEvent::NetworkChanged);
  settle();
  advance();
  health = PushHealth{true, false, 0s, ++connection};
  advance();
  EXPECT_EQ(reconnects, 1);
  EXPECT_TRUE(timers.empty());
}

TEST_F(EventReconnectTest, AnEventDuringAReconnectGetsOneMoreCheckAfterIt) {
  // The reconnect itself waits (for the broker); an event meanwhile must not be lost.
  auto gate = std::make_shared<runtime::asio::steady_timer>(ctx.get_executor());
  gate->expires_at(runtime::asio::steady_timer::time_point::max());
  // A record of its own with the fixture's health; the gate it holds goes before the context.
  services::Services slow_services = services;
  slow_services.reconnect_push = [this, gate]() -> runtime::Task<void> {
    ++reconnects;
    boost::system::error_code ec;
    co_await gate->async_wait(runtime::asio::redirect_error(runtime::asio::use_awaitable, ec));
  };
  slow_services.sleep = [this](std::chrono::steady_clock::duration) -> runtime::Task<void> {
    auto timer = std::make_shared<runtime::asio::steady_timer>(ctx.get_executor());
    timer->expires_at(runtime::asio::steady_timer::time_point::max());
    timers.push_back(timer);
    boost::system::error_code ec;
    co_await timer->async_wait(runtime::asio::redirect_error(runtime::asio::use_awaitable, ec));
  };
  auto slow = tasks::EventReconnect::create(ctx.get_executor(), slow_services);
  slow->notify(SystemEvent::NetworkChanged);
  settle();
  advance();
  ASSERT_EQ(reconnects, 1);
  slow->notify(SystemEvent::NetworkChanged);  // while the reconnect runs: the attempt fails
  settle();
  EXPECT_TRUE(timers.empty()) << "no second check while the first reconnect runs";
  gate->cancel();  // the attempt ends; the connection is still down
  settle();
  ASSERT_EQ(timers.size(), 1u) << "the event that came meanwhile gets its check";
  advance();
  EXPECT_EQ(reconnects, 2);
  gate->cancel();
  settle();
}

}  // namespace
