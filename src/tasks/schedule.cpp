#include "tasks/schedule.hpp"

#include <cstdio>

#include "util/atomic_file.hpp"
#include "util/log.hpp"

namespace tasks {

using namespace std::chrono;

uint32_t byte_sum(std::string_view text) {
  uint32_t sum = 0;
  for (unsigned char c : text) sum += c;
  return sum;
}

uint32_t spread_offset(const api::CollectionConfig& c, std::string_view cpu_id) {
  if (!c.use_hash_distribution) return 0;
  uint32_t h = byte_sum(cpu_id);
  if (c.collection_mode == "monthly" && c.monthly_dates) {
    return c.monthly_dates->empty() ? 0 : uint32_t(h % c.monthly_dates->size());
  }
  if (c.collection_mode == "interval" && c.interval_days) {
    // A non-positive interval has no spread (and is never due).
    return *c.interval_days > 0 ? h % uint32_t(*c.interval_days) : 0;
  }
  return 0;
}

int64_t days_since_2026(sys_days date) {
  return (date - sys_days(year(2026) / January / day(1))).count();
}

bool is_collection_due(const api::CollectionConfig& c, uint32_t offset, LocalDateTime now) {
  if (c.collection_mode == "monthly") {
    if (!c.monthly_dates || !c.monthly_hour) return false;
    int64_t target = 1;
    const auto& dates = *c.monthly_dates;
    if (!dates.empty()) {
      size_t index = c.use_hash_distribution ? offset : 0;
      // The offset is taken modulo the list's size, so it always names a date.
      target = index < dates.size() ? dates[index] : dates.front();
    }
    unsigned today = unsigned(year_month_day(now.date).day());
    return today == target && now.hour() >= *c.monthly_hour;
  }
  if (c.collection_mode == "interval") {
    if (!c.interval_days || !c.interval_hours) return false;
    if (*c.interval_days <= 0) return false;
    int64_t d = days_since_2026(now.date) - int64_t(offset);
    return d % *c.interval_days == 0 && now.hour() >= *c.interval_hours;
  }
  return false;
}

std::string date_text(sys_days date) {
  year_month_day ymd(date);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()),
                unsigned(ymd.day()));
  return buf;
}

std::string marker_name(sys_days date) {
  return "hardware_collection_" + date_text(date);
}

std::filesystem::path marker_dir(const services::Services& services) {
  auto base = services.config_dir();
  return (base ? *base : std::filesystem::path(".")) / "korvane-client";
}

namespace {

bool marker_present(const std::filesystem::path& path) {
  return util::read_file(path).has_value();
}

void write_marker(const std::filesystem::path& dir, const std::string& name) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);  // 0777 before the file-creation mask
  (void)util::write_file_atomically(dir / name, "collected");
}

}  // namespace

runtime::Task<void> run_schedule_task(const services::Services& services) {
  co_await wait_for_session(services);
  auto config = co_await services.client().get_collection_config();
  if (!config || !config->is_enabled) co_return;

  // The first collection only supplies the processor identifier for the spread.
  auto first = co_await collect_system_info(services, "scheduled report");
  if (!first) co_return;
  const uint32_t offset = spread_offset(*config, first->cpu_id);

  for (;;) {
    auto now = services.now();
    auto dir = marker_dir(services);
    auto name = marker_name(now.date);
    if (!marker_present(dir / name) && is_collection_due(*config, offset, now)) {
      auto info = co_await collect_system_info(services, "scheduled report");
      if (!info) {
        co_await services.sleep(COLLECTION_RETRY_PAUSE);
        continue;
      }
      // A failed report leaves no marker, so a later check of the same day tries again.
      auto sent = co_await services.client().submit_hardware_report(*info);
      if (sent)
        write_marker(dir, name);
      else
        util::log::warn("scheduled report: " + sent.error());
    }
    co_await services.sleep(SCHEDULE_CHECK_INTERVAL);
    co_await wait_for_session(services);
  }
}

}  // namespace tasks
