// The whole native Linux inventory (hardware and software, without the external address lookup,
// which is a network wait) against listing the package database alone with dpkg-query, on this
// machine, median of 7 runs each, interleaved. Goal: ratio (ours / dpkg-query) <= 1.0.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "inventory/command_runner.hpp"
#include "inventory/linux/collect.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class F>
double millis(F&& fn) {
  auto t0 = Clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

int main() {
  constexpr int RUNS = 7;
  std::vector<double> ours, dpkg;
  size_t packages = 0, listed_lines = 0, disks = 0;
  // One warm-up of each, so both start from the same file cache.
  inventory::native_linux::installed_software();
  inventory::run_command("dpkg-query", {"-W", "-f=${Package}\t${Version}\n"});
  for (int i = 0; i < RUNS; ++i) {
    ours.push_back(millis([&] {
      auto info = inventory::native_linux::collect_system_info(false);
      auto software = inventory::native_linux::installed_software();
      packages = software.size();
      disks = info.disks.size();
    }));
    dpkg.push_back(millis([&] {
      auto out = inventory::run_command("dpkg-query", {"-W", "-f=${Package}\t${Version}\n"});
      listed_lines = out ? static_cast<size_t>(std::count(out->begin(), out->end(), '\n')) : 0;
    }));
  }
  if (listed_lines == 0) {
    std::fprintf(stderr, "dpkg-query listed nothing: no reference on this machine\n");
    return 1;
  }
  double a = median(ours), b = median(dpkg);
  std::printf("runs: %d\n", RUNS);
  std::printf("packages_ours: %zu\n", packages);
  std::printf("packages_dpkg_query: %zu\n", listed_lines);
  std::printf("disks: %zu\n", disks);
  std::printf("ours_ms: %.2f\n", a);
  std::printf("dpkg_query_ms: %.2f\n", b);
  std::printf("ratio: %.3f\n", a / b);
  return 0;
}
