#include "push/notification_queue.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A flood against a delivery that hangs until released. The worker has taken the first
// notification before the flood begins, so the figures are exact: one worker thread does every
// delivery, the queue holds its capacity and no more, and the newest are the ones shown.
TEST(NotificationQueue, AFloodUsesOneWorkerAndDropsTheOldest) {
  std::mutex m;
  std::condition_variable cv;
  bool taken = false;
  bool released = false;
  std::vector<std::string> shown;
  std::set<std::thread::id> threads;
  constexpr int kFlood = 2000;
  constexpr std::size_t kCapacity = 8;
  {
    push::NotificationQueue queue(kCapacity, [&](const std::string& title, const std::string&) {
      std::unique_lock lock(m);
      taken = true;
      cv.notify_all();
      cv.wait(lock, [&] { return released; });
      shown.push_back(title);
      threads.insert(std::this_thread::get_id());
    });
    queue.push("first", "body");
    {
      std::unique_lock lock(m);
      ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return taken; }));
    }
    for (int i = 0; i < kFlood; ++i) queue.push("n" + std::to_string(i), "body");
    EXPECT_EQ(queue.stats().dropped, static_cast<std::uint64_t>(kFlood) - kCapacity);
    {
      std::lock_guard lock(m);
      released = true;
    }
    cv.notify_all();
    for (int i = 0; i < 1000; ++i) {
      auto s = queue.stats();
      if (s.delivered + s.dropped == kFlood + 1) break;
      std::this_thread::sleep_for(10ms);
    }
    auto stats = queue.stats();
    EXPECT_EQ(stats.delivered, kCapacity + 1);  // the first, then the queue's capacity
    EXPECT_EQ(stats.dropped, static_cast<std::uint64_t>(kFlood) - kCapacity);
  }
  EXPECT_EQ(threads.size(), 1u);
  std::vector<std::string> expected{"first"};
  for (int i = kFlood - int(kCapacity); i < kFlood; ++i)
    expected.push_back("n" + std::to_string(i));
  EXPECT_EQ(shown, expected);
}

TEST(NotificationQueue, AFailingDeliveryDoesNotStopTheWorker) {
  std::mutex m;
  std::vector<std::string> shown;
  push::NotificationQueue queue(4, [&](const std::string& title, const std::string&) {
    if (title == "bad") throw std::runtime_error("no notification service");
    std::lock_guard lock(m);
    shown.push_back(title);
  });
  queue.push("bad", "");
  queue.push("good", "");
  for (int i = 0; i < 500 && queue.stats().delivered < 2; ++i) std::this_thread::sleep_for(10ms);
  std::lock_guard lock(m);
  EXPECT_EQ(shown, std::vector<std::string>{"good"});
}

}  // namespace
