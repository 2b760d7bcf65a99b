// Feeds arbitrary bytes as the output of every macOS tool the collectors read (diskutil,
// networksetup, system_profiler text, ioreg, sysctl, route, ipconfig): each collector answers a
// value or its fallback, never crashes or hangs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "inventory/mac_tools/tool_collector.hpp"

namespace {

class Replay final : public inventory::CommandRunner {
 public:
  explicit Replay(std::string out) : out_(std::move(out)) {}
  inventory::CommandOutput run(const std::string&, const std::vector<std::string>&) override {
    return out_;
  }

 private:
  std::string out_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace tools = inventory::mac_tools;
  Replay run(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<inventory::Volume> volumes{{"Macintosh HD", "/", "apfs", 1ull << 40, 1ull << 39},
                                         {"Ext", "/Volumes/Ext", "exfat", 1ull << 30, 1ull << 29}};
  (void)tools::disks(volumes, run);
  (void)tools::mac_addresses(run);
  (void)tools::internal_ip(run);
  (void)tools::graphics_card(run);
  (void)tools::cpu_id(run);
  (void)tools::motherboard_id(run);
  (void)tools::system_type(run);
  return 0;
}
