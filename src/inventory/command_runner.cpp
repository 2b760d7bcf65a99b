#include "inventory/command_runner.hpp"

#include <chrono>

#include "util/text.hpp"

namespace inventory {
namespace {

class DirectRunner final : public CommandRunner {
 public:
  CommandOutput run(const std::string& program, const std::vector<std::string>& args) override {
    return run_command(program, args);
  }
};

util::process::Options quiet_capture(const RunLimits& limits) {
  util::process::Options o;
  o.capture_output = true;
  o.quiet = true;
  o.limits = limits;
  return o;
}

std::vector<std::string> argv_of(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace

RunLimits run_limits_for(const std::string& program, const std::vector<std::string>& args) {
  RunLimits limits;
  if (program == "system_profiler") {
    bool applications = false;
    for (const auto& a : args) applications = applications || a == "SPApplicationsDataType";
    // Listing every installed application can take minutes on a full disk.
    limits.deadline = applications ? std::chrono::minutes(5) : std::chrono::seconds(60);
  }
  return limits;
}

CommandOutput run_command(const std::string& program, const std::vector<std::string>& args) {
  return run_command(program, args, run_limits_for(program, args));
}

CommandOutput run_command(const std::string& program, const std::vector<std::string>& args,
                          const RunLimits& limits) {
  auto r = run_tool(program, args, limits);
  if (!r || r->exit_status != 0) return std::nullopt;
  if (!util::text::is_valid_utf8(r->output)) return std::nullopt;
  return std::move(r->output);
}

std::optional<ToolResult> run_tool(const std::string& program, const std::vector<std::string>& args,
                                   const RunLimits& limits) {
  auto r = util::process::run(argv_of(program, args), quiet_capture(limits));
  if (!r || r->exit_code < 0) return std::nullopt;
  return ToolResult{r->exit_code, std::move(r->output)};
}

CommandRunner& CommandRunner::direct() {
  static auto* runner = new DirectRunner();
  return *runner;
}

CommandOutput SharedRuns::run(const std::string& program, const std::vector<std::string>& args) {
  auto key = argv_of(program, args);
  std::promise<CommandOutput> promise;
  std::shared_future<CommandOutput> pending;
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    auto [it, inserted] = runs_.try_emplace(std::move(key));
    if (inserted) {
      it->second = promise.get_future().share();
      first = true;
    }
    pending = it->second;
  }
  // A later caller waits for the run the first caller is doing right now.
  if (!first) return pending.get();
  CommandOutput out;
  try {
    out = inner_.run(program, args);
  } catch (...) {
    promise.set_value(std::nullopt);
    throw;
  }
  promise.set_value(out);
  return out;
}

}  // namespace inventory
