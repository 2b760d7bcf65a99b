#include "inventory/command_runner.hpp"

#include "inventory/system_info.hpp"

namespace inventory {
namespace {

class DirectRunner final : public CommandRunner {
 public:
  CommandOutput run(const std::string& program, const std::vector<std::string>& args) override {
    return SystemInfo::run_command(program, args);
  }
};

}  // namespace

CommandRunner& CommandRunner::direct() {
  static auto* runner = new DirectRunner();
  return *runner;
}

CommandOutput SharedRuns::run(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> key;
  key.reserve(args.size() + 1);
  key.push_back(program);
  key.insert(key.end(), args.begin(), args.end());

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
    out = SystemInfo::run_command(program, args);
  } catch (...) {
    promise.set_value(std::nullopt);
    throw;
  }
  promise.set_value(out);
  return out;
}

}  // namespace inventory
