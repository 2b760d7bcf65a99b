// A software list from a platform's collector, stamped with the local time of the collection.
#include <chrono>
#include <cstdio>
#include <ctime>

#include "inventory/collector.hpp"
#include "inventory/software_info.hpp"

namespace inventory {
namespace {

std::string rfc3339_local_now() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()) %
                std::chrono::seconds(1);
  if (micros.count() < 0) micros += std::chrono::seconds(1);
  std::tm local{};
  ::localtime_r(&t, &local);
  char base[32];
  std::strftime(base, sizeof base, "%Y-%m-%dT%H:%M:%S", &local);
  long offset = local.tm_gmtoff;
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  char out[64];
  std::snprintf(out, sizeof out, "%s.%06lld%c%02ld:%02ld", base,
                static_cast<long long>(micros.count()), sign, offset / 3600, (offset % 3600) / 60);
  return out;
}

}  // namespace

tl::expected<SoftwareList, std::string> collect_software_list_blocking(const Collector& collector) {
  SoftwareList list;
  list.software = collector.installed_software();
  list.collected_at = rfc3339_local_now();
  list.os_type = collector.platform();
  list.total_count = list.software.size();
  return list;
}

runtime::Task<tl::expected<SoftwareList, std::string>> collect_software_list(
    const Collector& collector) {
  auto work = [&collector] { return collect_software_list_blocking(collector); };
  co_return co_await runtime::run_blocking(std::move(work));
}

}  // namespace inventory
