#pragma once
// A tool that never ends on its own: it starts a child, writes both process ids to a file and
// sleeps. For the tests that check that no tool outlives its deadline or the client (Linux: reads
// /proc).
#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"
#include "support/waiting.hpp"

namespace test_support {

// True while `pid` is a live process (a zombie left for its parent to reap does not count).
inline bool process_running(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return false;
  auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

class HungTool {
 public:
  struct Pids {
    pid_t tool = 0;
    pid_t child = 0;
  };

  // The tool's command line; with `close_output` it closes its standard output first and goes
  // on running.
  std::vector<std::string> argv(bool close_output = false) const {
    const std::string file = (dir_.path() / "pids").string();
    std::string script = close_output ? "exec >&- 2>&-; " : "";
    script += "sleep 20 & echo \"$$ $!\" > '" + file + ".part' && mv '" + file + ".part' '" + file +
              "'; sleep 20";
    return {"sh", "-c", script};
  }

  // The two ids once the tool has written them (waits up to 10 s).
  std::optional<Pids> pids() const {
    const auto file = dir_.path() / "pids";
    if (!eventually([&] { return std::filesystem::exists(file); }, std::chrono::seconds(10)))
      return std::nullopt;
    Pids p;
    std::ifstream in(file);
    in >> p.tool >> p.child;
    if (!in || p.tool <= 0 || p.child <= 0) return std::nullopt;
    return p;
  }

  // Both gone within a moment (a killed process may take a few milliseconds to go).
  static bool both_ended(const Pids& p) {
    return eventually([&] { return !process_running(p.tool) && !process_running(p.child); },
                      std::chrono::seconds(3));
  }

  // Leaves nothing behind when a test fails half way.
  ~HungTool() {
    const auto file = dir_.path() / "pids";
    std::ifstream in(file);
    pid_t tool = 0, child = 0;
    if (in >> tool >> child) {
      if (tool > 0 && process_running(tool)) ::kill(tool, SIGKILL);
      if (child > 0 && process_running(child)) ::kill(child, SIGKILL);
    }
  }

 private:
  TempFolder dir_;
};

}  // namespace test_support
