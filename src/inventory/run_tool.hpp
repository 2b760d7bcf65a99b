#pragma once
// Starting a tool that reports findings in its exit status (smartctl): like
// SystemInfo::run_command, but any exit status comes back with the output.
#include <optional>
#include <string>
#include <vector>

#include "inventory/command_runner.hpp"

namespace inventory {

struct ToolResult {
  int exit_status = 0;
  std::string output;  // raw bytes
};
// None when the program cannot start, is killed by a signal, or passes the deadline or output
// cap of `limits`.
std::optional<ToolResult> run_tool(const std::string& program,
                                   const std::vector<std::string>& args,
                                   const RunLimits& limits = {});

}  // namespace inventory
