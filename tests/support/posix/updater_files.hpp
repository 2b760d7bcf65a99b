#pragma once
// Helpers for the self-update tests: the recording stand-in tools, files read and written whole,
// and packages built with the real tar.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_env.hpp"
#include "support/temp_folder.hpp"
#include "support/waiting.hpp"
#include "updater/launcher.hpp"
#include "updater/verified_package.hpp"
#include "util/sha256.hpp"
#include "util/text.hpp"

namespace updater_test {

namespace fs = std::filesystem;

inline fs::path tools_dir() {
  return fs::path(KORVANE_FIXTURES_DIR) / "update-tools";
}

// The swap script's tools with the recording stand-ins for the Mac-only ones (xattr, open).
inline updater::SwapScriptTools stand_in_swap_tools() {
  updater::SwapScriptTools tools;
  tools.xattr = (tools_dir() / "xattr").string();
  tools.open = (tools_dir() / "open").string();
  return tools;
}

inline void write_file(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The calls the stand-in tools recorded, one vector (name, arguments...) per call.
inline std::vector<std::vector<std::string>> recorded_calls(const fs::path& log) {
  std::vector<std::vector<std::string>> calls;
  for (auto& line : util::text::split(read_file(log), '\n')) {
    if (!line.empty()) calls.push_back(util::text::split(line, '\t'));
  }
  return calls;
}

inline int sh(const std::string& command) {
  return std::system(command.c_str());
}

inline std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out.push_back(c);
  }
  return out + "'";
}

// A gzip tar of everything inside `root`, members named relative to it.
inline void make_tar_gz(const fs::path& root, const fs::path& out) {
  sh("tar -czf " + shell_quote(out.string()) + " -C " + shell_quote(root.string()) + " .");
}

// The program `name` as the search path finds it now, none when it finds none.
inline std::optional<fs::path> on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  for (auto& dir : util::text::split(path ? path : "", ':')) {
    if (dir.empty()) continue;
    fs::path candidate = fs::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// Records a package as downloaded and verified by this process, as a download would; returns it.
inline fs::path verified(const fs::path& package) {
  updater::remember_verified_package(package, util::sha256_hex(read_file(package)));
  return package;
}

// Polls for a condition the code under test brings about in another process (no timing claims).
using test_support::eventually;

}  // namespace updater_test
