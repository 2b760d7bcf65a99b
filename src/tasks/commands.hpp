#pragma once
// The work the service asks for through push commands (hardware report, heartbeat, software
// list). Every background task of this module is given the services record (the wiring's, or a
// test's with fake clocks and collections), which outlives it.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "api/client.hpp"
#include "inventory/software_info.hpp"
#include "inventory/system_info.hpp"
#include "push/client.hpp"
#include "push/notification_state.hpp"
#include "runtime/runtime.hpp"
#include "services/services.hpp"

namespace tasks {

using services::LocalDateTime;

// Each ends silently on any failure; nothing is reported to the user.
runtime::Task<void> hardware_report_task(const services::Services& services);
runtime::Task<void> heartbeat_task(const services::Services& services);
runtime::Task<void> software_report_task(const services::Services& services);

// A full hardware collection on the blocking pool; none (logged, with `purpose`) when the
// worker failed.
runtime::Task<std::optional<inventory::SystemInfo>> collect_system_info(
    const services::Services& services, const char* purpose);

// Sleeps in steps of 5 s until a current session is stored.
runtime::Task<void> wait_for_session(const services::Services& services);

}  // namespace tasks
