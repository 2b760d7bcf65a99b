#include "support/linux/proc_memory.hpp"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace test_support {

ResidentMemory resident_memory(pid_t pid) {
  ResidentMemory m;
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(in, line);) {
    auto field = [&](const char* name) {
      return line.rfind(name, 0) == 0 ? std::atol(line.c_str() + std::string_view(name).size()) : 0;
    };
    m.rss += field("Rss:");
    m.pss += field("Pss:");
    m.uss += field("Private_Clean:") + field("Private_Dirty:");
  }
  return m;
}

std::vector<std::pair<std::string, long>> private_kib_by_mapping(pid_t pid) {
  std::map<std::string, long> by_name;
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  std::string current = "[anon]";
  for (std::string line; std::getline(in, line);) {
    // A mapping's header: "start-end perms offset dev inode [path]".
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
        line.find('-') < line.find(' ')) {
      std::istringstream words(line);
      std::string range, perms, offset, dev, inode, path;
      words >> range >> perms >> offset >> dev >> inode >> path;
      current = path.empty() ? "[anon]" : std::filesystem::path(path).filename().string();
      continue;
    }
    for (const char* field : {"Private_Clean:", "Private_Dirty:"}) {
      if (line.rfind(field, 0) == 0)
        by_name[current] += std::atol(line.c_str() + std::string_view(field).size());
    }
  }
  std::vector<std::pair<std::string, long>> out(by_name.begin(), by_name.end());
  std::sort(out.begin(), out.end(),
            [](const auto& a, const auto& b) { return a.second > b.second; });
  return out;
}

std::vector<pid_t> descendants(pid_t pid) {
  // Parent links of every process, then the tree under `pid`.
  std::multimap<pid_t, pid_t> children;
  if (DIR* proc = ::opendir("/proc")) {
    while (dirent* e = ::readdir(proc)) {
      pid_t p = std::atoi(e->d_name);
      if (p <= 0) continue;
      std::ifstream stat("/proc/" + std::to_string(p) + "/stat");
      std::string text;
      std::getline(stat, text);
      auto close = text.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(text.substr(close + 2));
      char state;
      pid_t ppid = 0;
      rest >> state >> ppid;
      children.emplace(ppid, p);
    }
    ::closedir(proc);
  }
  std::vector<pid_t> out;
  std::vector<pid_t> todo{pid};
  std::set<pid_t> seen;
  while (!todo.empty()) {
    pid_t p = todo.back();
    todo.pop_back();
    if (!seen.insert(p).second) continue;
    if (p != pid) out.push_back(p);
    auto [a, b] = children.equal_range(p);
    for (auto it = a; it != b; ++it) todo.push_back(it->second);
  }
  return out;
}

ResidentMemory resident_memory_with_descendants(pid_t pid) {
  ResidentMemory total = resident_memory(pid);
  for (pid_t p : descendants(pid)) total += resident_memory(p);
  return total;
}

}  // namespace test_support
