#pragma once
// The daily disk check: between 12:00 and 12:59 local time, once a day, a disk alert for every
// disk whose health is not good.
#include "tasks/commands.hpp"

namespace tasks {

// 12:00:00 to 12:59:59 local time.
bool in_disk_check_window(std::chrono::seconds time_of_day);

inline constexpr auto DISK_CHECK_INTERVAL = std::chrono::seconds(1800);

runtime::Task<void> run_disk_check_task(const services::Services& services);

}  // namespace tasks
