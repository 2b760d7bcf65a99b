#pragma once
// The scheduled hardware report: on the days and at the hour the service's collection
// configuration names, spread over the devices by a hash of the processor identifier, at most
// once a day (a marker file per day records a delivered report).
#include <cstdint>
#include <string>
#include <string_view>

#include "api/calls/reporting.hpp"
#include "tasks/commands.hpp"

namespace tasks {

// Sum of the UTF-8 bytes, wrapping as an unsigned 32-bit number.
uint32_t byte_sum(std::string_view text);
// The device's place in the spread; 0 when spreading is off or nothing to divide by.
uint32_t spread_offset(const api::CollectionConfig& config, std::string_view cpu_id);
// Whole days from 1 January 2026 to `date` (negative before it).
int64_t days_since_2026(std::chrono::sys_days date);
// Whether a report is due at `now` (the marker is checked separately). A non-positive
// `interval_days` is never due.
bool is_collection_due(const api::CollectionConfig& config, uint32_t offset, LocalDateTime now);
// "YYYY-MM-DD".
std::string date_text(std::chrono::sys_days date);
// "hardware_collection_" + the date.
std::string marker_name(std::chrono::sys_days date);
// The folder of the markers: "korvane-client" in the configuration folder ("." when none).
std::filesystem::path marker_dir(const services::Services& services);

inline constexpr auto SCHEDULE_CHECK_INTERVAL = std::chrono::seconds(21600);
inline constexpr auto COLLECTION_RETRY_PAUSE = std::chrono::seconds(3600);

// Runs for the life of the process (or until the configuration is unreadable or disabled).
runtime::Task<void> run_schedule_task(const services::Services& services);

}  // namespace tasks
