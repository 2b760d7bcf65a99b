#include "app/root_tasks.hpp"

#include "app/autostart.hpp"
#include "app/launch_agent.hpp"
#include "tasks/auto_update.hpp"
#include "tasks/disk_check.hpp"
#include "tasks/push_listener.hpp"
#include "tasks/schedule.hpp"

namespace app {

void start_root_tasks(ui::Component& root, services::Services& services, bool automatic_update) {
  // 1. Scheduled hardware collection and report.
  root.spawn(tasks::run_schedule_task(services));
  // 2. Disk health check and disk alerts.
  root.spawn(tasks::run_disk_check_task(services));
  // 3. Start-at-login chores of the build's platform, 2 s after start.
  if (services.platform == "macos") {
    // Notification permission, then the launch-at-login entry.
    root.spawn(
        launch_agent::run_permission_chores(services.sleep, launch_agent::login_item_paths()));
  } else if (services.platform == "linux") {
    root.spawn(run_autostart_chore(services.sleep));
  }
  // 4. Automatic update at start-up.
  if (automatic_update) root.spawn(tasks::auto_update(services));
}

bool start_push_listener_once(ui::Component& root, services::Services& services) {
  return tasks::start_push_listener_once(root.scope(), *services.push_listener_started, services);
}

}  // namespace app
