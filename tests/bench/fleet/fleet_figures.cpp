#include "fleet_figures.hpp"

#include <algorithm>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

namespace bench {

std::vector<FleetEvent> read_events(const std::filesystem::path& file) {
  std::vector<FleetEvent> out;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (in.eof()) break;  // no newline yet: still being written
    std::istringstream fields(line);
    long long ns = 0;
    FleetEvent e;
    std::string what;
    if (!(fields >> ns >> e.device >> what)) continue;
    e.at = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
    e.kind = what == "watchdog"  ? FleetEventKind::Watchdog
             : what == "startup" ? FleetEventKind::Startup
                                 : FleetEventKind::Attempt;
    out.push_back(e);
  }
  return out;
}

size_t watchdogs_started(const std::vector<FleetEvent>& events) {
  std::set<size_t> devices;
  for (const auto& e : events)
    if (e.kind == FleetEventKind::Watchdog) devices.insert(e.device);
  return devices.size();
}

std::string AttemptProfile::per_second_text() const {
  size_t end = per_second.size();
  while (end > 0 && per_second[end - 1] == 0) --end;
  std::string text;
  for (size_t i = 0; i < end; ++i) {
    if (i > 0) text += ',';
    text += std::to_string(per_second[i]);
  }
  return text.empty() ? "0" : text;
}

double AttemptProfile::peak_rate_over(size_t seconds) const {
  if (seconds == 0 || per_second.empty()) return 0;
  seconds = std::min(seconds, per_second.size());
  size_t sum = 0, best = 0;
  for (size_t i = 0; i < per_second.size(); ++i) {
    sum += per_second[i];
    if (i >= seconds) sum -= per_second[i - seconds];
    if (i + 1 >= seconds) best = std::max(best, sum);
  }
  return double(best) / double(seconds);
}

double independent_spread_median_peak(size_t devices, int round_s, int trials) {
  if (devices == 0 || round_s <= 0 || trials <= 0) return 0;
  std::mt19937_64 random(20270103);
  std::uniform_int_distribution<int> second(0, round_s - 1);
  std::vector<size_t> peaks;
  std::vector<size_t> counts(static_cast<size_t>(round_s));
  for (int t = 0; t < trials; ++t) {
    std::fill(counts.begin(), counts.end(), size_t{0});
    for (size_t d = 0; d < devices; ++d) ++counts[size_t(second(random))];
    peaks.push_back(*std::max_element(counts.begin(), counts.end()));
  }
  std::nth_element(peaks.begin(), peaks.begin() + long(peaks.size() / 2), peaks.end());
  return double(peaks[peaks.size() / 2]);
}

AttemptProfile attempt_profile(const std::vector<FleetEvent>& events,
                               std::chrono::steady_clock::time_point from,
                               std::chrono::steady_clock::time_point to) {
  AttemptProfile p;
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(to - from).count() + 1;
  p.per_second.assign(size_t(std::max<long long>(seconds, 1)), 0);
  for (const auto& e : events) {
    if (e.kind == FleetEventKind::Watchdog || e.at < from || e.at >= to) continue;
    if (e.kind == FleetEventKind::Startup) ++p.startup;
    auto s = size_t(std::chrono::duration_cast<std::chrono::seconds>(e.at - from).count());
    ++p.per_second[s];
    ++p.total;
  }
  p.peak = p.per_second.empty() ? 0 : *std::max_element(p.per_second.begin(), p.per_second.end());
  return p;
}

}  // namespace bench
