#include "fleet_figures.hpp"

#include <algorithm>
#include <fstream>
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
