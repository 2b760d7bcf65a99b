#pragma once
// How the collectors run tools. `run_command` starts a tool directly (no shell, PATH searched)
// through the process runner, with the limits of `run_limits_for`. `CommandRunner::direct()`
// starts every run; a `SharedRuns` runner belongs to one collection and starts each distinct
// program-and-arguments run once, handing its answer to every caller (also to callers that ask
// while the run is still going).
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "util/process.hpp"

namespace inventory {

using CommandOutput = std::optional<std::string>;

// How long a tool may run and how much it may print before it is killed and its run counts as
// failed: a hung tool must never hold a pool thread (and a sign-in waiting on it) for ever.
using RunLimits = util::process::Limits;

// The limits of one tool run: the system report of installed applications gets the longest.
RunLimits run_limits_for(const std::string& program, const std::vector<std::string>& args);

// The standard output of `program`; none when it cannot start, exits non-zero, is killed by a
// signal, prints invalid UTF-8, or passes its deadline or output cap (then it is killed with its
// process group).
CommandOutput run_command(const std::string& program, const std::vector<std::string>& args);
CommandOutput run_command(const std::string& program, const std::vector<std::string>& args,
                          const RunLimits& limits);

// For tools that report findings in their exit status (smartctl): any exit status comes back
// with the raw output. None when the program cannot start, is killed by a signal, or passes the
// limits.
struct ToolResult {
  int exit_status = 0;
  std::string output;  // raw bytes
};
std::optional<ToolResult> run_tool(const std::string& program, const std::vector<std::string>& args,
                                   const RunLimits& limits = {});

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  virtual CommandOutput run(const std::string& program, const std::vector<std::string>& args) = 0;

  // Starts every run with `run_command` (stateless, shared by the whole process).
  static CommandRunner& direct();
};

class SharedRuns final : public CommandRunner {
 public:
  // `inner` starts the runs and must outlive this runner.
  explicit SharedRuns(CommandRunner& inner = CommandRunner::direct()) : inner_(inner) {}
  CommandOutput run(const std::string& program, const std::vector<std::string>& args) override;

 private:
  CommandRunner& inner_;
  std::mutex mutex_;
  std::map<std::vector<std::string>, std::shared_future<CommandOutput>> runs_;
};

}  // namespace inventory
