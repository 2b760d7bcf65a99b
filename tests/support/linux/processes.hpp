#pragma once
// Real processes for the window tests and the start-up benchmark: a private X server (Xvfb), the
// client (or any program) as a child, and the X tools that look at its windows. Everything is
// stopped by pid when its object goes away.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "support/linux/mosquitto.hpp"

namespace test_support {

using namespace std::chrono_literals;

// A private X server on a display number it picks itself.
class Xvfb {
 public:
  Xvfb();
  ~Xvfb();
  const std::string& display() const { return display_; }  // ":N"; empty when it did not start

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// The client built with the tests, started with `args` (see ChildProcess).
std::vector<std::string> client_argv(const std::vector<std::string>& args);
// Loopback ports: a free one, and whether something accepts connections on one.
inline uint16_t free_port() {
  return free_loopback_port();
}
inline bool port_in_use(uint16_t port) {
  return port_accepts(port);
}

class ChildProcess {
 public:
  // Starts `argv` (the program's path first) with the environment `env` added to a minimal one
  // (PATH, LANG, LC_ALL), standard output on a pipe (read by `wait_for_line`) and standard error
  // into `stderr_file` (dropped when none).
  ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::optional<std::filesystem::path>& stderr_file = std::nullopt);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Waits for a line on standard output; false when the process ends or `limit` passes first.
  bool wait_for_line(const std::string& line, std::chrono::milliseconds limit = 60s);
  // Waits until `line` has come `count` times in all (a line the process writes again).
  bool wait_for_count(const std::string& line, size_t count, std::chrono::milliseconds limit = 60s);
  // Waits for a line starting with `prefix` and answers it whole; none as above.
  std::optional<std::string> wait_for_prefix(const std::string& prefix,
                                             std::chrono::milliseconds limit = 60s);
  // Everything read from standard output so far.
  const std::string& output() const { return out_; }
  // The exit status once the process has ended within `limit` (none if it still runs, or was
  // killed by a signal: then -signal).
  std::optional<int> wait_exit(std::chrono::milliseconds limit = 60s);
  bool running();
  // SIGTERM, then SIGKILL if it lingers; waits for it.
  void stop();

 private:
  void read_available(std::chrono::milliseconds wait);
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::string out_;
  std::optional<int> status_;
};

// Runs a tool and answers its standard output (empty when it fails).
std::string run_tool(const std::vector<std::string>& args, const std::string& display);

// The client's main window as the X server sees it: id and map state ("IsViewable",
// "IsUnMapped"), found by its title and its 1200 × 800 size. None when it does not exist.
struct WindowState {
  std::string id;
  std::string map_state;
  int x = 0;  // position on the screen
  int y = 0;
};
std::optional<WindowState> main_window(const std::string& display);

// Starts a program without a shell, its input and output on /dev/null; its pid, or -1. The
// caller stops it by that pid.
pid_t spawn_quiet(const std::vector<std::string>& argv);

// A fresh folder for one test's configuration, home and temporary files.
std::filesystem::path scratch_dir(const std::string& name);

}  // namespace test_support
