#include "tasks/reconnect_watchdog.hpp"

namespace tasks {

runtime::Task<void> run_reconnect_watchdog(TaskDeps deps) {
  for (;;) {
    co_await deps.sleep(deps.watchdog_interval);
    auto* client = deps.mqtt();
    if (client && client->connected()) continue;
    co_await deps.api().try_reconnect_mqtt();
  }
}

}  // namespace tasks
