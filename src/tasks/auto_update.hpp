#pragma once
// The automatic update after start-up: a few seconds after the client starts it checks for a
// newer version and, when there is one, downloads it and installs it through the platform's
// install route (the one the update page uses), telling the user once the installation has
// started; the route then ends the process. Failures end the task silently.
#include "runtime/runtime.hpp"
#include "services/services.hpp"

namespace tasks {

// Uses the version check, the installer, notify, sleep and exit_process of `services`, which
// must outlive the task.
runtime::Task<void> auto_update(services::Services& services);

}  // namespace tasks
