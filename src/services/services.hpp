#pragma once
// Everything the pages and the background tasks reach outside themselves, in one record: the
// service client (with its session store), the push connection, the event broadcast the pages
// follow, the inventory, system notifications, time and sleep. `main` builds the real one once
// (src/wiring/) and hands it down to `App`, the pages and the tasks; a test builds its own
// (tests/support/linux/page_services.hpp). Every member is filled by whoever builds the record:
// nothing below fills in a default, and there is no process-wide instance.
//
// The record is read on the app runtime and from the blocking pool; it is filled before the
// first page or task starts and never changed afterwards.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/client.hpp"
#include "inventory/system_info.hpp"
#include "push/client.hpp"
#include "push/notification_state.hpp"
#include "runtime/runtime.hpp"
#include "services/software.hpp"
#include "updater/installer.hpp"
#include "updater/version.hpp"

namespace services {

// A local calendar date (as days since the epoch) and the seconds since local midnight.
struct LocalDateTime {
  std::chrono::sys_days date;
  std::chrono::seconds time_of_day{0};
  int hour() const { return int(time_of_day.count() / 3600); }
};

struct Inventory {
  inventory::SystemInfo info;
  std::vector<inventory::MemoryModuleInfo> modules;
};

using UpdateCheck = tl::expected<std::optional<updater::VersionInfo>, updater::UpdateError>;

struct Services {
  // The service client and, through `api->session()`, the session store.
  api::ApiClient* api = nullptr;
  // The push client; created on first use (a connection only after sign-in).
  push::LazyMqttClient* mqtt = nullptr;
  // The notification events the pages follow (forced sign-out, new notification).
  push::LazyEventChannel* events = nullptr;
  // Verifies the session and, with stored broker credentials, connects `mqtt` (replacing any
  // connection): the one reconnect of the push connection, for the watchdog, the system events,
  // the start-up check and the sign-in page. The outcome is logged, not reported.
  std::function<runtime::Task<void>()> reconnect_push;
  // What the push connection looks like now (`mqtt`'s health); none while no push client exists.
  // The reconnect after a network change or a wake decides by it.
  std::function<std::optional<push::Health>()> push_health;
  // Set once the push listener has been started, never reset: one listener per process.
  std::atomic<bool>* push_listener_started = nullptr;

  // Blocking (run on the blocking pool): a fresh, full collection of the hardware inventory.
  std::function<inventory::SystemInfo()> collect_system_info;
  // Blocking: the once-per-process inventory snapshot the pages show, with the memory modules.
  std::function<Inventory()> inventory_snapshot;

  // The installed software and its cache.
  Software software;

  // The external IP address as the what-is-my-IP services tell it (inventory::lookup_external_ip);
  // none on failure.
  std::function<runtime::Task<std::optional<std::string>>()> external_ip;
  // The version check against the client's service.
  std::function<runtime::Task<UpdateCheck>()> check_for_updates;
  // The platform's install route: its package, the updater, its self-update.
  updater::Installer* installer = nullptr;

  // The running system's key ("macos", "linux"): which tools the toolbox offers, which
  // start-at-login chores run.
  std::string platform;
  // Where the per-user configuration lives (the hardware-report markers go below it); none when
  // no home folder is known.
  std::function<std::optional<std::filesystem::path>()> config_dir;

  // Shows a system notification; returns at once, failures are ignored.
  std::function<void(const std::string& title, const std::string& body)> notify;
  // Local wall-clock time (the schedules' due rules) and waits (every timer of the tasks).
  std::function<LocalDateTime()> now;
  std::function<runtime::Task<void>(std::chrono::steady_clock::duration)> sleep;
  // Ends the process with this status (after a started installation).
  std::function<void(int status)> exit_process;

  api::ApiClient& client() const { return *api; }
  api::SessionManager& session() const { return *api->session(); }
};

LocalDateTime local_now();

// What `Services::reconnect_push` runs for a client and its push client (the wiring's, or a
// test's). The outcome is logged, not reported: the watchdog tries again later.
runtime::Task<void> reconnect_push(api::ApiClient& client, push::LazyMqttClient& mqtt);

}  // namespace services
