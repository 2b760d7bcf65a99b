#include "app/root_tasks.hpp"

#include "notification_state.hpp"
#include "tasks/auto_update.hpp"

namespace app {

void start_root_tasks(ui::Component& root, bool automatic_update) {
  // 1. Scheduled hardware collection and report.
  // TODO(wiring): root.spawn(tasks::run_hardware_schedule());
  // 2. Disk health check and disk alerts.
  // TODO(wiring): root.spawn(tasks::run_disk_check());
  // 3. Notification permission and the launch-at-login entry.
  // TODO(wiring): root.spawn(macos_permissions::run_permission_chores());
  // 4. Automatic update at start-up.
  if (automatic_update) root.spawn(tasks::auto_update());
}

bool start_push_listener_once(ui::Component& root) {
  if (notification_state::MQTT_LISTENER_STARTED.exchange(true)) return false;
  // TODO(wiring): root.spawn(tasks::run_push_listener());
  (void)root;
  return true;
}

}  // namespace app
