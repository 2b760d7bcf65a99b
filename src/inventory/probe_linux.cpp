// The probe on Linux: /proc for processors, memory and mounts, statvfs for sizes, uname for the
// system's name and version.
#if defined(__linux__)
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include "inventory/probe.hpp"
#include "util/text.hpp"

namespace inventory {
namespace {

// File systems that hold no user data (kernel views, memory-backed, package images).
constexpr std::array<std::string_view, 27> PSEUDO_FS = {
    "proc",        "sysfs",           "tmpfs",      "devtmpfs", "devpts",    "cgroup",
    "cgroup2",     "mqueue",          "securityfs", "debugfs",  "tracefs",   "pstore",
    "bpf",         "autofs",          "configfs",   "fusectl",  "hugetlbfs", "binfmt_misc",
    "nsfs",        "ramfs",           "rpc_pipefs", "efivarfs", "selinuxfs", "squashfs",
    "fuse.portal", "fuse.gvfsd-fuse", "fuse.lxcfs"};

// Mount paths escape blanks and a few other bytes as backslash and three octal digits.
std::string unescape(std::string_view s) {
  auto oct = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && oct(s[i + 1]) && oct(s[i + 2]) && oct(s[i + 3])) {
      out.push_back(
          static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
      i += 3;
      continue;
    }
    out.push_back(s[i]);
  }
  return out;
}

std::string read_all(const char* path) {
  std::ifstream in(path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class LinuxProbe final : public Probe {
 public:
  std::vector<std::string> cpu_brands() const override {
    std::vector<std::string> brands;
    std::istringstream in(read_all("/proc/cpuinfo"));
    std::string line;
    // One block per logical processor; the brand is its "model name" (absent on some ARM kernels).
    while (std::getline(in, line)) {
      auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      auto key = util::text::trim(std::string_view(line).substr(0, colon));
      auto value = std::string(util::text::trim(std::string_view(line).substr(colon + 1)));
      if (key == "processor")
        brands.emplace_back();
      else if (key == "model name" && !brands.empty())
        brands.back() = value;
    }
    if (brands.empty()) {
      long n = ::sysconf(_SC_NPROCESSORS_ONLN);
      if (n > 0) brands.assign(static_cast<size_t>(n), std::string());
    }
    return brands;
  }

  uint64_t total_memory_bytes() const override {
    std::istringstream in(read_all("/proc/meminfo"));
    std::string key;
    uint64_t kib = 0;
    while (in >> key) {
      if (key == "MemTotal:" && (in >> kib)) return kib * 1024;
      std::string rest;
      std::getline(in, rest);
    }
    struct sysinfo si {};
    if (::sysinfo(&si) == 0) return static_cast<uint64_t>(si.totalram) * si.mem_unit;
    return 0;
  }

  std::vector<Volume> volumes() const override {
    std::vector<Volume> out;
    std::istringstream in(read_all("/proc/self/mountinfo"));
    std::string line;
    while (std::getline(in, line)) {
      // id parent major:minor root mount-point options [optional...] - fstype source super-options
      auto fields = util::text::split_whitespace(line);
      auto dash = std::find(fields.begin(), fields.end(), "-");
      if (fields.size() < 5 || fields.end() - dash < 3) continue;
      Volume v;
      v.mount_point = unescape(fields[4]);
      v.file_system = *(dash + 1);
      v.name = unescape(*(dash + 2));
      if (std::find(PSEUDO_FS.begin(), PSEUDO_FS.end(), v.file_system) != PSEUDO_FS.end()) continue;
      // Single files mounted into containers (hosts, resolv.conf) are not volumes.
      struct stat st {};
      if (::stat(v.mount_point.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
      struct statvfs fs {};
      if (::statvfs(v.mount_point.c_str(), &fs) != 0) continue;
      v.total_bytes = static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize;
      v.available_bytes = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
      if (v.total_bytes == 0) continue;
      out.push_back(std::move(v));
    }
    return out;
  }

  std::optional<std::string> os_name() const override {
    utsname u{};
    if (::uname(&u) != 0 || u.sysname[0] == '\0') return std::nullopt;
    return std::string(u.sysname);
  }

  std::optional<std::string> os_version() const override {
    utsname u{};
    if (::uname(&u) != 0) return std::nullopt;
    return std::string(u.release);
  }
};

}  // namespace

std::unique_ptr<Probe> make_native_probe() {
  return std::make_unique<LinuxProbe>();
}

}  // namespace inventory
#endif
