#pragma once
// The work the service asks for through push commands (hardware report, heartbeat, software
// list), and the seams every background task of this module goes through, so tests can run them
// with fake clocks and collections.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <tl/expected.hpp>

#include "api/client.hpp"
#include "mqtt/client.hpp"
#include "runtime/runtime.hpp"
#include "software_info.hpp"
#include "system_info/system_info.hpp"

namespace tasks {

// A local calendar date (as days since the epoch) and the seconds since local midnight.
struct LocalDateTime {
  std::chrono::sys_days date;
  std::chrono::seconds time_of_day{0};
  int hour() const { return int(time_of_day.count() / 3600); }
};

struct TaskSeams {
  std::function<api::ApiClient&()> api;
  // Blocking; run on the blocking pool. Throwing is a worker failure.
  std::function<system_info::SystemInfo()> collect_system_info;
  std::function<runtime::Task<tl::expected<software_info::SoftwareList, std::string>>()>
      collect_software;
  std::function<runtime::Task<tl::expected<void, std::string>>(software_info::SoftwareList)>
      save_software_cache;
  std::function<runtime::Task<void>(std::chrono::steady_clock::duration)> sleep;
  std::function<LocalDateTime()> now;
  // The process-wide push client, or nullptr while none exists.
  std::function<mqtt::MqttClient*()> mqtt;
  // Where the per-user configuration lives (the hardware-report markers go below it).
  std::function<std::optional<std::filesystem::path>()> config_dir;
  std::chrono::milliseconds listener_poll{2000};
  std::chrono::milliseconds watchdog_interval{60000};
};

// The real ones: API_CLIENT, the inventory, the steady clock, local time, MQTT_CLIENT.
TaskSeams default_task_seams();
LocalDateTime local_now();

// Each ends silently on any failure; nothing is reported to the user.
runtime::Task<void> hardware_report_task(TaskSeams seams);
runtime::Task<void> heartbeat_task(TaskSeams seams);
runtime::Task<void> software_report_task(TaskSeams seams);

// Starts `task` on the current executor and returns at once; exceptions end it quietly.
runtime::Task<void> spawn_detached(runtime::Task<void> task);

// Sleeps in steps of 5 s until a current session is stored.
runtime::Task<void> wait_for_session(const TaskSeams& seams);

}  // namespace tasks
