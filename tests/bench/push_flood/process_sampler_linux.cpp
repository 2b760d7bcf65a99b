// Samples this process's thread count and peak resident memory from /proc (Linux only).
#include "process_sampler.hpp"

#include <fstream>
#include <string>

namespace bench {

ProcessSample sample_process() {
  ProcessSample s;
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Threads:", 0) == 0) s.threads = std::stol(line.substr(8));
    if (line.rfind("VmHWM:", 0) == 0) s.peak_rss_kb = std::stol(line.substr(6));
  }
  return s;
}

}  // namespace bench
