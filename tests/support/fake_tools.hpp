#pragma once
// Test helpers for the inventory: the recorded macOS tools first on PATH and one-off tools
// written by a test.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"

namespace inventory_test {

namespace fs = std::filesystem;

inline fs::path recorded_tools_dir() {
  return fs::path(KORVANE_FIXTURES_DIR) / "macos-tools";
}

inline void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

inline std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// PATH = [one-off tools] : [recorded tools] : (nothing else), for the life of the object, so no
// real tool of this machine answers in its place. `variant` picks the recorded machine.
class FakeTools {
 public:
  explicit FakeTools(const std::optional<std::string>& variant = std::nullopt)
      : path_("PATH", (dir_.path() / "bin").string() + ":" + recorded_tools_dir().string() +
                          ":/usr/bin:/bin"),
        variant_("KORVANE_FAKE_VARIANT", variant),
        log_("KORVANE_FAKE_TOOLS_LOG", (dir_.path() / "runs.log").string()) {
    fs::create_directories(dir_.path() / "bin");
  }

  // A tool that prints `output` exactly and exits with `status`, whatever its arguments.
  void answer(const std::string& tool, const std::string& output, int status = 0) {
    auto data = dir_.path() / "data" / tool;
    write_text(data, output);
    script(tool, "cat '" + data.string() + "'\nexit " + std::to_string(status) + "\n");
  }
  // A tool that fails (prints nothing, exits 1).
  void fail(const std::string& tool) { script(tool, "exit 1\n"); }
  // A tool with its own shell body; it logs its runs like the recorded ones.
  void script(const std::string& tool, const std::string& body) {
    auto p = dir_.path() / "bin" / tool;
    write_text(p,
               "#!/bin/sh\nprintf '%s %s\\n' \"$(basename \"$0\")\" \"$*\" "
               ">>\"$KORVANE_FAKE_TOOLS_LOG\"\n" +
                   body);
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  }

  // Every tool run so far, one "tool arg..." line each.
  std::vector<std::string> runs() const {
    std::vector<std::string> out;
    std::ifstream in(dir_.path() / "runs.log");
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  const fs::path& dir() const { return dir_.path(); }

 private:
  test_support::TempFolder dir_;
  test_support::ScopedEnv path_;
  test_support::ScopedEnv variant_;
  test_support::ScopedEnv log_;
};

}  // namespace inventory_test
