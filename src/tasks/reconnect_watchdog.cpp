#include "tasks/reconnect_watchdog.hpp"

namespace tasks {

runtime::Task<void> run_reconnect_watchdog(TaskSeams seams) {
  for (;;) {
    co_await seams.sleep(seams.watchdog_interval);
    auto* client = seams.mqtt();
    if (client && client->connected()) continue;
    co_await seams.api().try_reconnect_mqtt();
  }
}

}  // namespace tasks
