#include "tasks/reconnect_watchdog.hpp"

#include <cstdint>

namespace tasks {

namespace {

// FNV-1a, then a final mix: device ids that differ in one character (a numbered fleet) still
// land far apart.
uint64_t device_hash(std::string_view id) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : id) {
    h ^= c;
    h *= 1099511628211ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

}  // namespace

std::chrono::milliseconds watchdog_first_round(std::string_view device_id,
                                               std::chrono::milliseconds interval) {
  if (interval.count() <= 0) return std::chrono::milliseconds(0);
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(
      device_hash(device_id) % static_cast<uint64_t>(interval.count())));
}

runtime::Task<void> run_reconnect_watchdog(const services::Services& services,
                                           std::chrono::milliseconds interval) {
  auto round = std::chrono::steady_clock::duration(interval);
  auto* first = services.mqtt->get();
  if (auto id = first ? first->device_id() : std::nullopt)
    round = watchdog_first_round(*id, interval);
  for (;;) {
    co_await services.sleep(round);
    round = interval;
    auto* client = services.mqtt->get();
    if (client && client->connected()) continue;
    co_await services.reconnect_push();
  }
}

}  // namespace tasks
