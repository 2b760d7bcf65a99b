#pragma once
// The memory figures of the start-up benchmark (the processes themselves come from
// support/processes.hpp).
#include <sys/types.h>

namespace bench_ui {

// Resident memory in KiB of `pid`, and of it with all its descendants.
long rss_kib(pid_t pid);
long rss_with_descendants_kib(pid_t pid);

}  // namespace bench_ui
