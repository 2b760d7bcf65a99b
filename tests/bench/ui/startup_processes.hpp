#pragma once
// Processes for the start-up figures: a private X server, the programs under measurement, and a
// look at their memory.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bench_ui {

class XServer {
 public:
  XServer();
  ~XServer();
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class Process {
 public:
  // Starts `argv` with `env` added to PATH and LANG; standard output on a pipe, errors dropped.
  Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
  ~Process();
  pid_t pid() const { return pid_; }
  // Waits for a line starting with `prefix`; answers it, or none when the process ends first or
  // `limit` passes.
  std::optional<std::string> wait_for_line(
      const std::string& prefix, std::chrono::milliseconds limit = std::chrono::seconds(60));
  void stop();

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string out_;
  size_t scanned_ = 0;
};

// A loopback port nobody listens on right now.
int free_port();

// Resident memory in KiB of `pid`, and of it with all its descendants.
long rss_kib(pid_t pid);
long rss_with_descendants_kib(pid_t pid);

// Runs a tool on `display` and waits for it.
void run_tool(const std::vector<std::string>& argv, const std::string& display);
// The map state of the 1200 × 800 window titled "Korvane…", or empty.
std::string main_window_state(const std::string& display);

}  // namespace bench_ui
