#pragma once
// The long-running tasks of the root component. They run on the app runtime in the root's scope
// for the life of the process, whether the window is shown or not, signed in or not.
#include "services/services.hpp"
#include "ui/component.hpp"

namespace app {

// Tasks started during the root's first render, in this order: the scheduled hardware report,
// the daily disk check, the permission chores, the automatic update (unless left out).
void start_root_tasks(ui::Component& root, services::Services& services,
                      bool automatic_update = true);

// The push listener, started from the root's first-render effect; the services' listener flag
// keeps it to one per process. Returns true when this call started it.
bool start_push_listener_once(ui::Component& root, services::Services& services);

}  // namespace app
