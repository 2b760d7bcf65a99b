#pragma once
// A process's resident memory as Linux reports it, for the memory benchmarks.
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace test_support {

// In KiB. `uss` is what only this process holds (private clean + private dirty): what ending it
// would give back. `pss` shares each shared page among the processes that map it.
struct ResidentMemory {
  long rss = 0;
  long pss = 0;
  long uss = 0;
  ResidentMemory& operator+=(const ResidentMemory& o) {
    rss += o.rss;
    pss += o.pss;
    uss += o.uss;
    return *this;
  }
};

// From /proc/PID/smaps_rollup; zeros when the process is gone or unreadable.
ResidentMemory resident_memory(pid_t pid);
// USS by what is mapped (a library's file name, "[heap]", "[anon]"...), largest first.
std::vector<std::pair<std::string, long>> private_kib_by_mapping(pid_t pid);
// Every process below `pid` (children, their children, ...), not `pid` itself.
std::vector<pid_t> descendants(pid_t pid);
// `pid` and all its descendants together.
ResidentMemory resident_memory_with_descendants(pid_t pid);

}  // namespace test_support
