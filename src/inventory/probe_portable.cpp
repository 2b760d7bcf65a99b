// Until a platform has its own probe, uname and sysconf give what they can; the macOS probe
// (sysctl kern.ostype / kern.osproductversion / hw.memsize, getfsstat) takes this file's place.
#if !defined(__linux__)
#include <sys/utsname.h>
#include <unistd.h>

#include "inventory/probe.hpp"

namespace inventory {
namespace {

class PortableProbe final : public Probe {
 public:
  std::vector<std::string> cpu_brands() const override {
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return std::vector<std::string>(n > 0 ? static_cast<size_t>(n) : 0);
  }
  uint64_t total_memory_bytes() const override { return 0; }
  std::vector<Volume> volumes() const override { return {}; }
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
  return std::make_unique<PortableProbe>();
}

}  // namespace inventory
#endif
