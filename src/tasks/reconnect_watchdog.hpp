#pragma once
// Brings a lost push connection back: once a first connection has come up, a dropped one is
// retried about once a minute, without limit, while a session is valid.
#include "tasks/commands.hpp"

namespace tasks {

// Runs for ever: sleep the interval; when the push client is not connected, reconnect.
runtime::Task<void> run_reconnect_watchdog(TaskDeps deps);

}  // namespace tasks
