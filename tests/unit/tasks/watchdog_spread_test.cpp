// The watchdog's first round is each device's own share of the minute, so devices that started
// together (a power cut in an office) are spread when the broker next goes away, instead of all
// coming back to it in the same second.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "api/client.hpp"
#include "push/client.hpp"
#include "runtime/runtime.hpp"
#include "services/services.hpp"
#include "support/client_deps.hpp"
#include "support/temp_folder.hpp"
#include "tasks/reconnect_watchdog.hpp"

namespace {

using namespace std::chrono_literals;
using tasks::watchdog_first_round;
constexpr std::chrono::milliseconds MINUTE = 60s;
constexpr size_t FLEET = 1000;

// Device ids as the client makes them (version-4 UUIDs), from a fixed seed.
std::vector<std::string> uuid_fleet() {
  std::mt19937_64 rng(37);
  std::vector<std::string> ids;
  for (size_t i = 0; i < FLEET; ++i) {
    uint64_t a = rng(), b = rng();
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-4%03x-%04x-%012llx", unsigned(a >> 32),
                  unsigned(a >> 16) & 0xffff, unsigned(a) & 0xfff,
                  0x8000 | (unsigned(b >> 48) & 0x3fff),
                  static_cast<unsigned long long>(b & 0xffffffffffffull));
    ids.push_back(text);
  }
  return ids;
}

// Ids that differ in a digit or two.
std::vector<std::string> numbered_fleet() {
  std::vector<std::string> ids;
  for (size_t i = 0; i < FLEET; ++i) ids.push_back("office-pc-" + std::to_string(i));
  return ids;
}

TEST(WatchdogFirstRound, WithinTheIntervalAndFixedByTheDeviceId) {
  struct Case {
    std::string id;
    std::chrono::milliseconds interval;
  };
  for (const auto& c : {Case{"", MINUTE}, Case{"abc", MINUTE}, Case{"abd", MINUTE},
                        Case{"3f2a9c4e-7b1d-4e8a-9c0f-5d6e7f8a9b0c", MINUTE}, Case{"abc", 300ms},
                        Case{"abc", 1ms}}) {
    SCOPED_TRACE(c.id + " / " + std::to_string(c.interval.count()) + " ms");
    auto round = watchdog_first_round(c.id, c.interval);
    EXPECT_GE(round.count(), 0);
    EXPECT_LT(round, c.interval);
    // The same after every start: a device keeps its place in the minute.
    EXPECT_EQ(round, watchdog_first_round(c.id, c.interval));
  }
  EXPECT_EQ(watchdog_first_round("abc", 0ms), 0ms);
}

TEST(WatchdogFirstRound, SpreadsAFleetEvenlyOverTheMinute) {
  const double per_second = double(FLEET) / 60.0;
  for (const auto& [name, ids] :
       {std::pair{"uuids", uuid_fleet()}, std::pair{"numbered", numbered_fleet()}}) {
    SCOPED_TRACE(name);
    std::vector<int> seconds(60, 0);
    for (const auto& id : ids) {
      auto s = watchdog_first_round(id, MINUTE).count() / 1000;
      ++seconds[size_t(std::clamp<long long>(s, 0, 59))];
    }
    // No second carries much more than its share, and every ten seconds carry about theirs.
    EXPECT_LE(*std::max_element(seconds.begin(), seconds.end()), 2 * per_second);
    for (size_t from = 0; from < 60; from += 10) {
      int sum = 0;
      for (size_t s = from; s < from + 10; ++s) sum += seconds[s];
      EXPECT_NEAR(sum, 10 * per_second, 0.25 * 10 * per_second) << "from second " << from;
    }
  }
}

struct Stop {};
runtime::Task<void> stop_here() {
  throw Stop{};
  co_return;
}
runtime::Task<void> count(int* n) {
  ++*n;
  co_return;
}

TEST(ReconnectWatchdog, FirstRoundIsTheDevicesShareThenWholeIntervals) {
  // A connect to a port where nothing listens gives the client its device id and nothing else.
  push::LazyMqttClient push_client;
  push::MqttClient& mqtt = push_client.get_or_init();
  mqtt.set_wait_policy({1, 1ms, 0ms});
  (void)runtime::block_on(mqtt.connect("127.0.0.1", 9, "office-pc-7", "token"));
  ASSERT_EQ(mqtt.device_id(), std::optional<std::string>("office-pc-7"));

  int reconnects = 0;
  std::vector<std::chrono::steady_clock::duration> slept;
  services::Services deps;
  deps.reconnect_push = [&reconnects] { return count(&reconnects); };
  deps.mqtt = &push_client;
  deps.sleep = [&slept](std::chrono::steady_clock::duration d) {
    slept.push_back(d);
    return slept.size() < 3 ? runtime::sleep_for(0ms) : stop_here();
  };
  EXPECT_THROW(runtime::block_on(tasks::run_reconnect_watchdog(deps, MINUTE)), Stop);

  std::vector<std::chrono::steady_clock::duration> expected = {
      watchdog_first_round("office-pc-7", MINUTE), MINUTE, MINUTE};
  EXPECT_EQ(slept, expected);
  EXPECT_EQ(reconnects, 2);  // down after each round
}

}  // namespace
