#pragma once
// The work the service asks for through push commands (hardware report, heartbeat, software
// list), and `TaskDeps`, what every background task of this module is given: built from the
// services record (`task_deps`), or by a test with fake clocks and collections.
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

struct TaskDeps {
  std::function<api::ApiClient&()> api;
  // Blocking; run on the blocking pool. Throwing is a worker failure.
  std::function<inventory::SystemInfo()> collect_system_info;
  std::function<runtime::Task<tl::expected<inventory::SoftwareList, std::string>>()>
      collect_software;
  std::function<runtime::Task<tl::expected<void, std::string>>(inventory::SoftwareList)>
      save_software_cache;
  std::function<runtime::Task<void>(std::chrono::steady_clock::duration)> sleep;
  std::function<LocalDateTime()> now;
  // System notifications (push notifications, forced sign-out).
  std::function<void(const std::string& title, const std::string& body)> notify;
  // Tells the pages (dropped while nobody listens).
  std::function<void(push::NotificationEvent)> send_event;
  // The push connection's reconnect (Services::reconnect_push).
  std::function<runtime::Task<void>()> reconnect_push;
  // The push client, or nullptr while none exists.
  std::function<push::MqttClient*()> mqtt;
  // Where the per-user configuration lives (the hardware-report markers go below it).
  std::function<std::optional<std::filesystem::path>()> config_dir;
  std::chrono::milliseconds listener_poll{2000};
  std::chrono::milliseconds watchdog_interval{60000};
};

// The tasks' part of `services`.
TaskDeps task_deps(services::Services& services);

// Each ends silently on any failure; nothing is reported to the user.
runtime::Task<void> hardware_report_task(TaskDeps deps);
runtime::Task<void> heartbeat_task(TaskDeps deps);
runtime::Task<void> software_report_task(TaskDeps deps);

// A full hardware collection on the blocking pool; none (logged, with `purpose`) when the
// worker failed.
runtime::Task<std::optional<inventory::SystemInfo>> collect_system_info(const TaskDeps& deps,
                                                                        const char* purpose);

// Sleeps in steps of 5 s until a current session is stored.
runtime::Task<void> wait_for_session(const TaskDeps& deps);

}  // namespace tasks
