// The probe on Linux: /proc for processors and memory, the Linux collector's mounted volumes,
// uname for the system's name and version.
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "inventory/linux/collect.hpp"
#include "inventory/probe.hpp"
#include "util/text.hpp"

namespace inventory {
namespace {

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
    for (auto& v : native_linux::mounted_volumes({})) {
      out.push_back(Volume{std::move(v.mount.source), std::move(v.mount.mount_point),
                           std::move(v.mount.file_system), v.total_bytes, v.available_bytes});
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
