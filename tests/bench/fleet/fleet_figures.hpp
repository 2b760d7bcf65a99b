#pragma once
// What the fleet's workers wrote down, and the per-second profile of the reconnect attempts.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

enum class FleetEventKind {
  Attempt,  // a call of the reconnect entry (the watchdog's)
  Startup,  // the reconnect entry called by the start-up connect
  Watchdog  // the device's watchdog started
};

struct FleetEvent {
  std::chrono::steady_clock::time_point at;
  size_t device = 0;
  FleetEventKind kind = FleetEventKind::Attempt;
};

// One worker's attempts file; a line still being written is left out.
std::vector<FleetEvent> read_events(const std::filesystem::path& file);

// Devices whose watchdog has started.
size_t watchdogs_started(const std::vector<FleetEvent>& events);

struct AttemptProfile {
  size_t total = 0;                     // every call of the reconnect entry
  size_t startup = 0;                   // of them, the start-up connects
  size_t peak = 0;                      // the most attempts in one second
  std::vector<size_t> per_second;       // second 0 starts at `from`
  std::string per_second_text() const;  // "3,0,17,..." without the trailing quiet seconds
  // The highest mean rate over `seconds` consecutive seconds (1: the same as `peak`).
  double peak_rate_over(size_t seconds) const;
};

// The attempts in [from, to), counted per whole second from `from`.
AttemptProfile attempt_profile(const std::vector<FleetEvent>& events,
                               std::chrono::steady_clock::time_point from,
                               std::chrono::steady_clock::time_point to);

// What independent devices give at best: `devices` moments drawn uniformly over a round of
// `round_s` seconds, counted per whole second; the median, over `trials` draws, of the busiest
// second. A fleet whose devices each pick their own moment cannot beat this without talking to
// each other. Fixed seed: the same figure every run.
double independent_spread_median_peak(size_t devices, int round_s, int trials = 2000);

}  // namespace bench
