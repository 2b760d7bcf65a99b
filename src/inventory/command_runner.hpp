#pragma once
// How the collectors run tools. `direct()` starts every run; a `SharedRuns` runner belongs to one
// collection and starts each distinct program-and-arguments run once, handing its answer to every
// caller (also to callers that ask while the run is still going).
#include <chrono>
#include <cstddef>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace inventory {

using CommandOutput = std::optional<std::string>;

// How long a tool may run and how much it may print before it is killed and its run counts as
// failed: a hung tool must never hold a pool thread (and a sign-in waiting on it) for ever.
struct RunLimits {
  std::chrono::milliseconds deadline{30000};
  std::size_t max_output = 32u * 1024 * 1024;
};

// The limits of one tool run: the system report of installed applications gets the longest.
RunLimits run_limits_for(const std::string& program, const std::vector<std::string>& args);

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  virtual CommandOutput run(const std::string& program, const std::vector<std::string>& args) = 0;

  // Starts every run (stateless, shared by the whole process).
  static CommandRunner& direct();
};

class SharedRuns final : public CommandRunner {
 public:
  CommandOutput run(const std::string& program, const std::vector<std::string>& args) override;

 private:
  std::mutex mutex_;
  std::map<std::vector<std::string>, std::shared_future<CommandOutput>> runs_;
};

}  // namespace inventory
